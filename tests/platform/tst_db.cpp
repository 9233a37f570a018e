/*
 * Exercises the database layer against a catalogue created afresh for each test function: the
 * Russian case-insensitive compare and LIKE, the schema and its upgrades, Query cursors, Command
 * binding, transactions and user-facing error text. init makes a TestHome, creates its catalogue
 * and opens m_conn on that file, and cleanup releases both, so no test sees another's rows. Most
 * tests seed rows with CatalogueBuilder on m_conn and read them back through scalar or the column
 * helper. Data-driven tests pair a _data function, which declares named columns and rows, with a
 * test function that fetches them by name.
 */
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "platform/db/Collation.h"
#include "platform/db/Connection.h"
#include "platform/db/ErrorText.h"
#include "platform/db/Query.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"

#include <QtTest>
#include <sqlite3.h>

class TstDb : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Opened on m_home's database file in init; tests that need a second view of the same file
    // open their own Connection on dbPath.
    std::unique_ptr<db::Connection> m_conn;

    // Runs sql and gathers the first column of every row as text, in cursor order, so counts and
    // IDs come back as strings such as "5".
    QStringList column(const QString& sql) {
        db::Query q(*m_conn, sql);
        q.open();
        QStringList out;
        for (; !q.eof(); q.next())
            out << q.field(0).asString();
        return out;
    }

