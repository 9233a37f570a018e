/*
 * Tests the conversion of a delivered database into the home's working SQLite catalogue. Each test
 * gets a fresh TestHome from init and puts a source at the delivered path. The source is an SQLite
 * file from writeSource, raw bytes from writeFile, a link to a shared Access file, or a generated
 * Access file. The test then calls convertDeliveredDatabase and reads the working database back
 * through db::Connection and rowsOf. expectFailure holds the whole contract for a refusal, and
 * tests whose shared files or generator tool are absent are skipped rather than failed.
 */
#include "support/AccessFiles.h"
#include "support/SharedTestData.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "catalogue/DatabaseConversion.h"
#include "catalogue/HomeFolder.h"
#include "platform/db/NumberIndex.h"
#include "platform/db/Query.h"
#include "platform/db/Schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <tuple>

namespace {

// A file that cannot be opened reads as an empty array, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate makes the file hold exactly these bytes even if it already existed. The size check
// fails the test on a short write; like every QVERIFY2 or QCOMPARE in a helper, it returns only
// from this helper, not from the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
    QCOMPARE(f.write(bytes), bytes.size());
}

// An SQLite file with the given tables, standing in for a delivered database.
void writeSource(const QString& path, const QString& script) {
    db::Connection conn;
    conn.open(path, true);
    conn.execScript(script);
    // Switching to journal_mode DELETE leaves the source as one file with no -wal beside it, so
    // dbFiles and the byte comparisons see only DataBase.mdb.
    conn.execScript(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

// The rows of a statement, fields joined by "|" (NULL as "∅"), rows by ";".
QString rowsOf(db::Connection& conn, const QString& sql) {
    // For rows (1,'a') and (2,NULL) the result is "1|a;2|∅"; a statement with no rows gives an
    // empty string, which the data rows expecting "" rely on.
    db::Query q(conn, sql);
    q.open();
    QStringList rows;
    for (; !q.eof(); q.next()) {
        QStringList fields;
        for (int i = 0; i < q.fieldCount(); ++i)
            fields << (q.field(i).isNull() ? QStringLiteral("∅") : q.field(i).asString());
        rows << fields.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char(';'));
}

// The files of the home's DB folder.
QStringList dbFiles(const TestHome& home) {
    // Only file names, sorted by name, so the expected lists put DataBase.db before DataBase.mdb.
    return QDir(home.filePath(QStringLiteral("DB"))).entryList(QDir::Files, QDir::Name);
}

// The source mixes table spellings (Items, EXCHANGE) and column spellings (num, Descr), carries
// columns the catalogue lacks (PICTURE, NOTE), has a row that is mostly NULL, and holds a table
// the catalogue does not know (Зарплата). One conversion thus covers name matching, NULL handling
// and the dropping of unknown tables and columns.
const QString kDeliveredScript = QStringLiteral(
    "create table PARAMETR (ID integer, NAME text, POK_ART text, POK_V text, BRANCH text, BRANCH_DESCR text,"
    " VERSION text, FIRST_LOAD integer, USE_PROXY integer, PROXY_TYPE text);"
    "insert into PARAMETR values (1, 'ООО «Ромашка»', 'D0042', '03', 'MSK', 'Москва', 'март', 1, 0, 'None');"
    "create table Items (Id integer, num text, PROD_NAME text, Descr text, CID integer, PID integer,"
    " DID integer, PICTURE blob, NOTE text);"
    "insert into Items values (10, 'KV-1/A', 'Алтера', 'Фильтр масляный', 5, 1, null, x'00ff', 'лишнее');"
    "insert into Items values (11, 'kv 2', 'Бореал', null, null, null, null, null, null);"
    "insert into Items values (12, 'ЩЁ-3', 'Алтера', 'Щётка', 5, 1, 7, null, null);"
    "create table ITREE (ID integer, PARENT_ID integer, ORD integer, NAME text);"
    "insert into ITREE values (1, 0, 1, 'Каталог');"
    "insert into ITREE values (5, 1, 1, 'Фильтры');"
    "create table EXCHANGE (ID integer, IID_1 integer, IID_2 integer);"
    "insert into EXCHANGE values (1, 10, 11);"
    "create table OUR_ITEMS (ID integer, GR_ID integer, PRICE real, REAL_PRICE real, SPEC_PRICE real,"
    " OST text, OST_DEP text, BONUS text);"
    "insert into OUR_ITEMS values (10, 2, 100.5, 90.45, null, '>10', '3', 'Акция!');"
    "create table ZAKAZ (ID integer, DATA text, STATUS integer, SUM_VAL real, SUM_CONF real, NUM text);"
    "insert into ZAKAZ values (4, '2009-11-05T14:30:00', 2, 150.5, 149, 'СЧ-17');"
    "create table Зарплата (ID integer, SUMMA real);"
    "insert into Зарплата values (1, 1000);");

} // namespace

class TstConversion : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // The delivered file is looked up in the home and converted into the working database path
    // that working() returns.
    QString mdb() const { return deliveredAccessDatabasePath(m_home->path()); }
    QString working() const { return m_home->dbPath(); }

    // The delivered file's bytes are taken before the call so that the check at the end can prove
    // the refusal wrote nothing into it. QFAIL ends the test when no ConversionError is thrown.
    // The message must start with the fixed prefix and contain the case's fragment.
    void expectFailure(const QString& fragment) {
        const QByteArray before = readAll(mdb());
        try {
            convertDeliveredDatabase(m_home->path());
            QFAIL("the conversion did not fail");
        } catch (const ConversionError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Не удалось преобразовать базу данных ")),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(fragment), qPrintable(e.message()));
        }
        // After a refusal, DB holds only the delivered file: no working DataBase.db and no partial
        // file from the failed run.
        QCOMPARE(dbFiles(*m_home), QStringList{QStringLiteral("DataBase.mdb")});
        QCOMPARE(readAll(mdb()), before);
        // The home still counts as awaiting conversion, so the next start tries again.
        QVERIFY(deliveredDatabaseAwaitsConversion(m_home->path()));
    }

    // A link to a shared Access file as the delivered database: the file is read where it lies.
    bool linkSharedFile(const QString& name) {
        // An empty folder means the shared files were not found; the false result lets callers
        // skip. The symbolic link means the file is read where it lies and is never copied into
        // the home.
        const QString dir = sharedTestDataDir(QStringLiteral("mdb"));
        if (dir.isEmpty())
            return false;
        return QFile::link(dir + name, mdb());
    }

private Q_SLOTS:
    void init() {
        // Each test gets its own home, so files left by one test never reach the next.
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
    }
    void cleanup() { m_home.reset(); }

    // Awaiting conversion needs a delivered file and no working catalogue. It is false on an empty
    // home, true once the source is written, and false again after createCatalogue makes the
    // working database.
    void awaitsConversionOnlyWithoutWorkingDatabase() {
        QVERIFY(!deliveredDatabaseAwaitsConversion(m_home->path()));
        writeSource(mdb(), QStringLiteral("create table ITEMS (ID integer)"));
        QVERIFY(deliveredDatabaseAwaitsConversion(m_home->path()));
        m_home->createCatalogue();
        QVERIFY(!deliveredDatabaseAwaitsConversion(m_home->path()));
    }

    void convertsCatalogueTablesAsTheyAre() {
        writeSource(mdb(), kDeliveredScript);
        const QByteArray before = readAll(mdb());
        QStringList steps;
        // The callback records every progress report as "table done/total", for example "ITEMS
        // 3/3".
        const std::vector<ConvertedTable> copied = convertDeliveredDatabase(
            m_home->path(), [&steps](const QString& table, qint64 done, qint64 total) {
                steps << QStringLiteral("%1 %2/%3").arg(table).arg(done).arg(total);
            });

        QStringList summary;
        for (const ConvertedTable& t : copied)
            summary << QStringLiteral("%1=%2").arg(t.name).arg(t.rows);
        // Names come out in the catalogue's spelling, not the source's: Items becomes ITEMS and
        // EXCHANGE becomes exchange. The order differs from the order of the script, and Зарплата
        // is absent.
        QCOMPARE(summary.join(QLatin1Char(' ')),
                 QStringLiteral("PARAMETR=1 ITREE=2 ITEMS=3 exchange=1 OUR_ITEMS=1 ZAKAZ=1"));
        // ITEMS reports both a start at 0/0 and its end at 3/3 for its three source rows.
        QVERIFY(steps.contains(QStringLiteral("ITEMS 0/0")));
        QVERIFY(steps.contains(QStringLiteral("ITEMS 3/3")));
        // The last report is the number index step at 100/100, so building the index comes after
        // every table.
        QCOMPARE(steps.last(), numberIndexStep() + QStringLiteral(" 100/100"));
        // Reading the source leaves its bytes unchanged.
        QCOMPARE(readAll(mdb()), before);
        QCOMPARE(dbFiles(*m_home),
                 (QStringList{QStringLiteral("DataBase.db"), QStringLiteral("DataBase.mdb")}));

        db::Connection conn;
        conn.open(working());
        QCOMPARE(db::schemaVersion(conn), db::kSchemaVersion);
        QCOMPARE(conn.scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
        // PICTURE and NOTE are not carried over. Row 11's NULLs stay NULL rather than becoming
        // empty text, and row 10's NULL DID shows as ∅.
        QCOMPARE(rowsOf(conn, QStringLiteral(
                                  "select ID, NUM, PROD_NAME, DESCR, CID, PID, DID from ITEMS order by ID")),
                 QStringLiteral("10|KV-1/A|Алтера|Фильтр масляный|5|1|∅;11|kv 2|Бореал|∅|∅|∅|∅;"
                                "12|ЩЁ-3|Алтера|Щётка|5|1|7"));
        QCOMPARE(rowsOf(conn, QStringLiteral("select * from exchange")), QStringLiteral("1|10|11"));
        QCOMPARE(rowsOf(conn, QStringLiteral("select * from OUR_ITEMS")),
                 QStringLiteral("10|2|100.5|90.45|∅|>10|3|Акция!"));
        // The catalogue's ZAKAZ has one column more than the source's six, so the trailing seventh
        // field is NULL.
        QCOMPARE(rowsOf(conn, QStringLiteral("select * from ZAKAZ")),
                 QStringLiteral("4|2009-11-05T14:30:00|2|150.5|149|СЧ-17|∅"));
        // The delivered parameter row replaces the default one; columns it lacks stay empty.
        QCOMPARE(rowsOf(conn, QStringLiteral(
                                  "select ID, NAME, POK_V, BRANCH_DESCR, FIRST_LOAD, CITY from PARAMETR")),
                 QStringLiteral("1|ООО «Ромашка»|03|Москва|1|∅"));
        // Tables the source lacks are there, empty; its own tables are not carried over.
        QCOMPARE(conn.scalar(QStringLiteral("select count(*) from DESCRS")).toInt(), 0);
        // like compares without case for ASCII letters only, so this query looks for the Cyrillic
        // table name exactly as written.
        QCOMPARE(conn.scalar(QStringLiteral("select count(*) from sqlite_master where name like 'Зарплата'"))
                     .toInt(),
                 0);

        // The number index is exact and kept by its triggers from now on.
        QVERIFY(db::numberIndexIsExact(conn));
        // Three items give three keys. The insert of item 13 then goes through the triggers, and
        // the index must still be exact afterwards.
        QCOMPARE(conn.scalar(QStringLiteral("select count(*) from ITEMS_NUM_KEY")).toInt(), 3);
        conn.execute(QStringLiteral("insert into ITEMS (ID, NUM) values (13, 'NEW-13')"));
        QVERIFY(db::numberIndexIsExact(conn));
        conn.close();

        // The program opens it as its own catalogue.
        Catalogue catalogue(m_home->path());
        // The stem joins the delivered POK_ART and POK_V: 'D0042' and '03' give "D0042_03".
        // VERSION 'март' becomes dataVersion.
        QCOMPARE(catalogue.customerFileStem, QStringLiteral("D0042_03"));
        QCOMPARE(catalogue.dataVersion, QStringLiteral("март"));
    }

    // Columns are matched by name whatever their case; missing ones stay NULL, extra ones are left out.
    void columnsMatchedByName_data() {
        // Each row gives a source GR_DISCOUNTS and the rows expected from ID, DESCR and DISC_VAL.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("rows");
        QTest::newRow("all columns") << "create table GR_DISCOUNTS (ID integer, DESCR text, DISC_VAL real);"
                                        "insert into GR_DISCOUNTS values (1, 'Опт', 0.15);"
                                     << "1|Опт|0.15";
        QTest::newRow("subset") << "create table GR_DISCOUNTS (ID integer, DESCR text);"
                                   "insert into GR_DISCOUNTS values (1, 'Опт');"
                                << "1|Опт|∅";
        QTest::newRow("superset, other order")
            << "create table GR_DISCOUNTS (EXTRA text, DISC_VAL real, ID integer, DESCR text, MORE integer);"
               "insert into GR_DISCOUNTS values ('x', 0.2, 2, 'Розница', 5);"
            << "2|Розница|0.2";
        QTest::newRow("other case") << "create table gr_discounts (id integer, Descr text, disc_VAL real);"
                                       "insert into gr_discounts values (3, 'мелкий опт', 0.05);"
                                    << "3|мелкий опт|0.05";
        QTest::newRow("NULLs") << "create table GR_DISCOUNTS (ID integer, DESCR text, DISC_VAL real);"
                                  "insert into GR_DISCOUNTS values (4, null, null);"
                               << "4|∅|∅";
        // When no source column matches, no row arrives at all, not a row of NULLs.
        QTest::newRow("no known column") << "create table GR_DISCOUNTS (A integer, B text);"
                                            "insert into GR_DISCOUNTS values (4, 'x');"
                                         << "";
        QTest::newRow("empty table") << "create table GR_DISCOUNTS (ID integer, DESCR text, DISC_VAL real);"
                                     << "";
    }
    void columnsMatchedByName() {
        QFETCH(QString, script);
        QFETCH(QString, rows);
        // Every source also gets an ITEMS table, because a file without ITEMS is refused as no
        // catalogue (see the "no catalogue tables" row below).
        writeSource(mdb(), QStringLiteral("create table ITEMS (ID integer);") + script);
        convertDeliveredDatabase(m_home->path());
        db::Connection conn;
        conn.open(working());
        QCOMPARE(rowsOf(conn, QStringLiteral("select ID, DESCR, DISC_VAL from GR_DISCOUNTS order by ID")),
                 rows);
        // Without a delivered parameter row the default one stays, so that the parameters can be saved.
        QCOMPARE(rowsOf(conn, QStringLiteral("select ID, FIRST_LOAD, PROXY_TYPE from PARAMETR")),
                 QStringLiteral("1|0|None"));
    }

    // A conversion that fails half-way leaves no working database (and no partial file), so the next start
    // tries again; the delivered file stays as it was.
    void failureLeavesNoDatabase_data() {
        // An empty content selects the script column; a non-empty one is written as raw bytes.
        QTest::addColumn<QByteArray>("content"); // empty: the script below
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("fragment");
        const QString items = QStringLiteral("create table ITEMS (ID integer, NUM text, PROD_NAME text);"
                                             "insert into ITEMS values (1, 'A-1', 'Алтера');"
                                             "insert into ITEMS values (2, 'A-2', 'Алтера');");
        // The third row's NUM is 51 sevens. The refusal names ITEMS and row 3, counting the
        // source's rows from 1.
        QTest::newRow("number too long in the third row")
            << QByteArray()
            << items + QStringLiteral("insert into ITEMS values (3, '%1', 'Алтера');")
                           .arg(QString(51, QLatin1Char('7')))
            << "таблица ITEMS, строка 3";
        // The third insert repeats key 2, so the refusal again names row 3.
        QTest::newRow("key twice") << QByteArray()
                                   << items + QStringLiteral("insert into ITEMS values (2, 'A-3', 'Алтера');")
                                   << "таблица ITEMS, строка 3";
        // ITREE alone does not make a catalogue: the refusal names ITEMS as the missing table.
        QTest::newRow("no catalogue tables")
            << QByteArray() << QStringLiteral("create table ITREE (ID integer); create table Зарплата (ID integer);")
            << "это не база данных каталога: в файле нет таблицы ITEMS";
        QTest::newRow("text file") << QByteArray("ID;NUM\n1;A-1\n") << QString()
                                   << "не является базой данных Access или повреждён";
        // A 21-byte header followed by filler up to 3 × 4096 = 12288 bytes in all.
        QTest::newRow("Access header, random pages")
            << QByteArray("\x00\x01\x00\x00Standard Jet DB\x00\x01", 21) + QByteArray(3 * 4096 - 21, '\x5a')
            << QString() << "не является базой данных Access или повреждён";
    }
    void failureLeavesNoDatabase() {
        QFETCH(QByteArray, content);
        QFETCH(QString, script);
        QFETCH(QString, fragment);
        // An empty script means the row's raw content is written instead.
        if (script.isEmpty())
            writeFile(mdb(), content);
        else
            writeSource(mdb(), script);
        expectFailure(fragment);
    }

    // What a killed run left (its partial file and journal) is replaced by the next run.
    void killedRunIsDoneAgain() {
        writeSource(mdb(), kDeliveredScript);
        // The leftovers of a killed run are a partial file, its own -wal and a -wal beside the
        // working path. All three must be gone after the next run.
        const QString partial = working() + QStringLiteral(".converting");
        writeFile(partial, QByteArray(8192, 'p'));
        writeFile(partial + QStringLiteral("-wal"), QByteArray(4096, 'w'));
        writeFile(working() + QStringLiteral("-wal"), QByteArray(4096, 'w'));
        convertDeliveredDatabase(m_home->path());
        QCOMPARE(dbFiles(*m_home),
                 (QStringList{QStringLiteral("DataBase.db"), QStringLiteral("DataBase.mdb")}));
        db::Connection conn;
        conn.open(working());
        // The three ITEMS rows of kDeliveredScript arrive despite the leftovers.
        QCOMPARE(conn.scalar(QStringLiteral("select count(*) from ITEMS")).toInt(), 3);
        QCOMPARE(conn.scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    }

    void existingDatabaseIsNeverReplaced() {
        writeSource(mdb(), kDeliveredScript);
        // Once a working catalogue exists, the conversion throws instead of overwriting it, and
        // the working file's bytes stay as they were.
        m_home->createCatalogue();
        const QByteArray before = readAll(working());
        QVERIFY_THROWS_EXCEPTION(ConversionError, convertDeliveredDatabase(m_home->path()));
        QCOMPARE(readAll(working()), before);
    }

    // The real Access files hold none of the catalogue's tables: not a catalogue, refused by name.
    void realAccessFileIsNoCatalogue_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("Jet 3") << "types-jet3.mdb";
        QTest::newRow("Jet 4") << "unicode-jet4.mdb";
    }
    void realAccessFileIsNoCatalogue() {
        QFETCH(QString, file);
        if (!linkSharedFile(file))
            QSKIP("the shared Access test files are not there (shared/testdata/mdb or $VELOTRIX_TESTDATA)");
        expectFailure(QStringLiteral("это не база данных каталога: в файле нет таблицы ITEMS"));
    }

    // A delivered Access catalogue is converted whole or not at all: a damaged copy leaves no database and
    // the file as it was, so that the next start tries again.
    void accessCatalogueWholeOrRefused_data() {
        // Damage is passed as an int so that it fits a test column. An empty fragment means the
        // file must convert.
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("fragment"); // empty: converted
        using accessfiles::Damage;
        QTest::newRow("intact") << int(Damage::None) << QString();
        QTest::newRow("zeroed items page") << int(Damage::ZeroDataPage) << "Таблица ITEMS файла";
        QTest::newRow("cut at an items page") << int(Damage::TruncateAtDataPage) << "прочитана не полностью";
    }
    void accessCatalogueWholeOrRefused() {
        QFETCH(int, damage);
        QFETCH(QString, fragment);
        if (accessfiles::mdbgenProgram().isEmpty())
            QSKIP("shared/tools/mdbgen not found (set VELOTRIX_MDBGEN)");
        // The generated bytes are built once and shared by all rows. The temporary directory and
        // its file go when the block ends, after the bytes are read. If a generation fails,
        // generated stays empty and the next row tries again.
        static QByteArray generated;
        if (generated.isEmpty()) {
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("catalogue.mdb"));
            // Three tables; ITEMS gets 3000 rows, enough to span the data pages the damage cases
            // aim at.
            for (const auto& [table, rows, columns] :
                 {std::tuple{"PARAMETR", 1, QStringList{"ID:long", "NAME"}},
                  std::tuple{"ITREE", 5, QStringList{"ID:long", "PARENT_ID:long", "NAME"}},
                  std::tuple{"ITEMS", 3000, QStringList{"ID:long", "NUM", "PROD_NAME"}}}) {
                const QString problem = accessfiles::generate(file, QString::fromLatin1(table), rows, columns);
                QVERIFY2(problem.isEmpty(), qPrintable(problem));
            }
            generated = readAll(file);
        }
        // Each row damages its own copy of the shared bytes, so the intact row is unaffected by
        // the others.
        writeFile(mdb(), accessfiles::damaged(generated, accessfiles::Damage(damage)));
        if (!fragment.isEmpty()) {
            expectFailure(fragment);
            return;
        }
        const std::vector<ConvertedTable> copied = convertDeliveredDatabase(m_home->path());
        // All three generated tables are reported as copied.
        QCOMPARE(copied.size(), size_t(3));
        db::Connection conn;
        conn.open(working());
        QCOMPARE(conn.scalar(QStringLiteral("select count(*) from ITEMS")).toInt(), 3000);
        QCOMPARE(conn.scalar(QStringLiteral("select NUM from ITEMS where ID = 2999")).toString(),
                 QStringLiteral("NUM-2999"));
        QCOMPARE(conn.scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    }

    void truncatedAccessFileIsReported() {
        const QString dir = sharedTestDataDir(QStringLiteral("mdb"));
        if (dir.isEmpty())
            QSKIP("the shared Access test files are not there (shared/testdata/mdb or $VELOTRIX_TESTDATA)");
        // Only the first 4096 × 5 + 100 = 20580 bytes of the shared file are kept.
        writeFile(mdb(), readAll(dir + QStringLiteral("unicode-jet4.mdb")).left(4096 * 5 + 100));
        expectFailure(QStringLiteral("не является базой данных Access или повреждён"));
    }
};

QTEST_GUILESS_MAIN(TstConversion)
#include "tst_conversion.moc"
