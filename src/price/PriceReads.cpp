/*
 * Runs the price window's reads other than its lazy lists. These are the category tree with
 * repeated categories dropped, the id and category of each row a find matches, the price list's
 * row count, and two status figures.
 */
#include "PriceReads.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "price/PriceStatements.h"

#include <QSet>
#include <sqlite3.h>

std::vector<CategoryRow> readCategoryTree(db::Connection& conn, const QString& sql,
                                          const QVariantMap& params) {
    db::Query q(conn, sql);
    for (auto [k, v] : params.asKeyValueRange())
        q.setParam(k, v);
    q.open();
    std::vector<CategoryRow> rows;
    QSet<int> seen;
    for (; !q.eof(); q.next()) {
        const int id = q.field(QStringLiteral("ID")).asInt();
        // A tree statement may list a category more than once. Only its first row is kept, which
        // preserves the statement's order.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        rows.push_back(
            {id, q.field(QStringLiteral("NAME")).asString(), q.field(QStringLiteral("PARENT_ID")).asInt()});
    }
    return rows;
}

std::vector<FoundPriceRow> findPriceRows(db::Connection& conn, const QString& clause,
                                         const QVariantMap& params) {
    const QString sql = findStatement(clause);
    // The find steps the leased statement directly and keeps two ints per row, because the match
    // may cover the whole price list.
    db::StatementLease stmt(conn, sql);
    db::bindParams(conn, stmt.get(), params, sql);
    std::vector<FoundPriceRow> rows;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int(stmt.get(), 0), sqlite3_column_int(stmt.get(), 1)});
    // A step that ends other than at SQLITE_DONE is reported through conn.fail with the statement
    // text.
    if (rc != SQLITE_DONE)
        conn.fail(sql);
    return rows;
}
#include "update/UpdateFiles.h"

qint64 priceListCount(db::Connection& conn) {
    return conn.scalar(priceCountStatement()).toLongLong();
}

QString longestDiscountGroupName(db::Connection& conn) {
    db::Query q(conn, QStringLiteral("SELECT DESCR FROM GR_DISCOUNTS ORDER BY length(DESCR) DESC LIMIT 1"));
    q.open();
    return q.eof() ? QString() : q.field(0).asString();
}

QDateTime lastUpdateTime(db::Connection& conn) {
    QDateTime newest;
    db::Query q(conn, QStringLiteral("SELECT FDATE FROM UPDFILES"));
    for (q.open(); !q.eof(); q.next()) {
        const QDateTime stamp = fromDosDateTime(qint32(q.field(0).asLongLong()));
        if (stamp.isValid() && (!newest.isValid() || stamp > newest))
            newest = stamp;
    }
    return newest;
}
