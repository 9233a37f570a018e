#include "SqliteSource.h"

#include "platform/db/Query.h"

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

SourceTable SqliteSource::readTable(const QString& name) {
    requireTable(name);
    SourceTable table;
    table.name = name;
    try {
        // The name is one of the file's own tables, quoted as an identifier.
        QString quoted = name;
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        db::Query q(m_conn, QStringLiteral("select * from \"") + quoted + QLatin1Char('"'));
        q.open();
        for (int i = 0; i < q.fieldCount(); ++i)
            table.columns << q.fieldName(i);
        table.rows.reserve(size_t(q.recordCount()));
        for (; !q.eof(); q.next()) {
            QVariantList row;
            row.reserve(q.fieldCount());
            for (int i = 0; i < q.fieldCount(); ++i)
                row << q.field(i).value();
            table.rows.push_back(std::move(row));
        }
    } catch (const db::Error& e) {
        fail(e.message());
    }
    return table;
}
