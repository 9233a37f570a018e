#include "Schema.h"

#include "Connection.h"
#include "Transaction.h"
#include "schema_sql.h"

#include <array>

namespace db {

QString schemaSql() {
    return QString::fromUtf8(kSchemaText);
}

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

namespace {

// The upgrade of a catalogue of version n + 1 to n + 2 is kUpgrades[n].
using SchemaUpgrade = void (*)(Connection&, const ProgressCallback&);

// 2: the index of number keys.
void addNumberIndex(Connection& conn, const ProgressCallback& progress) {
    createNumberIndex(conn, progress);
}

// 3: descriptions found by their text (imports look them up and file them by text).
void addDescriptionIndex(Connection& conn, const ProgressCallback&) {
    conn.execScript(QStringLiteral("CREATE INDEX IF NOT EXISTS DESCRS_DESCR ON DESCRS (DESCR);"));
}

// 4: the change counter of the numbers, and the files pending a refill (which the update pass used to
// create on its first goods reload, so a catalogue may have it already).
void addChangeCounterAndPendingRefill(Connection& conn, const ProgressCallback&) {
    createNumberChangeCounter(conn);
    conn.execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS UPDPENDING (FNAME TEXT PRIMARY KEY);"));
}

// 5: confirmations that could not be applied, one per order, with the reason; gone with their order.
void addConfirmationFailures(Connection& conn, const ProgressCallback&) {
    conn.execScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS CONFFAIL (ID_ZAKAZA INTEGER PRIMARY KEY, FNAME TEXT, REASON TEXT, "
        "CHECKED TEXT);"
        "CREATE TRIGGER IF NOT EXISTS ZAKAZ_CONFFAIL_DELETE AFTER DELETE ON ZAKAZ BEGIN "
        "DELETE FROM CONFFAIL WHERE ID_ZAKAZA = old.ID; END;"));
}

// 6: the name an order file has on the server, kept with an order waiting in the outbox (STATUS 3).
void addOrderFileName(Connection& conn, const ProgressCallback&) {
    const QVariant present =
        conn.scalar(QStringLiteral("select count(*) from pragma_table_info('ZAKAZ') where name = 'FNAME'"));
    if (present.toInt() == 0)
        conn.execScript(QStringLiteral("ALTER TABLE ZAKAZ ADD COLUMN FNAME TEXT;"));
}

// 7: the price changes of each update, and the prices a goods reload emptied until the prices step.
void addPriceHistory(Connection& conn, const ProgressCallback&) {
    conn.execScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS PRICE_UPDATES (ID INTEGER PRIMARY KEY, APPLIED TEXT);"
        "CREATE TABLE IF NOT EXISTS PRICE_CHANGES (UPD_ID INTEGER NOT NULL, ITEM_ID INTEGER NOT NULL, "
        "OLD_PRICE REAL, NEW_PRICE REAL, PRIMARY KEY (UPD_ID, ITEM_ID)) WITHOUT ROWID;"
        "CREATE INDEX IF NOT EXISTS PRICE_CHANGES_ITEM_ID ON PRICE_CHANGES (ITEM_ID);"
        "CREATE TABLE IF NOT EXISTS PRICE_BEFORE (ID INTEGER PRIMARY KEY, PRICE REAL);"));
}

// 8: the log of the ids each change of the numbers touched, and the index of the retail price.
void addChangeLogAndPriceIndex(Connection& conn, const ProgressCallback&) {
    addNumberChangeLog(conn);
    conn.execScript(QStringLiteral("CREATE INDEX IF NOT EXISTS OUR_ITEMS_PRICE ON OUR_ITEMS (PRICE);"));
}

constexpr std::array<SchemaUpgrade, kSchemaVersion - 1> kUpgrades{
    addNumberIndex,          addDescriptionIndex, addChangeCounterAndPendingRefill,
    addConfirmationFailures, addOrderFileName,    addPriceHistory, addChangeLogAndPriceIndex};

} // namespace

void requireCurrentSchema(Connection& conn, const ProgressCallback& progress) {
    const QVariant hasMeta =
        conn.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name='meta'"));
    if (hasMeta.toInt() == 0)
        throw Error(QStringLiteral("Файл не является базой данных этой программы: в нём нет таблицы версии"));
    bool ok = false;
    const int version = conn.scalar(QStringLiteral("select value from meta where key='schema_version'"))
                            .toString()
                            .toInt(&ok);
    if (!ok || version < 1)
        throw Error(QStringLiteral("Неизвестная версия базы данных"));
    if (version > kSchemaVersion)
        throw Error(QStringLiteral("База данных создана более новой версией программы (версия базы %1, "
                                   "поддерживается %2). Установите новую версию программы.")
                        .arg(version)
                        .arg(kSchemaVersion));
    if (version == kSchemaVersion)
        return;
    Transaction tr(conn);
    for (int v = version; v < kSchemaVersion; ++v)
        kUpgrades[size_t(v - 1)](conn, progress);
    conn.execute(QStringLiteral("update meta set value=:VERSION where key='schema_version'"),
                 {{QStringLiteral("VERSION"), QString::number(kSchemaVersion)}});
    tr.commit();
}

} // namespace db
