/*
 * Tests database maintenance on a home that already has a working catalogue. Covered are
 * compaction with a rotating backup, restoring that backup, and the first-start migration of a
 * previous version's database (db1.db or DB/db1.mdb). Helpers build the states a crash leaves
 * (rows only in a -wal), damaged, missing or still-open files, and old databases with partial
 * columns. Results are read back through fresh connections, so what is checked is what lies on
 * disk. deliver marks the catalogue as just delivered, and the migration tests compare against its
 * parameters.
 */
#include "support/CatalogueBuilder.h"
#include "support/SharedTestData.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "catalogue/DbMaintenance.h"
#include "platform/db/Query.h"
#include "platform/db/Schema.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// A file that cannot be opened reads as empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
    // The write's result is not checked; only the open is verified.
    f.write(bytes);
}

void copyFile(const QString& from, const QString& to) {
    // QFile::copy does not overwrite an existing file, so the target is removed first.
    QFile::remove(to);
    QVERIFY2(QFile::copy(from, to), qPrintable(from));
}

// Item numbers of a database file, in key order, read through a fresh connection.
QStringList itemNumbers(const QString& dbFile) {
    db::Connection conn;
    conn.open(dbFile);
    db::Query q(conn, QStringLiteral("select NUM from ITEMS order by ID"));
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(0).asString();
    return out;
}

QString integrity(const QString& dbFile) {
    db::Connection conn;
    conn.open(dbFile);
    return conn.scalar(QStringLiteral("pragma integrity_check")).toString();
}

// True if any of the three SQLite side files (-wal, -shm or -journal) lies beside the file.
bool hasJournalFiles(const QString& dbFile) {
    return QFileInfo::exists(dbFile + QStringLiteral("-wal")) ||
           QFileInfo::exists(dbFile + QStringLiteral("-shm")) ||
           QFileInfo::exists(dbFile + QStringLiteral("-journal"));
}

// Items numbered prefix1..prefixN with a long description, so that deletes leave free pages.
void addItems(db::Connection& conn, const QString& prefix, int first, int count) {
    conn.begin();
    for (int i = first; i < first + count; ++i)
        conn.execute(
            QStringLiteral("insert into ITEMS (ID, NUM, PROD_NAME, DESCR) values (:ID, :NUM, 'Алтера', :D)"),
            {{QStringLiteral("ID"), i},
             {QStringLiteral("NUM"), prefix + QString::number(i)},
             {QStringLiteral("D"), QString(200, QLatin1Char('x'))}});
    conn.commit();
}

// A catalogue at dbFile whose items from `first` on live only in its -wal, as a crash leaves it.
void writeCrashedCatalogue(const QString& dbFile, int first, int count) {
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("crash.db"));
    {
        db::Connection conn;
        conn.open(path, true);
        db::createSchema(conn);
        addItems(conn, QStringLiteral("BASE-"), 1, 3);
    }
    db::Connection conn;
    conn.open(path);
    conn.execScript(QStringLiteral("pragma wal_autocheckpoint=0"));
    addItems(conn, QStringLiteral("WAL-"), first, count);
    QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
    copyFile(path, dbFile);
    copyFile(path + QStringLiteral("-wal"), dbFile + QStringLiteral("-wal"));
}

} // namespace

