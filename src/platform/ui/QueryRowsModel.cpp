/*
 * A grid model that keeps a full in-memory copy of result rows. load copies them from an open
 * db::Query and puts its cursor back where it was; open runs SQL straight through SQLite on a
 * leased statement. Both end in setRows, which resets the model, pads every row to the field
 * count, maps columns and emits summariesChanged; sum and locate then scan the rows linearly.
 */
#include "QueryRowsModel.h"

#include "platform/db/Collation.h"
#include "platform/db/Query.h"

#include <sqlite3.h>

namespace {

// As db::Query::locate compares: text by the catalogue's rule, numbers by value, NULL only to NULL.
bool sameGridValue(const QVariant& a, const QVariant& b) {
    // A NULL matches only another NULL, never zero or an empty text.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const bool textA = a.typeId() == QMetaType::QString;
    const bool textB = b.typeId() == QMetaType::QString;
    // Two non-text values are compared as doubles, so 5 and 5.0 match; once either is text, both
    // are compared as text.
    if (!textA && !textB)
        return a.toDouble() == b.toDouble();
    return db::compareText(a.toString(), b.toString()) == 0;
}

} // namespace

QueryRowsModel::QueryRowsModel(QObject* parent) : GridModel(parent) {}

void QueryRowsModel::load(db::Query& query) {
    QStringList fields;
    std::vector<Row> rows;
    if (query.isOpen()) {
        for (int i = 0; i < query.fieldCount(); ++i)
            fields << query.fieldName(i);
        // The cursor position is saved so the walk below can return to it afterwards.
        const int pos = query.recNo();
        // recordCount only sizes the reservation; the loop decides how many rows are copied.
        rows.reserve(size_t(query.recordCount()));
        for (bool ok = query.first(); ok && !query.eof(); ok = query.next()) {
            Row row;
            row.reserve(size_t(fields.size()));
            for (int i = 0; i < fields.size(); ++i)
                row.push_back(query.field(i).value());
            rows.push_back(std::move(row));
        }
        // Moves back to the saved position step by step; with fewer rows than before it stops at
        // the end.
        query.first();
        while (query.recNo() < pos && query.next()) {
        }
    }
    setRows(fields, std::move(rows));
}

void QueryRowsModel::open(db::Connection& conn, const QString& sql, const QVariantMap& params) {
    // The old rows are gone before the statement runs.
    clear();
    db::StatementLease lease(conn, sql);
    db::bindParams(conn, lease.get(), params, sql);
    sqlite3_stmt* stmt = lease.get();
    const int n = sqlite3_column_count(stmt);
    QStringList fields;
    for (int i = 0; i < n; ++i)
        fields << QString::fromUtf8(sqlite3_column_name(stmt, i));
    std::vector<Row> rows;
    int rc;
    // Steps until the result is no longer a row; any code other than SQLITE_DONE goes to conn.fail
    // with the SQL text.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row;
        row.reserve(size_t(n));
        for (int i = 0; i < n; ++i)
            row.push_back(db::columnValue(stmt, i));
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        conn.fail(sql);
    setRows(fields, std::move(rows));
}

void QueryRowsModel::setRows(const QStringList& fields, std::vector<Row> rows) {
    beginResetModel();
    m_fields = fields;
    m_rows = std::move(rows);
    // Padding every row to the field count lets cell, sum and locate index any field without a
    // per-row length check; added cells are null.
    for (Row& row : m_rows)
        row.resize(size_t(m_fields.size()));
    mapColumns();
    endResetModel();
    Q_EMIT summariesChanged();
}

void QueryRowsModel::clear() {
    // Keeps the current fields and drops only the rows.
    setRows(m_fields, {});
}

int QueryRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QueryRowsModel::cell(int row, int resultField) const {
    if (row < 0 || row >= int(m_rows.size()) || resultField < 0 || resultField >= m_fields.size())
        return {};
    return m_rows[size_t(row)][size_t(resultField)];
}

QVariant QueryRowsModel::sum(const QString& field) const {
    // Only fields listed in sumFields, compared without case, are summed; any other gives an
    // invalid QVariant. Example: values 2, NULL and 3.5 sum to 5.5.
    if (!sumFields().contains(field, Qt::CaseInsensitive))
        return {};
    // As SQL's total(): NULLs and a missing field add nothing.
    const int f = resultFieldIndex(field);
    double total = 0;
    if (f < 0)
        return total;
    for (const Row& row : m_rows) {
        const QVariant& v = row[size_t(f)];
        if (!v.isNull())
            total += v.toDouble();
    }
    return total;
}

int QueryRowsModel::locate(const QString& field, const QVariant& value) const {
    const int f = resultFieldIndex(field);
    if (f < 0)
        return -1;
    // Linear scan that returns the first matching row, or -1 when none matches.
    for (size_t r = 0; r < m_rows.size(); ++r) {
        if (sameGridValue(m_rows[r][size_t(f)], value))
            return int(r);
    }
    return -1;
}
