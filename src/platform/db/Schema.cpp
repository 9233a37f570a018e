#include "Schema.h"

#include "Connection.h"
#include "Transaction.h"
#include "schema_sql.h"

namespace db {

QString schemaSql() { return QString::fromUtf8(kSchemaText); }

void createSchema(Connection& conn) {
    Transaction tr(conn);
    conn.execScript(schemaSql());
    tr.commit();
}

int schemaVersion(Connection& conn) {
    const QVariant hasMeta =
        conn.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name='meta'"));
    if (hasMeta.toInt() == 0)
        return 0;
    return conn.scalar(QStringLiteral("select value from meta where key='schema_version'")).toInt();
}

} // namespace db
