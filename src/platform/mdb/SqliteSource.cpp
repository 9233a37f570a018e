/*
 * Reads an SQLite file through db::Connection and turns every db::Error into a SourceError that
 * names the file. The table list is queried once and kept in m_tables, with m_listed marking it
 * filled. readRows checks the name against that list before building any SQL, then steps the
 * statement and hands rows to the sink in batches of kSourceBatchRows.
 */
#include "SqliteSource.h"

#include "platform/db/Query.h"

#include <sqlite3.h>

#include <QDir>

SqliteSource::SqliteSource(const QString& path) : SourceDatabase(path) {
    try {
        m_conn.openReadOnly(path);
    } catch (const db::Error& e) {
        fail(e.message());
    }
}

void SqliteSource::fail(const QString& detail) const {
    throw SourceError(QStringLiteral("Файл ") + QDir::toNativeSeparators(path()) +
                      QStringLiteral(" не является базой данных SQLite или повреждён: ") + detail);
}

QStringList SqliteSource::tables() {
    if (m_listed)
        return m_tables;
    try {
        db::Query q(m_conn, QStringLiteral("select name from sqlite_master where type = 'table' and "
                                           "name not like 'sqlite\\_%' escape '\\' order by rowid"));
        q.open();
        for (; !q.eof(); q.next())
            m_tables << q.field(0).asString();
    } catch (const db::Error& e) {
        fail(e.message());
    }
    m_listed = true;
    return m_tables;
}

void SqliteSource::readRows(const QString& name, const SourceRowSink& sink) {
    requireTable(name);
    try {
        // The name is one of the file's own tables, quoted as an identifier.
        QString quoted = name;
        // Doubling the quote keeps a name that contains '"' a single identifier, so a"b becomes
        // "a""b".
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const QString sql = QStringLiteral("select * from \"") + quoted + QLatin1Char('"');
        // Stepped row by row, so that a large table never sits in memory whole.
        db::StatementLease lease(m_conn, sql);
        sqlite3_stmt* stmt = lease.get();
        const int n = sqlite3_column_count(stmt);
        QStringList columns;
        for (int i = 0; i < n; ++i)
            columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
        if (sink.columns)
            sink.columns(columns, m_conn.scalar(QStringLiteral("select count(*) from \"") + quoted + QLatin1Char('"'))
                                      .toLongLong());
        std::vector<QVariantList> batch;
        batch.reserve(kSourceBatchRows);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row << db::columnValue(stmt, i);
            batch.push_back(std::move(row));
            // A full batch is sent as soon as it fills, and clear() keeps the reserved capacity
            // for the next one even after the sink has moved its rows out.
            if (int(batch.size()) >= kSourceBatchRows) {
                if (sink.rows)
                    sink.rows(batch);
                batch.clear();
            }
        }
        // Any step result other than SQLITE_DONE means the loop stopped on an error, not after the
        // last row.
        if (rc != SQLITE_DONE)
            m_conn.fail(sql);
        // The remainder, fewer than kSourceBatchRows rows, goes out last; an empty table sends no
        // batch at all.
        if (!batch.empty() && sink.rows)
            sink.rows(batch);
    } catch (const db::Error& e) {
        fail(e.message());
    }
}