private Q_SLOTS:
    // Runs before each test function; the catalogue must exist before open, because opening a
    // missing file throws (see openFailures).
    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        m_conn = std::make_unique<db::Connection>();
        m_conn->open(m_home->dbPath());
    }
    // The connection is released before the home it was opened from.
    void cleanup() {
        m_conn.reset();
        m_home.reset();
    }

    // sign is the expected sign of compareText(a, b): 0 for equal, -1 when a sorts first, 1 when a
    // sorts last. The rows expect case to be folded for Latin, Cyrillic and ё alike, ё to sort as
    // its own letter between е and ж, digits before letters, Latin before Cyrillic, and a prefix
    // before its longer form.
    void compareText_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("latin case") << "Abc-12"
                                    << "aBC-12" << 0;
        QTest::newRow("cyrillic case") << "Фильтр"
                                       << "ФИЛЬТР" << 0;
        QTest::newRow("yo case") << "Ёлка"
                                 << "ёЛКА" << 0;
        QTest::newRow("yo after ye") << "ё"
                                     << "е" << 1;
        QTest::newRow("yo before zhe") << "ё"
                                       << "ж" << -1;
        QTest::newRow("ya after a, any case") << "Я"
                                              << "а" << 1;
        QTest::newRow("latin before cyrillic") << "z"
                                               << "а" << -1;
        QTest::newRow("digits before letters") << "9"
                                               << "a" << -1;
        QTest::newRow("prefix first") << "ab"
                                      << "ABC" << -1;
        QTest::newRow("empty") << ""
                               << "" << 0;
    }
    void compareText() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int r = db::compareText(a, b);
        // (r > 0) - (r < 0) reduces any magnitude to -1, 0 or 1; for example r = 37 gives 1 - 0 =
        // 1, so only the sign of compareText is pinned down.
        QCOMPARE((r > 0) - (r < 0), sign);
        // Swapping the arguments must flip the sign, which checks that the order is antisymmetric;
        // equal rows such as the empty pair give 0 both ways.
        const int back = db::compareText(b, a);
        QCOMPARE((back > 0) - (back < 0), -sign);
    }

    // Case is folded as in compareText, but ё does not match е; _ stands for exactly one
    // character, Cyrillic included, and a pattern without % must cover the whole text.
    void like_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("match");
        QTest::newRow("contains latin any case") << "%bc%"
                                                 << "ABCD" << true;
        QTest::newRow("contains cyrillic any case") << "%ФИЛ%"
                                                    << "масляный фильтр" << true;
        QTest::newRow("yo is not ye") << "%елка%"
                                      << "ёлка" << false;
        QTest::newRow("underscore one char") << "a_c"
                                             << "aЖc" << true;
        QTest::newRow("underscore not two") << "a_c"
                                            << "abbc" << false;
        QTest::newRow("exact any case") << "Масло"
                                        << "МАСЛО" << true;
        QTest::newRow("exact longer") << "Масло"
                                      << "Масло 5W" << false;
        QTest::newRow("prefix") << "0986%"
                                << "0986452041" << true;
        QTest::newRow("suffix") << "%041"
                                << "0986452041" << true;
        QTest::newRow("backtracking") << "%a%b%c"
                                      << "aXbXaXbXc" << true;
        // The text has no c, so every placement of the stars has to be tried and rejected before
        // the result is false.
        QTest::newRow("backtracking fails") << "%a%b%c"
                                            << "aXbXaXb" << false;
        QTest::newRow("percent alone matches empty") << "%"
                                                     << "" << true;
        QTest::newRow("empty only empty") << ""
                                          << "x" << false;
    }
    // Checks each pair twice, once with likeMatch and once with SQL LIKE on the connection with
    // text and pattern bound as parameters, so both paths must agree on every row; SQL gives 1 or
    // 0.
    void like() {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, match);
        QCOMPARE(db::likeMatch(pattern, text), match);
        const QVariant sqlResult =
            m_conn->scalar(QStringLiteral("select :t like :p"),
                           {{QStringLiteral("t"), text}, {QStringLiteral("p"), pattern}});
        QCOMPARE(sqlResult.toInt(), match ? 1 : 0);
    }

    // With ESCAPE '!' the pair !% is a literal percent sign, so 'a%b' matches and 'axb' does not.
    // A NULL operand yields NULL, and an escape longer than one character makes scalar throw
    // db::Error.
    void likeEscapeAndNull() {
        QCOMPARE(m_conn->scalar(QStringLiteral("select 'a%b' like 'a!%b' escape '!'")).toInt(), 1);
        QCOMPARE(m_conn->scalar(QStringLiteral("select 'axb' like 'a!%b' escape '!'")).toInt(), 0);
        QVERIFY(m_conn->scalar(QStringLiteral("select null like 'a'")).isNull());
        QVERIFY_THROWS_EXCEPTION(db::Error,
                                 m_conn->scalar(QStringLiteral("select 'a' like 'a' escape 'xy'")));
    }

    void textColumnsCompareAndSortInRussianOrder() {
        // IDs 4 and 6 differ only in case, as do ID 2 and the lookup ЁЖ, so ordering, equality and
        // distinct all show how NUM values compare.
        CatalogueBuilder(*m_conn)
            .item(1, QStringLiteral("жук"), QStringLiteral("P"))
            .item(2, QStringLiteral("Ёж"), QStringLiteral("P"))
            .item(3, QStringLiteral("ель"), QStringLiteral("P"))
            .item(4, QStringLiteral("Abc"), QStringLiteral("P"))
            .item(5, QStringLiteral("яма"), QStringLiteral("P"))
            .item(6, QStringLiteral("ABC"), QStringLiteral("P"));
        // Abc and ABC tie under the column's order and fall back to ID, so Abc (4) precedes ABC
        // (6); Ёж lands between ель and жук.
        QCOMPARE(column(QStringLiteral("select NUM from ITEMS order by NUM, ID")),
                 (QStringList{"Abc", "ABC", "ель", "Ёж", "жук", "яма"}));
        QCOMPARE(column(QStringLiteral("select ID from ITEMS where NUM='abc' order by ID")),
                 (QStringList{"4", "6"}));
        QCOMPARE(column(QStringLiteral("select ID from ITEMS where NUM='ЁЖ'")), QStringList{"2"});
        // Six rows but five distinct values, because the two case variants of abc count as one.
        QCOMPARE(column(QStringLiteral("select count(distinct NUM) from ITEMS")), QStringList{"5"});
        // upper() also maps ё and Cyrillic letters, not only ASCII.
        QCOMPARE(m_conn->scalar(QStringLiteral("select upper('ёлка Ab')")).toString(),
                 QStringLiteral("ЁЛКА AB"));
    }

    // Concatenates the detail column of every EXPLAIN QUERY PLAN row and expects the ITEMS_NUM
    // index to be named, so equality on NUM is answered from that index; the whole plan is printed
    // on failure.
    void numberLookupUsesIndex() {
        db::Query q(*m_conn, QStringLiteral("explain query plan select ID from ITEMS where NUM = 'x'"));
        q.open();
        QString plan;
        for (; !q.eof(); q.next())
            plan += q.field(QStringLiteral("detail")).asString();
        QVERIFY2(plan.contains(QStringLiteral("ITEMS_NUM")), qPrintable(plan));
    }

    // A bare sqlite3 handle has no RU_NOCASE collation, so an insert that must update the indexed
    // NUM column has to fail with a message naming it.
    void plainSqliteRefusesToWriteIndexedText() {
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open(m_home->dbPath().toUtf8().constData(), &raw), SQLITE_OK);
        char* err = nullptr;
        const int rc =
            sqlite3_exec(raw, "insert into ITEMS (ID, NUM) values (99, 'x')", nullptr, nullptr, &err);
        QVERIFY(rc != SQLITE_OK);
        QVERIFY(QString::fromUtf8(err).contains(QStringLiteral("RU_NOCASE")));
        // err was allocated by sqlite3_exec and is released with sqlite3_free; the raw handle has
        // no wrapper, so it is closed by hand.
        sqlite3_free(err);
        sqlite3_close(raw);
    }

    // Lists each table with its columns in declared order; the comparison is order-sensitive, so
    // an added, renamed or moved column fails the row.
    void schemaHasEveryTableAndColumn_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("ITEMS") << "ITEMS"
                               << QStringList{"ID", "NUM", "PROD_NAME", "DESCR", "CID", "PID", "DID"};
        QTest::newRow("PRODUCERS") << "PRODUCERS" << QStringList{"ID", "NAME", "DESCR"};
        QTest::newRow("DESCRS") << "DESCRS" << QStringList{"ID", "CID", "DESCR"};
        QTest::newRow("ITREE") << "ITREE" << QStringList{"ID", "PARENT_ID", "ORD", "NAME"};
        QTest::newRow("exchange") << "exchange" << QStringList{"ID", "iid_1", "iid_2"};
        QTest::newRow("OUR_ITEMS") << "OUR_ITEMS"
                                   << QStringList{"ID",         "GR_ID", "PRICE",   "REAL_PRICE",
                                                  "SPEC_PRICE", "OST",   "OST_DEP", "BONUS"};
        QTest::newRow("GR_DISCOUNTS") << "GR_DISCOUNTS" << QStringList{"ID", "DESCR", "DISC_VAL"};
        QTest::newRow("SPEC_PRICES") << "SPEC_PRICES" << QStringList{"ID", "OUR_ITEMS_ID", "SPEC_PRICE"};
        QTest::newRow("REMS_DEPART") << "REMS_DEPART"
                                     << QStringList{"ID", "OUR_ITEMS_ID", "DEPART_NAME", "VAL", "ORD"};
        QTest::newRow("UPDFILES") << "UPDFILES" << QStringList{"FNAME", "FDATE"};
        QTest::newRow("ZAKAZ") << "ZAKAZ"
                               << QStringList{"ID", "DATA", "STATUS", "SUM_VAL", "SUM_CONF", "NUM", "FNAME"};
        QTest::newRow("TOV") << "TOV" << QStringList{"ID",   "ID_ZAKAZA", "ID_ITEM",  "NUM",
                                                     "QTY",  "PRICE",     "PRODUCER", "DESCR",
                                                     "INFO", "REALQTY",   "REALPRICE"};
        QTest::newRow("CONFFAIL") << "CONFFAIL" << QStringList{"ID_ZAKAZA", "FNAME", "REASON", "CHECKED"};
        QTest::newRow("PRICE_UPDATES") << "PRICE_UPDATES" << QStringList{"ID", "APPLIED"};
        QTest::newRow("PRICE_CHANGES") << "PRICE_CHANGES"
                                       << QStringList{"UPD_ID", "ITEM_ID", "OLD_PRICE", "NEW_PRICE"};
        QTest::newRow("PRICE_BEFORE") << "PRICE_BEFORE" << QStringList{"ID", "PRICE"};
        QTest::newRow("PARAMETR") << "PARAMETR"
                                  << QStringList{"ID",          "NAME",         "POST_KOD",   "CITY",
                                                 "ADRESS",      "PHONE",        "EMAIL",      "RECIPIENT",
                                                 "SMTP_SERVER", "SERVER_PORT",  "POK_ART",    "POK_V",
                                                 "BRANCH",      "BRANCH_DESCR", "VERSION",    "FIRST_LOAD",
                                                 "USE_PROXY",   "PROXY_SERVER", "PROXY_PORT", "PROXY_USER",
                                                 "PROXY_PASS",  "PROXY_TYPE"};
    }
    void schemaHasEveryTableAndColumn() {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        db::Query q(*m_conn, QStringLiteral("select name from pragma_table_info(:t)"));
        q.setParam(QStringLiteral("t"), table);
        q.open();
        QStringList actual;
        for (; !q.eof(); q.next())
            actual << q.field(0).asString();
        QCOMPARE(actual, columns);
    }

    // A catalogue of version 4 gets the table of failed confirmations and its trigger, as a fresh one has
    // them.
    void upgradeAddsConfirmationFailures() {
        // The fresh column list is captured first, so the upgraded table is compared with what a
        // new catalogue creates rather than with a hard-coded list.
        const QStringList fresh = column(QStringLiteral("select name from pragma_table_info('CONFFAIL')"));
        // Dropping the trigger and the table and setting schema_version to 4 reproduces the state
        // of an older catalogue.
        m_conn->execScript(QStringLiteral("DROP TRIGGER ZAKAZ_CONFFAIL_DELETE; DROP TABLE CONFFAIL; "
                                          "UPDATE meta SET value='4' WHERE key='schema_version';"));
        // After requireCurrentSchema the stored version must equal kSchemaVersion.
        db::requireCurrentSchema(*m_conn);
        QCOMPARE(db::schemaVersion(*m_conn), db::kSchemaVersion);
        QCOMPARE(column(QStringLiteral("select name from pragma_table_info('CONFFAIL')")), fresh);
        // Deleting order 7 must remove its CONFFAIL row as well, which proves
        // ZAKAZ_CONFFAIL_DELETE was recreated along with the table.
        m_conn->execScript(QStringLiteral("INSERT INTO ZAKAZ (ID, STATUS) VALUES (7, 1); "
                                          "INSERT INTO CONFFAIL (ID_ZAKAZA, REASON) VALUES (7, 'x'); "
                                          "DELETE FROM ZAKAZ WHERE ID = 7;"));
        QCOMPARE(column(QStringLiteral("select count(*) from CONFFAIL")), QStringList{"0"});
    }

    // A catalogue of version 6 gets the price history tables as a fresh one has them.
    void upgradeAddsPriceHistory() {
        // group_concat over names sorted in the subquery yields one comma-joined string, so the
        // set of tables and indexes is compared as one value; in LIKE, _ matches any single
        // character.
        const QString shape = QStringLiteral("select group_concat(name) from (select name from sqlite_master "
                                             "where name like 'PRICE_%' order by name)");
        const QStringList fresh = column(shape);
        QCOMPARE(fresh, QStringList{"PRICE_BEFORE,PRICE_CHANGES,PRICE_CHANGES_ITEM_ID,PRICE_UPDATES"});
        // Dropping the three tables also removes the PRICE_CHANGES_ITEM_ID index, and the version
        // is set back to 6.
        m_conn->execScript(QStringLiteral("DROP TABLE PRICE_CHANGES; DROP TABLE PRICE_UPDATES; "
                                          "DROP TABLE PRICE_BEFORE; UPDATE meta SET value='6' WHERE "
                                          "key='schema_version';"));
        db::requireCurrentSchema(*m_conn);
        QCOMPARE(db::schemaVersion(*m_conn), db::kSchemaVersion);
        QCOMPARE(column(shape), fresh);
    }

    // Twenty tables are expected besides meta and any table named like ITEMS_NUM_KEY%; PARAMETR
    // starts with a single row, ID 1 with FIRST_LOAD 0.
    void schemaRowsAndVersion() {
        QCOMPARE(
            m_conn
                ->scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name <> "
                                        "'meta' and name not like 'ITEMS_NUM_KEY%'"))
                .toInt(),
            20);
        QCOMPARE(db::schemaVersion(*m_conn), db::kSchemaVersion);
        QCOMPARE(column(QStringLiteral("select ID || ':' || FIRST_LOAD from PARAMETR")), QStringList{"1:0"});
        // Each listed index must exist exactly once.
        for (const char* index :
             {"ITEMS_NUM", "ITEMS_CID", "ITEMS_PROD_NAME", "exchange_iid_1", "exchange_iid_2",
              "OUR_ITEMS_GR_ID", "OUR_ITEMS_PRICE", "REMS_DEPART_OUR_ITEMS_ID", "TOV_ID_ZAKAZA", "DESCRS_CID",
              "ITREE_PARENT_ID"}) {
            QVERIFY2(m_conn->scalar(QStringLiteral(
                                        "select count(*) from sqlite_master where type='index' and name=:n"),
                                    {{QStringLiteral("n"), QString::fromLatin1(index)}})
                             .toInt() == 1,
                     index);
        }
        // widths that matter are enforced
        QVERIFY_THROWS_EXCEPTION(db::Error,
                                 CatalogueBuilder(*m_conn).item(1, QString(51, 'x'), QStringLiteral("P")));
        // Exactly 50 characters are accepted while 51 throw, so 50 is the largest length the limit
        // allows.
        CatalogueBuilder(*m_conn).item(1, QString(50, QChar(0x0416)), QStringLiteral("P"));
    }

    // IDs 2 to 5 pass the filter, so recordCount is 4. A NULL CID reads as isNull, as 0 through
    // asInt and as an empty string through asString.
    void queryCursorAndFields() {
        CatalogueBuilder b(*m_conn);
        for (int i = 1; i <= 5; ++i)
            b.item(i, QStringLiteral("N%1").arg(i), QStringLiteral("O'Neil"));
        db::Query q(*m_conn,
                    QStringLiteral("select ID, NUM, PROD_NAME as Name, CID from ITEMS where ID >= :From "
                                   "order by ID"));
        // The parameter is declared as :From and set as "from", and fields are read as id, NAME
        // and cid, so both kinds of name are matched without regard to case.
        q.setParam(QStringLiteral("from"), 2); // names match whatever their case
        q.open();
        QVERIFY(!q.eof());
        QCOMPARE(q.field(QStringLiteral("id")).asInt(), 2);
        QCOMPARE(q.field(QStringLiteral("NAME")).asString(), QStringLiteral("O'Neil"));
        QVERIFY(q.field(QStringLiteral("cid")).isNull());
        QCOMPARE(q.field(QStringLiteral("cid")).asInt(), 0);
        QCOMPARE(q.field(QStringLiteral("cid")).asString(), QString());
        // locate compares NUM case-insensitively, so n4 finds N4; a failed locate returns false
        // and leaves the cursor on the same row.
        QVERIFY(q.locate(QStringLiteral("num"), QStringLiteral("n4")));
        QCOMPARE(q.field(0).asInt(), 4);
        QVERIFY(!q.locate(QStringLiteral("num"), QStringLiteral("n9")));
        QCOMPARE(q.field(0).asInt(), 4); // stays put
        QCOMPARE(q.recordCount(), 4);
        int seen = 0;
        // first rewinds from the located row, so the loop counts all four rows.
        for (q.first(); !q.eof(); q.next())
            ++seen;
        QCOMPARE(seen, 4);
        // Once at eof, next returns false and reading a field throws, both by index and by an
        // unknown name; after close the query reports eof and reads still throw.
        QVERIFY(!q.next());
        QVERIFY_THROWS_EXCEPTION(db::Error, q.field(QStringLiteral("nope")));
        QVERIFY_THROWS_EXCEPTION(db::Error, q.field(0)); // past the end
        q.close();
        QVERIFY(q.eof());
        QVERIFY_THROWS_EXCEPTION(db::Error, q.field(0));
    }

    // Updating every NUM through the same connection after open does not change what the open
    // query yields on first.
    void rowsStayWhileOpen() {
        CatalogueBuilder(*m_conn)
            .item(1, QStringLiteral("A"), QStringLiteral("P"))
            .item(2, QStringLiteral("B"), QStringLiteral("P"));
        db::Query q(*m_conn, QStringLiteral("select NUM from ITEMS order by ID"));
        q.open();
        QCOMPARE(q.recordCount(), 2);
        m_conn->execute(QStringLiteral("update ITEMS set NUM='changed'"));
        q.first();
        QCOMPARE(q.field(0).asString(), QStringLiteral("A"));
    }

    // An open query does not keep a transaction or lock: the insert through m_conn is not left in
    // a transaction, a second connection sees it, and that connection can write while q stays
    // open.
    void openQueryDoesNotHoldWritesBack() {
        CatalogueBuilder(*m_conn)
            .item(1, QStringLiteral("A"), QStringLiteral("P"))
            .item(2, QStringLiteral("B"), QStringLiteral("P"));
        db::Query q(*m_conn, QStringLiteral("select NUM from ITEMS order by ID"));
        q.open();
        m_conn->execute(QStringLiteral("insert into exchange (ID, iid_1, iid_2) values (1, 1, 2)"));
        QVERIFY(!m_conn->inTransaction());
        db::Connection other;
        other.open(m_home->dbPath());
        QCOMPARE(other.scalar(QStringLiteral("select count(*) from exchange")).toInt(), 1);
        other.execute(QStringLiteral("insert into exchange (ID, iid_1, iid_2) values (2, 2, 1)"));
        QVERIFY(q.isOpen());
    }

    // Two Query objects with identical SQL text keep their own bindings and cursors, so opening b
    // leaves a on row 1.
    void twoOpenQueriesOnOneStatementText() {
        CatalogueBuilder(*m_conn)
            .item(1, QStringLiteral("A"), QStringLiteral("P"))
            .item(2, QStringLiteral("B"), QStringLiteral("P"));
        const QString sql = QStringLiteral("select NUM from ITEMS where ID=:id");
        db::Query a(*m_conn, sql), b(*m_conn, sql);
        a.setParam(QStringLiteral("id"), 1);
        b.setParam(QStringLiteral("id"), 2);
        a.open();
        b.open();
        QCOMPARE(a.field(0).asString(), QStringLiteral("A"));
        QCOMPARE(b.field(0).asString(), QStringLiteral("B"));
    }

    // db::Error carries SQLite's message, which names the bad column, and the SQL text that
    // failed.
    void errorsCarrySqliteMessage() {
        try {
            db::Query q(*m_conn, QStringLiteral("select nope from ITEMS"));
            q.open();
            QFAIL("no error");
        } catch (const db::Error& e) {
            QVERIFY(e.message().contains(QStringLiteral("nope")));
            QCOMPARE(e.sql(), QStringLiteral("select nope from ITEMS"));
        }
        // Both tables exist, so this throws only because execute is given two statements in one
        // text.
        QVERIFY_THROWS_EXCEPTION(db::Error,
                                 m_conn->execute(QStringLiteral("delete from ITEMS; delete from TOV")));
        QVERIFY_THROWS_EXCEPTION(db::Error, m_conn->execute(QStringLiteral("select * from missing_table")));
    }

    // What the user reads: the cause in Russian, SQLite's own text on the next line.
    void errorsExplainedInRussian_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("lead");
        QTest::newRow("missing table") << "missing table"
                                       << "В базе данных нет таблицы missing_table";
        QTest::newRow("read-only file") << "read-only"
                                        << "База данных доступна только для чтения";
        QTest::newRow("damaged file") << "damaged"
                                      << "Файл базы данных повреждён";
        QTest::newRow("unknown column") << "column"
                                        << "no such column: nope";
    }
    void errorsExplainedInRussian() {
        QFETCH(QString, failure);
        QFETCH(QString, lead);
        try {
            if (failure == QLatin1String("missing table")) {
                m_conn->execute(QStringLiteral("select * from missing_table"));
            } else if (failure == QLatin1String("column")) {
                m_conn->execute(QStringLiteral("select nope from ITEMS"));
            } else if (failure == QLatin1String("read-only")) {
                // openReadOnly opens the same file without write access, so the delete fails.
                db::Connection ro;
                ro.openReadOnly(m_home->dbPath());
                ro.execute(QStringLiteral("delete from ITEMS"));
            } else {
                // A page of the catalogue overwritten with noise past the header.
                CatalogueBuilder(*m_conn).item(1, QStringLiteral("KV-1"), QStringLiteral("АЛЬФА"));
                // m_conn is released before the file is overwritten and is null from here on, so
                // cleanup's reset has nothing left to close.
                m_conn.reset();
                QFile f(m_home->dbPath());
                QVERIFY(f.open(QIODevice::ReadWrite));
                // Writing from offset 4096 on leaves the start of the file untouched, so open
                // still succeeds and the damage appears only when the query reads ITEMS.
                f.seek(4096);
                f.write(QByteArray(4096 * 4, '\x5a'));
                f.close();
                db::Connection broken;
                broken.open(m_home->dbPath());
                broken.execute(QStringLiteral("select count(*) from ITEMS where NUM > ''"));
            }
            QFAIL("no error");
        } catch (const db::Error& e) {
            // userMessage is split on newlines; the last line must be the raw SQLite message.
            const QStringList lines = db::userMessage(e).split(QLatin1Char('\n'));
            QVERIFY2(lines.first().startsWith(lead), qPrintable(db::userMessage(e)));
            QCOMPARE(lines.last(), e.message());
        }
    }

    // Values are bound, not spliced into the SQL, so a NUM holding a quote and a drop statement is
    // stored exactly as given.
    void commandBindsValuesVerbatim() {
        db::Command c(*m_conn,
                      QStringLiteral("insert into ITEMS (ID, NUM, PROD_NAME) values (:id, :num, :prod)"));
        c.setParam(QStringLiteral("id"), 7);
        c.setParam(QStringLiteral("num"), QStringLiteral("A'; drop table ITEMS; --"));
        c.setParam(QStringLiteral("prod"), QStringLiteral("Ёж"));
        // execute returns the number of rows changed: 1 for the insert.
        QCOMPARE(c.execute(), 1);
        QCOMPARE(m_conn->scalar(QStringLiteral("select NUM from ITEMS where ID=7")).toString(),
                 QStringLiteral("A'; drop table ITEMS; --"));
        // The update also reports 1, so ITEMS still exists and holds only the inserted row.
        QCOMPARE(m_conn->execute(QStringLiteral("update ITEMS set PID=1")), 1);
    }

    // A Transaction left by an exception without commit rolls back: the item is gone and no
    // transaction remains open.
    void transactionRollsBackUnlessCommitted() {
        try {
            db::Transaction tr(*m_conn);
            CatalogueBuilder(*m_conn).item(1, QStringLiteral("A"), QStringLiteral("P"));
            throw std::runtime_error("fault");
        } catch (const std::runtime_error&) {
        }
        QCOMPARE(m_conn->scalar(QStringLiteral("select count(*) from ITEMS")).toInt(), 0);
        QVERIFY(!m_conn->inTransaction());
        {
            db::Transaction tr(*m_conn);
            CatalogueBuilder(*m_conn).item(1, QStringLiteral("A"), QStringLiteral("P"));
            // begin inside an active transaction throws; after commit, a second connection sees
            // the row.
            QVERIFY_THROWS_EXCEPTION(db::Error, m_conn->begin());
            tr.commit();
        }
        db::Connection other;
        other.open(m_home->dbPath());
        QCOMPARE(other.scalar(QStringLiteral("select count(*) from ITEMS")).toInt(), 1);
    }

    // Opening a missing file throws rather than creating it, and so does a 4096-byte file of text
    // that is not a database; either way the connection stays closed.
    void openFailures() {
        db::Connection c;
        QVERIFY_THROWS_EXCEPTION(db::Error, c.open(m_home->filePath(QStringLiteral("DB/missing.db"))));
        QVERIFY(!c.isOpen());
        QFile junk(m_home->filePath(QStringLiteral("DB/junk.db")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        QVERIFY_THROWS_EXCEPTION(db::Error, c.open(junk.fileName()));
        QVERIFY(!c.isOpen());
    }
};

QTEST_GUILESS_MAIN(TstDb)
#include "tst_db.moc"