class TstMaintenance : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    QString working() const { return m_home->dbPath(); }
    // The backup, the compaction target and db1.db are placed by the maintenance code's own path
    // functions, so the test follows wherever it puts them.
    QString backup() const { return backupDatabasePath(m_home->path()); }
    QString target() const { return compactTargetPath(m_home->path()); }
    QString oldDb() const { return oldDatabasePath(m_home->path()); }

    // A delivered catalogue on its first start.
    void deliver() {
        // The working catalogue gets the delivered parameters (NAME Поставка, POK_V 07, VERSION
        // delivered) and FIRST_LOAD 1, which makes the next firstStartCheck a first start.
        db::Connection conn;
        conn.open(working());
        CatalogueBuilder(conn).params({{QStringLiteral("NAME"), QStringLiteral("Поставка")},
                                       {QStringLiteral("POK_ART"), QStringLiteral("NEW")},
                                       {QStringLiteral("POK_V"), QStringLiteral("07")},
                                       {QStringLiteral("VERSION"), QStringLiteral("delivered")},
                                       {QStringLiteral("FIRST_LOAD"), 1}});
    }

    // db1.db with the given table definitions and rows.
    void writeOldDatabase(const QString& script) {
        // The second argument of open is passed as true here, as everywhere a file is written from
        // nothing.
        db::Connection conn;
        conn.open(oldDb(), true);
        conn.execScript(script);
    }

    QVariant workingValue(const QString& sql) {
        db::Connection conn;
        conn.open(working());
        return conn.scalar(sql);
    }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
        // Every test starts from a created working catalogue.
        m_home->createCatalogue();
    }
    void cleanup() { m_home.reset(); }

    void compactionRotatesBackupAndShrinks() {
        {
            db::Connection conn;
            conn.open(working());
            // Two thousand rows followed by deleting all but 20 leave the file full of free pages
            // for compaction to reclaim.
            addItems(conn, QStringLiteral("N-"), 1, 2000);
            conn.execute(QStringLiteral("delete from ITEMS where ID > 20"));
        }
        // Read after the connection closed at the end of the block, so these are the bytes the
        // user left.
        const QByteArray asLeft = readAll(working());
        const QStringList items = itemNumbers(working());
        QCOMPARE(items.size(), 20);

        compactWithBackup(m_home->path());

        // Compaction must shrink the file to under a quarter of its size while keeping the 20
        // items and passing integrity_check.
        QVERIFY(QFileInfo(working()).size() < asLeft.size() / 4);
        QCOMPARE(itemNumbers(working()), items);
        QCOMPARE(integrity(working()), QStringLiteral("ok"));
        QCOMPARE(readAll(backup()), asLeft); // the database exactly as the user left it
        // No compaction target or journal file is left behind.
        QVERIFY(!QFileInfo::exists(target()));
        QVERIFY(!hasJournalFiles(working()));

        // A second compaction replaces the first backup.
        {
            db::Connection conn;
            conn.open(working());
            addItems(conn, QStringLiteral("SECOND-"), 5000, 1);
        }
        const QByteArray beforeSecond = readAll(working());
        compactWithBackup(m_home->path());
        QCOMPARE(readAll(backup()), beforeSecond);
        QCOMPARE(itemNumbers(backup()), items + QStringList{QStringLiteral("SECOND-5000")});
        QCOMPARE(itemNumbers(working()), items + QStringList{QStringLiteral("SECOND-5000")});
        QVERIFY(!QFileInfo::exists(target()));
        QVERIFY(!hasJournalFiles(backup()));
    }

    // A -wal left by a crash belongs to the working file: its rows reach both copies. A journal
    // beside the old backup belongs to that backup and must not be applied to the new one.
    void compactionHandlesLeftoverJournals() {
        // Both the working file and the backup are crashed files. The working -wal holds
        // WAL-100..104, and the backup's -wal holds WAL-900..949, which must reach neither copy.
        writeCrashedCatalogue(working(), 100, 5);
        QDir(m_home->path()).mkpath(QStringLiteral("DB/BackUp"));
        writeCrashedCatalogue(backup(), 900, 50);

        compactWithBackup(m_home->path());

        // Only the working file's own -wal rows join its three base rows.
        const QStringList expected = {QStringLiteral("BASE-1"),  QStringLiteral("BASE-2"),
                                      QStringLiteral("BASE-3"),  QStringLiteral("WAL-100"),
                                      QStringLiteral("WAL-101"), QStringLiteral("WAL-102"),
                                      QStringLiteral("WAL-103"), QStringLiteral("WAL-104")};
        QVERIFY(!hasJournalFiles(working()));
        QVERIFY(!hasJournalFiles(backup()));
        QCOMPARE(itemNumbers(working()), expected);
        QCOMPARE(itemNumbers(backup()), expected);
        QCOMPARE(integrity(backup()), QStringLiteral("ok"));
    }

    void failedCompactionLeavesFilesAsTheyWere_data() {
        QTest::addColumn<QString>("damage");
        // Each row breaks one thing: the target path is taken by a folder, the working file is
        // junk or missing, or a connection still holds it open.
        QTest::newRow("db2.db is a folder") << QStringLiteral("target folder");
        QTest::newRow("working file is not a database") << QStringLiteral("garbage");
        QTest::newRow("working file missing") << QStringLiteral("missing");
        QTest::newRow("working file still open") << QStringLiteral("open");
    }

    void failedCompactionLeavesFilesAsTheyWere() {
        QFETCH(QString, damage);
        {
            db::Connection conn;
            conn.open(working());
            addItems(conn, QStringLiteral("N-"), 1, 50);
        }
        QDir(m_home->path()).mkpath(QStringLiteral("DB/BackUp"));
        writeFile(backup(), "previous backup");
        // The open case keeps a connection alive through the compaction; its delete of item 1 must
        // survive.
        std::unique_ptr<db::Connection> holder;
        if (damage == QLatin1String("target folder")) {
            QVERIFY(QDir().mkpath(target()));
            writeFile(target() + QStringLiteral("/keep.txt"), "x");
        } else if (damage == QLatin1String("garbage")) {
            writeFile(working(), QByteArray(8192, 'z'));
        } else if (damage == QLatin1String("missing")) {
            QVERIFY(QFile::remove(working()));
        } else {
            holder = std::make_unique<db::Connection>();
            holder->open(working());
            holder->execute(QStringLiteral("delete from ITEMS where ID = 1"));
        }
        // Taken after the damage, so the comparison shows compaction changed nothing further.
        const QByteArray before = readAll(working());

        try {
            compactWithBackup(m_home->path());
            QFAIL("compaction did not fail");
        } catch (const db::Error& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Не удалось сжать базу данных: ")),
                     qPrintable(e.message()));
        }

        QCOMPARE(readAll(working()), before);
        // A missing working file stays missing; compaction does not create one.
        QCOMPARE(QFileInfo::exists(working()), damage != QLatin1String("missing"));
        QCOMPARE(readAll(backup()), QByteArray("previous backup"));
        // No compaction target file is left. In the folder case the folder and its contents stay.
        QVERIFY(!QFileInfo(target()).isFile());
        if (damage == QLatin1String("target folder"))
            QVERIFY(QFileInfo::exists(target() + QStringLiteral("/keep.txt")));
        if (holder) {
            holder.reset();
            // Fifty items minus the deleted item 1 leaves 49.
            QCOMPARE(itemNumbers(working()).size(), 49); // nothing the open connection wrote was lost
        }
    }

    void restoreTwiceEqualsRestoreOnce() {
        {
            db::Connection conn;
            conn.open(working());
            addItems(conn, QStringLiteral("OLD-"), 1, 3);
        }
        // This compaction makes the backup hold OLD-1..3; NEW-10..12 are added only to the working
        // file afterwards.
        compactWithBackup(m_home->path());
        const QByteArray saved = readAll(backup());
        {
            db::Connection conn;
            conn.open(working());
            addItems(conn, QStringLiteral("NEW-"), 10, 3);
        }

        // restoreBackup returns true when there is a backup to restore. The working file then
        // equals the backup byte for byte, and a second restore gives the same bytes.
        QVERIFY(restoreBackup(m_home->path()));
        const QByteArray once = readAll(working());
        QCOMPARE(once, saved);
        QVERIFY(restoreBackup(m_home->path()));
        QCOMPARE(readAll(working()), once);
        QCOMPARE(readAll(backup()), saved);
        QCOMPARE(itemNumbers(working()),
                 (QStringList{QStringLiteral("OLD-1"), QStringLiteral("OLD-2"), QStringLiteral("OLD-3")}));
        // Only DataBase.db remains among DB's files: the restore leaves no side files. BackUp is a
        // folder and so is not listed.
        QCOMPARE(QDir(m_home->filePath(QStringLiteral("DB"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("DataBase.db")});
    }

    void restoreWithoutBackupCopiesNothing() {
        const QByteArray before = readAll(working());
        // Without a backup the call returns false, leaves the working file alone and does not
        // create the BackUp folder.
        QVERIFY(!restoreBackup(m_home->path()));
        QCOMPARE(readAll(working()), before);
        QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("DB/BackUp"))));
    }

    // The -wal beside the working file holds rows of the old file; applied to the restored copy it
    // would change or corrupt it.
    void restoreDropsWorkingJournal() {
        {
            db::Connection conn;
            conn.open(working());
            addItems(conn, QStringLiteral("KEPT-"), 1, 2);
        }
        QDir(m_home->path()).mkpath(QStringLiteral("DB/BackUp"));
        // The backup is a plain copy holding KEPT-1 and KEPT-2. The working file is then replaced
        // by a crashed one with 200 rows in its -wal and a zeroed -shm.
        copyFile(working(), backup());
        writeCrashedCatalogue(working(), 50, 200);
        writeFile(working() + QStringLiteral("-shm"), QByteArray(32768, '\0'));

        QVERIFY(restoreBackup(m_home->path()));

        QVERIFY(!hasJournalFiles(working()));
        // The restored file equals the backup byte for byte and none of the stale -wal's rows
        // appear.
        QCOMPARE(readAll(working()), readAll(backup()));
        QCOMPARE(itemNumbers(working()), (QStringList{QStringLiteral("KEPT-1"), QStringLiteral("KEPT-2")}));
        QCOMPARE(integrity(working()), QStringLiteral("ok"));
    }

    void restoreRefusesDamagedBackup() {
        const QByteArray before = readAll(working());
        QDir(m_home->path()).mkpath(QStringLiteral("DB/BackUp"));
        // A backup that is no database is refused with db::Error before the working file is
        // touched, and no side files appear.
        writeFile(backup(), "this is not a database");
        QVERIFY_THROWS_EXCEPTION(db::Error, restoreBackup(m_home->path()));
        QCOMPARE(readAll(working()), before);
        QCOMPARE(QDir(m_home->filePath(QStringLiteral("DB"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("DataBase.db")});
    }

    // The old PARAMETR, ZAKAZ and TOV rows replace or join the delivered data. The values are
    // reshaped on the way: integer 25 comes back as text "25", '2010-01-15 09:05:10' becomes
    // '2010-01-15T09:05:10', '2010-02-01' gains T00:00:00, and integer NUM 4711 becomes text
    // "4711".
    void migrationCopiesParametersOrdersAndLines() {
        deliver();
        writeOldDatabase(QStringLiteral(
            "create table PARAMETR (ID integer, NAME text, POK_ART text, POK_V text, BRANCH text, "
            "BRANCH_DESCR text,"
            " POST_KOD text, CITY text, ADRESS text, PHONE text, EMAIL text, SMTP_SERVER text, SERVER_PORT "
            "text,"
            " RECIPIENT text, VERSION text, FIRST_LOAD integer);"
            "insert into PARAMETR values (1, 'ООО Ромашка', 'D0042', '03', 'MSK', 'Москва', '101000', "
            "'Москва',"
            " 'ул. Лесная, 1', '+7 495 000', 'a@b.ru', 'smtp.b.ru', 25, 'orders@b.ru', 'old', 0);"
            "create table ZAKAZ (ID integer, DATA text, STATUS integer, SUM_VAL real, SUM_CONF real, NUM "
            "text);"
            "insert into ZAKAZ values (3, '2009-11-05T14:30:00', 2, 150.5, 149.0, 'СЧ-17');"
            "insert into ZAKAZ values (7, '2010-01-15 09:05:10', 0, 20, null, null);"
            "insert into ZAKAZ values (8, '2010-02-01', 2, 20, 20, 4711);"
            "create table TOV (ID integer, ID_ZAKAZA integer, ID_ITEM integer, NUM text, QTY real, PRICE "
            "real,"
            " PRODUCER text, DESCR text, INFO text, REALQTY real, REALPRICE real);"
            "insert into TOV values (1, 3, 10, 'KV-1', 2, 75.25, 'Алтера', 'Фильтр', 'срочно', 2, 74.5);"
            "insert into TOV values (2, 7, 11, 'KV-2', 1, 20, 'Алтера', null, null, 0, 0);"));

        Catalogue catalogue(m_home->path());
        // firstStartCheck returns true when it migrated something.
        QVERIFY(firstStartCheck(catalogue));

        // The stem is built from the old POK_ART and POK_V: D0042 and 03 give D0042_03.
        QCOMPARE(catalogue.customerFileStem, QStringLiteral("D0042_03"));
        QCOMPARE(catalogue.branchName, QStringLiteral("Москва"));
        QCOMPARE(catalogue.dataVersion, QStringLiteral("delivered")); // VERSION is not carried over
        db::Query p(catalogue.connection, QStringLiteral("select * from PARAMETR"));
        p.open();
        QCOMPARE(p.field(QStringLiteral("NAME")).asString(), QStringLiteral("ООО Ромашка"));
        QCOMPARE(p.field(QStringLiteral("ADRESS")).asString(), QStringLiteral("ул. Лесная, 1"));
        QCOMPARE(p.field(QStringLiteral("SERVER_PORT")).value(), QVariant(QStringLiteral("25")));
        QCOMPARE(p.field(QStringLiteral("RECIPIENT")).asString(), QStringLiteral("orders@b.ru"));
        QCOMPARE(p.field(QStringLiteral("FIRST_LOAD")).asInt(), 0);

        db::Query z(catalogue.connection,
                    QStringLiteral("select ID, DATA, STATUS, SUM_VAL, SUM_CONF, NUM from ZAKAZ order by ID"));
        z.open();
        QCOMPARE(z.recordCount(), 3);
        QCOMPARE(z.field(0).asInt(), 3);
        QCOMPARE(z.field(1).asString(), QStringLiteral("2009-11-05T14:30:00"));
        QCOMPARE(z.field(2).asInt(), 2);
        QCOMPARE(z.field(3).asDouble(), 150.5);
        QCOMPARE(z.field(4).asDouble(), 149.0);
        QCOMPARE(z.field(5).value(), QVariant(QStringLiteral("СЧ-17")));
        z.next();
        QCOMPARE(z.field(1).asString(), QStringLiteral("2010-01-15T09:05:10"));
        // A NULL SUM_CONF arrives as 0.0, while a NULL NUM stays NULL.
        QCOMPARE(z.field(4).value(), QVariant(0.0));
        QVERIFY(z.field(5).isNull());
        z.next();
        QCOMPARE(z.field(1).asString(), QStringLiteral("2010-02-01T00:00:00"));
        QCOMPARE(z.field(5).value(), QVariant(QStringLiteral("4711")));

        db::Query t(catalogue.connection, QStringLiteral("select * from TOV order by ID"));
        t.open();
        QCOMPARE(t.recordCount(), 2);
        QCOMPARE(t.field(QStringLiteral("ID_ZAKAZA")).asInt(), 3);
        QCOMPARE(t.field(QStringLiteral("ID_ITEM")).asInt(), 10);
        QCOMPARE(t.field(QStringLiteral("PRICE")).asDouble(), 75.25);
        QCOMPARE(t.field(QStringLiteral("INFO")).asString(), QStringLiteral("срочно"));
        QCOMPARE(t.field(QStringLiteral("REALPRICE")).asDouble(), 74.5);
        t.next();
        // A NULL DESCR in TOV arrives as empty text, not NULL.
        QCOMPARE(t.field(QStringLiteral("DESCR")).value(), QVariant(QString())); // read as text: empty
        // The migration leaves no transaction open on the catalogue's connection.
        QVERIFY(!catalogue.connection.inTransaction());
    }

    // PARAMETR is copied column by column: without POK_V, NAME still comes over and the delivered
    // 07 stays. ZAKAZ or TOV missing one column copies none of its rows, and the other table is
    // still copied. A PARAMETR table that is absent or empty leaves the delivered parameters.
    void migrationWithMissingColumns_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pokV");
        QTest::addColumn<int>("orders");
        QTest::addColumn<int>("lines");

        const QString parametr =
            QStringLiteral("create table PARAMETR (ID integer, NAME text, POK_ART text, POK_V text);"
                           "insert into PARAMETR values (1, 'Старая', 'OLD', '02');");
        const QString zakaz =
            QStringLiteral("create table ZAKAZ (ID integer, DATA text, STATUS integer, SUM_VAL real, "
                           "SUM_CONF real, NUM text);"
                           "insert into ZAKAZ values (1, '2009-01-01T00:00:00', 1, 10, 0, null);"
                           "insert into ZAKAZ values (2, '2009-01-02T00:00:00', 1, 20, 0, null);");
        const QString tov =
            QStringLiteral("create table TOV (ID integer, ID_ZAKAZA integer, ID_ITEM integer, NUM text, QTY "
                           "real, PRICE real,"
                           " PRODUCER text, DESCR text, INFO text, REALQTY real, REALPRICE real);"
                           "insert into TOV values (1, 1, 10, 'A', 1, 10, 'P', 'D', '', 0, 0);");

        QTest::newRow("all columns") << parametr + zakaz + tov << "Старая"
                                     << "02" << 2 << 1;
        QTest::newRow("ZAKAZ without SUM_CONF")
            << parametr +
                   QStringLiteral(
                       "create table ZAKAZ (ID integer, DATA text, STATUS integer, SUM_VAL real, NUM text);"
                       "insert into ZAKAZ values (1, '2009-01-01T00:00:00', 1, 10, null);") +
                   tov
            << "Старая"
            << "02" << 0 << 1;
        QTest::newRow("PARAMETR without POK_V")
            << QStringLiteral("create table PARAMETR (ID integer, NAME text, POK_ART text);"
                              "insert into PARAMETR values (1, 'Старая', 'OLD');") +
                   zakaz + tov
            << "Старая"
            << "07" << 2 << 1;
        QTest::newRow("TOV without REALPRICE")
            << parametr + zakaz +
                   QStringLiteral(
                       "create table TOV (ID integer, ID_ZAKAZA integer, ID_ITEM integer, NUM text,"
                       " QTY real, PRICE real, PRODUCER text, DESCR text, INFO text, REALQTY real);"
                       "insert into TOV values (1, 1, 10, 'A', 1, 10, 'P', 'D', '', 0);")
            << "Старая"
            << "02" << 2 << 0;
        QTest::newRow("no ZAKAZ table") << parametr + tov << "Старая"
                                        << "02" << 0 << 1;
        QTest::newRow("no PARAMETR table") << zakaz + tov << "Поставка"
                                           << "07" << 2 << 1;
        QTest::newRow("empty PARAMETR")
            << QStringLiteral("create table PARAMETR (ID integer, NAME text, POK_V text);") + zakaz + tov
            << "Поставка"
            << "07" << 2 << 1;
    }

    void migrationWithMissingColumns() {
        QFETCH(QString, script);
        QFETCH(QString, name);
        QFETCH(QString, pokV);
        QFETCH(int, orders);
        QFETCH(int, lines);
        deliver();
        writeOldDatabase(script);

        Catalogue catalogue(m_home->path());
        // Called directly, without firstStartCheck, so FIRST_LOAD plays no part here.
        migrateOldDatabase(catalogue);

        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select NAME from PARAMETR")).toString(), name);
        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select POK_V from PARAMETR")).toString(), pokV);
        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select count(*) from ZAKAZ")).toInt(), orders);
        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select count(*) from TOV")).toInt(), lines);
        QVERIFY(!catalogue.connection.inTransaction());
    }

    // An insert that fails keeps the rows before it and ends the migration.
    void migrationFailureCommitsWhatItHolds_data() {
        QTest::addColumn<QString>("zakaz");
        QTest::newRow("key already delivered")
            << QStringLiteral("insert into ZAKAZ values (1, '2009-01-01T00:00:00', 1, 10, 0, null);"
                              "insert into ZAKAZ values (2, '2009-01-02T00:00:00', 1, 20, 0, null);"
                              "insert into ZAKAZ values (3, '2009-01-03T00:00:00', 1, 30, 0, null);");
        QTest::newRow("date that is no date")
            << QStringLiteral("insert into ZAKAZ values (1, '2009-01-01T00:00:00', 1, 10, 0, null);"
                              "insert into ZAKAZ values (4, 'вчера', 1, 20, 0, null);"
                              "insert into ZAKAZ values (3, '2009-01-03T00:00:00', 1, 30, 0, null);");
    }

    void migrationFailureCommitsWhatItHolds() {
        QFETCH(QString, zakaz);
        deliver();
        {
            db::Connection conn;
            conn.open(working());
            conn.execute(QStringLiteral("insert into ZAKAZ (ID, STATUS, SUM_VAL) values (2, 0, 99)"));
        }
        writeOldDatabase(
            QStringLiteral(
                "create table PARAMETR (ID integer, NAME text);"
                "insert into PARAMETR values (1, 'Старая');"
                "create table ZAKAZ (ID integer, DATA text, STATUS integer, SUM_VAL real, SUM_CONF real,"
                " NUM text);") +
            zakaz +
            QStringLiteral(
                "create table TOV (ID integer, ID_ZAKAZA integer, ID_ITEM integer, NUM text, QTY real,"
                " PRICE real, PRODUCER text, DESCR text, INFO text, REALQTY real, REALPRICE real);"
                "insert into TOV values (1, 1, 10, 'A', 1, 10, 'P', 'D', '', 0, 0);"));

        Catalogue catalogue(m_home->path());
        // The step still reports a migration even though it stopped at a failed insert.
        QVERIFY(firstStartCheck(catalogue));

        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select NAME from PARAMETR")).toString(),
                 QStringLiteral("Старая"));
        QCOMPARE(
            catalogue.connection
                .scalar(QStringLiteral("select group_concat(ID) from (select ID from ZAKAZ order by ID)"))
                .toString(),
            QStringLiteral("1,2"));
        QCOMPARE(
            catalogue.connection.scalar(QStringLiteral("select SUM_VAL from ZAKAZ where ID = 2")).toDouble(),
            99.0);
        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select count(*) from TOV")).toInt(), 0);
        // FIRST_LOAD is cleared even after the failed insert, so the partial migration is not
        // repeated.
        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select FIRST_LOAD from PARAMETR")).toInt(), 0);
        QVERIFY(!catalogue.connection.inTransaction());
    }

    void firstStartClearsFirstLoad_data() {
        // FIRST_LOAD values 1 and -1 both start the step, while 0 skips it even with a db1.db
        // present. A damaged db1.db still counts as migrated but carries nothing over.
        QTest::addColumn<QString>("oldFile"); // none, database, garbage
        QTest::addColumn<int>("firstLoad");
        QTest::addColumn<bool>("migrated");
        QTest::addColumn<QString>("name");
        QTest::newRow("no db1.db") << "none" << 1 << false << "Поставка";
        QTest::newRow("db1.db") << "database" << 1 << true << "Старая";
        QTest::newRow("damaged db1.db") << "garbage" << -1 << true << "Поставка";
        QTest::newRow("not the first start") << "database" << 0 << false << "Поставка";
    }

    void firstStartClearsFirstLoad() {
        QFETCH(QString, oldFile);
        QFETCH(int, firstLoad);
        QFETCH(bool, migrated);
        QFETCH(QString, name);
        deliver();
        {
            db::Connection conn;
            conn.open(working());
            conn.execute(QStringLiteral("update PARAMETR set FIRST_LOAD = :F"),
                         {{QStringLiteral("F"), firstLoad}});
        }
        if (oldFile == QLatin1String("database"))
            writeOldDatabase(QStringLiteral("create table PARAMETR (ID integer, NAME text, POK_V text);"
                                            "insert into PARAMETR values (1, 'Старая', '05');"));
        else if (oldFile == QLatin1String("garbage"))
            writeFile(oldDb(), QByteArray(4096, 'q'));

        Catalogue catalogue(m_home->path());
        QCOMPARE(firstStartCheck(catalogue), migrated);

        // Every row ends with FIRST_LOAD 0, whatever happened to the old file.
        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select FIRST_LOAD from PARAMETR")).toInt(), 0);
        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select NAME from PARAMETR")).toString(), name);
        // customerCodeVersion follows PARAMETR's POK_V: 05 when the old file's row arrived,
        // otherwise the delivered 07.
        QCOMPARE(catalogue.customerCodeVersion,
                 name == QStringLiteral("Старая") ? QStringLiteral("05") : QStringLiteral("07"));
        QVERIFY(!catalogue.connection.inTransaction());
        // The step runs once: a second start changes nothing.
        QVERIFY(!firstStartCheck(catalogue));
    }

    // The previous version's file is only read: its bytes stay, no side file is left, its data arrive.
    void migrationLeavesSourceUntouched_data() {
        QTest::addColumn<QString>("journalMode");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("rollback journal") << "delete" << false;
        QTest::newRow("rollback journal, read-only file") << "delete" << true;
        QTest::newRow("wal, read-only file") << "wal" << true;
    }
    void migrationLeavesSourceUntouched() {
        QFETCH(QString, journalMode);
        QFETCH(bool, readOnly);
        deliver();
        // The old file is written in the row's journal mode, so both a rollback-journal file and a
        // WAL file are read.
        writeOldDatabase(QStringLiteral("pragma journal_mode=%1;"
                                        "create table PARAMETR (ID integer, NAME text, POK_V text);"
                                        "insert into PARAMETR values (1, 'Старая', '05');"
                                        "create table ZAKAZ (ID integer, DATA text, STATUS integer, SUM_VAL "
                                        "real, SUM_CONF real, NUM text);"
                                        "insert into ZAKAZ values (3, '2009-11-05T14:30:00', 2, 10, 9, 'A');")
                             .arg(journalMode));
        // No side file lies beside the old file before the migration, so any found afterwards came
        // from reading it.
        QVERIFY(!hasJournalFiles(oldDb()));
        if (readOnly)
            QVERIFY(QFile::setPermissions(oldDb(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QByteArray before = readAll(oldDb());

        Catalogue catalogue(m_home->path());
        QVERIFY(firstStartCheck(catalogue));
        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select NAME from PARAMETR")).toString(),
                 QStringLiteral("Старая"));
        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select count(*) from ZAKAZ")).toInt(), 1);
        // Neither the bytes nor the surroundings of the old file change, even for a WAL file that
        // cannot be written.
        QCOMPARE(readAll(oldDb()), before);
        QVERIFY(!hasJournalFiles(oldDb()));
        // Write permission is given back to the owner after the checks.
        QFile::setPermissions(oldDb(), QFile::ReadOwner | QFile::WriteOwner);
    }

    // Without db1.db the previous version's DB/db1.mdb is migrated by the same rules, only read; a file
    // that cannot be read carries nothing over and the first start still ends.
    void migrationFromAccessFile_data() {
        QTest::addColumn<QString>("db1");    // what DB/db1.mdb is
        QTest::addColumn<bool>("alsoDb1Db"); // a db1.db beside it
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("orders");
        QTest::newRow("old tables") << "old tables" << false << "Старая" << 1;
        QTest::newRow("db1.db is preferred") << "old tables" << true << "Из db1.db" << 0;
        QTest::newRow("real Jet 3 file") << "types-jet3.mdb" << false << "Поставка" << 0;
        QTest::newRow("real Jet 4 file") << "unicode-jet4.mdb" << false << "Поставка" << 0;
        QTest::newRow("truncated Jet 4 file") << "truncated" << false << "Поставка" << 0;
        QTest::newRow("Access header, random pages") << "random" << false << "Поставка" << 0;
        QTest::newRow("text") << "text" << false << "Поставка" << 0;
    }
    void migrationFromAccessFile() {
        QFETCH(QString, db1);
        QFETCH(bool, alsoDb1Db);
        QFETCH(QString, name);
        QFETCH(int, orders);
        deliver();
        const QString mdb = oldAccessDatabasePath(m_home->path());
        const QString shared = sharedTestDataDir(QStringLiteral("mdb"));
        // The old tables here live in an SQLite file at the Access path, with spellings Parametr,
        // zakaz and Name. It is migrated like db1.db, with names matched regardless of case.
        if (db1 == QLatin1String("old tables")) {
            db::Connection conn;
            conn.open(mdb, true);
            conn.execScript(QStringLiteral(
                "create table Parametr (ID integer, Name text, POK_V text);"
                "insert into Parametr values (1, 'Старая', '05');"
                "create table zakaz (ID integer, DATA text, STATUS integer, SUM_VAL real, SUM_CONF real, NUM "
                "text);"
                "insert into zakaz values (3, '2009-11-05T14:30:00', 2, 10, 9, 'A');"
                "pragma journal_mode=delete;"));
        } else if (db1.endsWith(QLatin1String(".mdb"))) {
            if (shared.isEmpty())
                QSKIP(
                    "the shared Access test files are not there (shared/testdata/mdb or $VELOTRIX_TESTDATA)");
            // Read where it lies, through a link.
            QVERIFY(QFile::link(shared + db1, mdb));
        } else if (db1 == QLatin1String("truncated")) {
            if (shared.isEmpty())
                QSKIP(
                    "the shared Access test files are not there (shared/testdata/mdb or $VELOTRIX_TESTDATA)");
            writeFile(mdb, readAll(shared + QStringLiteral("unicode-jet4.mdb")).left(4096 * 5 + 100));
        } else if (db1 == QLatin1String("random")) {
            // The same header and filler as the conversion test's "random pages" row: 12288 bytes
            // in all.
            writeFile(mdb, QByteArray("\x00\x01\x00\x00Standard Jet DB\x00\x01", 21) +
                               QByteArray(3 * 4096 - 21, '\x5a'));
        } else {
            writeFile(mdb, "ID;NAME\n1;Старая\n");
        }
        if (alsoDb1Db)
            writeOldDatabase(QStringLiteral("create table PARAMETR (ID integer, NAME text);"
                                            "insert into PARAMETR values (1, 'Из db1.db');"));
        // When both files exist, db1.db is the one migrated; this row expects its NAME and no
        // orders.
        QCOMPARE(previousVersionDatabasePath(m_home->path()), alsoDb1Db ? oldDb() : mdb);
        const QByteArray before = readAll(mdb);

        Catalogue catalogue(m_home->path());
        QVERIFY(firstStartCheck(catalogue));

        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select NAME from PARAMETR")).toString(), name);
        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select count(*) from ZAKAZ")).toInt(), orders);
        QCOMPARE(catalogue.connection.scalar(QStringLiteral("select FIRST_LOAD from PARAMETR")).toInt(), 0);
        QVERIFY(!catalogue.connection.inTransaction());
        QCOMPARE(readAll(mdb), before);
        // Only db1.mdb itself matches the pattern: reading it left no side file such as a journal.
        QCOMPARE(
            QDir(m_home->filePath(QStringLiteral("DB"))).entryList({QStringLiteral("db1.mdb*")}, QDir::Files),
            QStringList{QStringLiteral("db1.mdb")});
        // FIRST_LOAD is now 0, so a second call does nothing.
        QVERIFY(!firstStartCheck(catalogue));
    }

    void firstStartFailureIsSwallowed() {
        Catalogue catalogue(m_home->path());
        // With the PARAMETR row gone the step cannot run. It returns false instead of throwing,
        // and does so again once the connection is closed.
        catalogue.connection.execute(QStringLiteral("delete from PARAMETR"));
        QVERIFY(!firstStartCheck(catalogue));
        catalogue.connection.close();
        QVERIFY(!firstStartCheck(catalogue));
    }
};

QTEST_GUILESS_MAIN(TstMaintenance)
#include "tst_maintenance.moc"
