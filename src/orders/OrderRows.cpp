/*
 * Reads the journal, draft and line queries into OrderRows: the field names once, then each row's
 * values in field order. readRows turns the named date field into a displayed day.
 * readOrdersOfPeriod then appends CONF_ERROR, taken from CONFFAIL, to each row.
 */
#include "OrderRows.h"

#include "orders/Confirmation.h"
#include "orders/OrderStore.h"
#include "platform/db/Query.h"
#include "platform/text/RussianFormat.h"

#include <QHash>

namespace {

// Every row of an open query; the field dayField, when there is one, shown as a day.
OrderRows readRows(db::Query& q, const QString& dayField = {}) {
    OrderRows out;
    for (int i = 0; i < q.fieldCount(); ++i)
        out.fields << q.fieldName(i);
    // A day of -1 means no column is converted.
    const int day = dayField.isEmpty() ? -1 : q.fieldIndex(dayField);
    for (; !q.eof(); q.next()) {
        std::vector<QVariant> row;
        row.reserve(out.fields.size());
        for (int i = 0; i < q.fieldCount(); ++i)
            row.push_back(i == day ? QVariant(formatDate(storedDate(q.field(i).value())))
                                   : q.field(i).value());
        out.rows.push_back(std::move(row));
    }
    return out;
}

void markFailedConfirmations(db::Connection& conn, OrderRows& rows) {
    QHash<int, QString> reasons;
    // All notes are loaded into a hash in one query, instead of one query per entry.
    db::Query q(conn, QStringLiteral("select ID_ZAKAZA, REASON from CONFFAIL"));
    q.open();
    for (; !q.eof(); q.next())
        reasons.insert(q.field(0).asInt(), q.field(1).asString());
    // ordersOfPeriodSql must return ID, STATUS and stat, since each is looked up by name and used
    // as an index.
    const qsizetype id = rows.fields.indexOf(QStringLiteral("ID"));
    const qsizetype status = rows.fields.indexOf(QStringLiteral("STATUS"));
    const qsizetype stat = rows.fields.indexOf(QStringLiteral("stat"));
    // The field is appended last, and each row below gets exactly one value appended, keeping the
    // rows aligned with fields.
    rows.fields << QStringLiteral("CONF_ERROR");
    for (std::vector<QVariant>& row : rows.rows) {
        const auto reason = reasons.constFind(row.at(size_t(id)).toInt());
        // A note is shown only while the entry is still Sent; for any other status the row gets a
        // null CONF_ERROR and keeps its stat text.
        if (reason == reasons.cend() || row.at(size_t(status)).toInt() != int(OrderStatus::Sent)) {
            row.emplace_back();
            continue;
        }
        row[size_t(stat)] = kConfirmationFailedStatusText;
        row.emplace_back(*reason);
    }
}

} // namespace

OrderRows readOrdersOfPeriod(db::Connection& conn, const QDate& first, const QDate& last) {
    db::Query q(conn, ordersOfPeriodSql());
    // Parameters are bound by name from the map that goes with the period query.
    for (auto [k, v] : ordersOfPeriodParams(first, last).asKeyValueRange())
        q.setParam(k, v);
    q.open();
    OrderRows out = readRows(q, QStringLiteral("DATA"));
    markFailedConfirmations(conn, out);
    return out;
}

OrderRows readDrafts(db::Connection& conn) {
    db::Query q(conn, QStringLiteral("select ID, DATA, SUM_VAL from ZAKAZ where STATUS = 0 order by ID"));
    q.open();
    return readRows(q, QStringLiteral("DATA"));
}

OrderRows readLinesOfOrder(db::Connection& conn, const QVariant& key) {
    db::Query q(conn, linesOfOrderSql());
    q.setParam(QStringLiteral("ID"), key);
    q.open();
    return readRows(q);
}
