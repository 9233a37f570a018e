/*
 * Drives the update CLI through runCli, with each slot in its own TestHome. The slots apply
 * hand-written files to a fresh catalogue and repeat the pass with the same files. They check that
 * step errors fail the run while the other steps still apply, and that the update lock blocks a
 * second pass. They also check that foreign catalogues and bad arguments are refused, and that the
 * demo server's files reproduce the demo catalogue's price side. The helpers write Windows-1251 CR
 * LF files, read query results into comparable rows, and parse the per-file report printed after
 * the "Файлы:" line.
 */
#include "support/CliRunner.h"
#include "support/TestHome.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/text/Cp1251.h"
#include "update/ApplyUpdates.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using Result = CliResult;

Result run(const QString& home, const QStringList& args) {
    return runCli(home, args);
}

// A file as a user writes it by hand in a Windows editor: Windows-1251, CR LF.
bool writeAnsi(const QString& path, const QStringList& lines) {
    // QFile::open does not create folders, so the parent path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // No file date is set. The result is false if the open fails or no byte is written.
    return f.open(QIODevice::WriteOnly) &&
           f.write(toAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) > 0;
}

// Reads every row of an already built query into a list, with each row's values in select order.
// Results from two databases can then be compared directly with ==.
QList<QVariantList> rows(db::Connection& conn, const QString& sql) {
    db::Query q(conn, sql);
    q.open();
    QList<QVariantList> out;
    for (; !q.eof(); q.next()) {
        QVariantList row;
        for (int i = 0; i < q.fieldCount(); ++i)
            row << q.field(i).value();
        out << row;
    }
    return out;
}

// The lines of the report at the end of the output, by file name.
QMap<QString, QString> fileReport(const QString& out) {
    QMap<QString, QString> files;
    const QStringList lines = out.split(QLatin1Char('\n'));
    // When the output has no "Файлы:" line, at is -1, and the at >= 0 test in the loop gives an
    // empty map.
    const int at = lines.indexOf(QStringLiteral("Файлы:"));
    for (int i = at + 1; at >= 0 && i < lines.size(); ++i) {
        // Each line is split at its first ": ". Lines without one, or starting with it, are
        // skipped, and the name is trimmed so indentation does not matter.
        const int colon = lines[i].indexOf(QStringLiteral(": "));
        if (colon > 0)
            files.insert(lines[i].left(colon).trimmed(), lines[i].mid(colon + 2));
    }
    return files;
}

} // namespace

class TstUpdateCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A new user: an empty catalogue, the customer's code, files written by hand, then the same files again.
    void handWrittenFilesThenUnchangedFiles() {
        TestHome home;
        QCOMPARE(run(home.path(), {QStringLiteral("init")}).code, 0);
        // These parameter values match the names of the discount file K7_2.pgd and the branch file
        // ODS.prm written below.
        QCOMPARE(
            run(home.path(), {QStringLiteral("sql"), QStringLiteral("update PARAMETR set POK_ART='K7', "
                                                                    "POK_V='2', BRANCH='ODS' where ID=1")})
                .code,
            0);
        const QString folder = home.filePath(QStringLiteral("FTPUpdate/"));
        QVERIFY(writeAnsi(folder + QStringLiteral("K7_2.pgd"), {"Тормоза;10", "Фильтры;5"}));
        QVERIFY(writeAnsi(folder + QStringLiteral("Tree.pct"), {"1;0;1;Каталог", "2;1;1;Тормозная система"}));
        QVERIFY(
            writeAnsi(folder + QStringLiteral("GoodsBase.pdb"), {"TR-001;Колодка тормозная;ORSENTA;Тормоза;2",
                                                                 "FL-7;Фильтр 'Салон';VELMOTT;Фильтры;2"}));
        QVERIFY(writeAnsi(folder + QStringLiteral("GoodsBasePR.ppr"), {"TR-001;1000", "FL-7;250.50"}));
        QVERIFY(writeAnsi(folder + QStringLiteral("ODS.prm"), {"TR-001;12;3;0;5;4", "FL-7;0;0;2;0;0"}));

        Result r = run(home.path(), {QStringLiteral("apply")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // A clean pass writes nothing to the error output.
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        // Here a discount file is present, and detailed remains are reported as on.
        // stepErrorAndDetailedRemains covers the case without one.
        QVERIFY(r.out.contains(QStringLiteral("Подробные остатки: да\n")));
        for (const char* caption : {"Обновление базы данных\n", "Обновление базы данных: Группы скидок\n",
                                    "Обновление базы данных: Товары\n", "Обновление базы данных: Остатки\n",
                                    "Обновление завершенно.\n"})
            QVERIFY2(r.out.contains(QString::fromUtf8(caption)), caption);
        QMap<QString, QString> files = fileReport(r.out);
        QCOMPARE(files.value(QStringLiteral("GoodsBase.pdb")),
                 QStringLiteral("применён, строк: 2, использовано: 2, пропущено: 0"));
        QCOMPARE(files.value(QStringLiteral("Bonus.pbn")), QStringLiteral("нет файла"));
        // The report has seven entries and also lists files that are absent, as Bonus.pbn shows.
        QCOMPARE(files.size(), 7);

        {
            db::Connection conn;
            conn.open(home.dbPath());
            // Both items get a REAL_PRICE below PRICE and a group id, and OST and OST_DEP come
            // back as text.
            QCOMPARE(
                rows(conn, QStringLiteral(
                               "select I.NUM, I.DESCR, OI.GR_ID, OI.PRICE, OI.REAL_PRICE, OI.OST, "
                               "OI.OST_DEP from OUR_ITEMS OI join ITEMS I on I.ID = OI.ID order by I.ID")),
                (QList<QVariantList>{{"TR-001", "Колодка тормозная", 1, 1000.0, 900.0, "12", "3"},
                                     {"FL-7", "Фильтр 'Салон'", 2, 250.5, 238.03, "0", "0"}}));
            QCOMPARE(conn.scalar(QStringLiteral("select count(*) from REMS_DEPART")).toInt(), 6);
        }

        // This is the same pass over untouched files.
        r = run(home.path(), {QStringLiteral("apply")});
        QCOMPARE(r.code, 0);
        files = fileReport(r.out);
        for (const char* name : {"K7_2.pgd", "Tree.pct", "GoodsBase.pdb", "GoodsBasePR.ppr", "ODS.prm"})
            QVERIFY2(
                files.value(QString::fromLatin1(name)).startsWith(QStringLiteral("пропущен (не изменился)")),
                name);
        // Only step captions carry "Обновление базы данных: " with a colon, so its absence shows
        // that no step ran.
        QVERIFY(!r.out.contains(QStringLiteral("Обновление базы данных: ")));
    }

    // A step's error box goes to stderr with its caption; the pass still runs to its end.
    void stepErrorAndDetailedRemains() {
        TestHome home;
        QCOMPARE(run(home.path(), {QStringLiteral("init")}).code, 0);
        // The exit code of this setup is not checked.
        run(home.path(), {QStringLiteral("sql"),
                          QStringLiteral("update PARAMETR set POK_ART='K7', POK_V='2' where ID=1")});
        // The files go into a folder other than FTPUpdate, so they only reach the pass through
        // --folder.
        const QString folder = home.filePath(QStringLiteral("files/"));
        QVERIFY(writeAnsi(folder + QStringLiteral("GoodsBase.pdb"), {"TR-001;Колодка;ORSENTA;Тормоза;2"}));
        // A decimal comma is not accepted as a price, so the prices step ends on an error.
        QVERIFY(writeAnsi(folder + QStringLiteral("GoodsBasePR.ppr"), {"TR-001;12,5"}));
        QVERIFY(writeAnsi(folder + QStringLiteral("KievCO.prm"), {"TR-001;1;1;1;1"}));
        // No discount file: as after a download that found none, no detailed remains.
        const Result r = run(home.path(), {QStringLiteral("apply"), QStringLiteral("--folder"), folder});
        // Exit code 1 because a step ended on an error, even though the other files were applied.
        QCOMPARE(r.code, 1);
        // The error output holds exactly one line: the step's caption followed by the parser's
        // message.
        QCOMPARE(r.err,
                 QStringLiteral("Ошибка импорта таблицы Цен: '12,5' is not a valid floating point value\n"));
        QVERIFY(r.out.contains(QStringLiteral("Подробные остатки: нет\n")));
        QCOMPARE(fileReport(r.out).value(QStringLiteral("GoodsBasePR.ppr")),
                 QStringLiteral(
                     "ошибка, строк: 1, использовано: 1, пропущено: 0, прервано ошибкой: '12,5' is not a "
                     "valid floating point value"));
        // The pass kept going after the price error: the branch file was still applied, and its
        // entry ends the report.
        QVERIFY(r.out.endsWith(
            QStringLiteral("KievCO.prm: применён, строк: 1, использовано: 1, пропущено: 0\n")));
    }

    // A step that ends on an error fails the run, whatever the other steps did.
    void stepErrorFailsTheRun_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("setupSql");
        QTest::addColumn<QString>("error");
        QTest::newRow("price not a number") << "GoodsBasePR.ppr" << QStringList{"TR-001;12,5"} << QString()
                                            << "'12,5' is not a valid floating point value";
        // This line has three fields where Tree.pct lines elsewhere have four, so the file has no
        // usable line.
        QTest::newRow("no usable line") << "Tree.pct" << QStringList{"1;0;Каталог"} << QString()
                                        << "В файле Tree.pct нет ни одной пригодной строки";
        // A trigger that rolls back stands for a database that cannot be written.
        QTest::newRow("database not written")
            << "Tree.pct" << QStringList{"1;0;1;Каталог"}
            << "create trigger lose after insert on ITREE begin select raise(rollback, 'attempt to write a "
               "readonly database'); end"
            << "attempt to write a readonly database";
    }
    void stepErrorFailsTheRun() {
        QFETCH(QString, file);
        QFETCH(QStringList, lines);
        QFETCH(QString, setupSql);
        QFETCH(QString, error);
        TestHome home;
        QCOMPARE(run(home.path(), {QStringLiteral("init")}).code, 0);
        // Only the trigger row needs setup SQL.
        if (!setupSql.isEmpty())
            QCOMPARE(run(home.path(), {QStringLiteral("sql"), setupSql}).code, 0);
        const QString folder = home.filePath(QStringLiteral("FTPUpdate/"));
        // A valid goods file in every row checks that the other steps still apply while the run
        // fails.
        QVERIFY(writeAnsi(folder + QStringLiteral("GoodsBase.pdb"), {"TR-001;Колодка;ORSENTA;Тормоза;2"}));
        QVERIFY(writeAnsi(folder + file, lines));
        const Result r = run(home.path(), {QStringLiteral("apply")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(error), qPrintable(r.err));
        const QMap<QString, QString> files = fileReport(r.out);
        // The failing file's entry starts with "ошибка, " and ends with the same error text that
        // went to the error output.
        QVERIFY2(files.value(file).startsWith(QStringLiteral("ошибка, ")), qPrintable(files.value(file)));
        QVERIFY2(files.value(file).endsWith(error), qPrintable(files.value(file)));
        QVERIFY2(files.value(QStringLiteral("GoodsBase.pdb")).startsWith(QStringLiteral("применён, ")),
                 qPrintable(r.out));
    }

    // One pass at a time: while another holds the database's update lock, a pass says so and changes
    // nothing; once it is released, the pass runs.
    void secondPassIsRefused() {
        TestHome home;
        QCOMPARE(run(home.path(), {QStringLiteral("init")}).code, 0);
        QVERIFY(writeAnsi(home.filePath(QStringLiteral("FTPUpdate/GoodsBase.pdb")),
                          {"TR-001;Колодка;ORSENTA;Тормоза;2"}));
        // The test takes the lock a running pass would hold: it opens the file at updateLockPath
        // and takes an exclusive, non-blocking flock.
        const int running = ::open(QFile::encodeName(updateLockPath(home.dbPath())).constData(),
                                   O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(running >= 0);
        QCOMPARE(::flock(running, LOCK_EX | LOCK_NB), 0);
        Result r = run(home.path(), {QStringLiteral("apply")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Обновление уже выполняется")), qPrintable(r.err));
        {
            db::Connection conn;
            conn.open(home.dbPath());
            // Both ITEMS and UPDFILES are empty, so the refused pass changed nothing, not even its
            // record of files.
            QCOMPARE(conn.scalar(QStringLiteral("select count(*) from ITEMS")).toInt(), 0);
            QCOMPARE(conn.scalar(QStringLiteral("select count(*) from UPDFILES")).toInt(), 0);
        }
        ::close(running);
        r = run(home.path(), {QStringLiteral("apply")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        db::Connection conn;
        conn.open(home.dbPath());
        QCOMPARE(conn.scalar(QStringLiteral("select count(*) from ITEMS")).toInt(), 1);
    }

    // A file that is not a catalogue of this version is refused where the catalogue is opened, by the
    // update pass and by the other commands alike.
    void foreignDatabaseIsRefused_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        // A schema_version above the program's own marks a newer catalogue. Without the meta
        // table, the file is not taken as a catalogue at all.
        QTest::newRow("newer version") << "update meta set value='99' where key='schema_version'"
                                       << "База данных создана более новой версией программы";
        QTest::newRow("no version table") << "drop table meta"
                                          << "Файл не является базой данных этой программы";
    }
    void foreignDatabaseIsRefused() {
        QFETCH(QString, change);
        QFETCH(QString, message);
        TestHome home;
        QCOMPARE(run(home.path(), {QStringLiteral("init")}).code, 0);
        QCOMPARE(run(home.path(), {QStringLiteral("sql"), change}).code, 0);
        QVERIFY(writeAnsi(home.filePath(QStringLiteral("FTPUpdate/Tree.pct")), {"1;0;1;Каталог"}));
        // Both the update pass and the stats command must refuse the same file.
        for (const QString& command : {QStringLiteral("apply"), QStringLiteral("stats")}) {
            const Result r = run(home.path(), {command});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(message), qPrintable(r.err));
        }
        db::Connection conn;
        conn.open(home.dbPath());
        // ITREE is still empty, so Tree.pct was never applied to the refused catalogue.
        QCOMPARE(conn.scalar(QStringLiteral("select count(*) from ITREE")).toInt(), 0);
    }

    void cannotRun_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withDatabase");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // Missing databases or folders give exit code 1, while argument mistakes give exit code 2.
        QTest::newRow("no database") << QStringList{"apply"} << false << 1 << "База данных не найдена";
        QTest::newRow("no update folder")
            << QStringList{"apply"} << true << 1 << "Папка обновлений не найдена";
        QTest::newRow("no such folder") << QStringList{"apply", "--folder", "/nonexistent/velotrix"} << true
                                        << 1 << "Папка обновлений не найдена";
        QTest::newRow("folder without value")
            << QStringList{"apply", "--folder"} << true << 2 << "Не задано значение";
        QTest::newRow("folder for another command")
            << QStringList{"stats", "--folder", "x"} << true << 2 << "только к команде apply";
        QTest::newRow("flag for another command")
            << QStringList{"init", "--no-detailed-remains"} << false << 2 << "только к команде apply";
        QTest::newRow("extra parameter") << QStringList{"apply", "x"} << true << 2 << "Лишний параметр";
    }
    void cannotRun() {
        QFETCH(QStringList, args);
        QFETCH(bool, withDatabase);
        QFETCH(int, code);
        QFETCH(QString, message);
        TestHome home;
        // Some rows need a catalogue to exist, so the refusal comes from the folder or the
        // arguments.
        if (withDatabase)
            home.createCatalogue();
        const Result r = run(home.path(), args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    // The demo's update files applied to an empty catalogue with the demo customer's parameters give the
    // price side of the demo catalogue, row by row. Items are matched by part number: the empty catalogue
    // numbers only the items of the price list.
    void demoServerGivesTheDemoPriceSide() {
        TestHome demo, applied;
        Result r = run(demo.path(), {QStringLiteral("init"), QStringLiteral("--demo"),
                                     QStringLiteral("--scale"), QStringLiteral("3000")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString server = demo.filePath(QStringLiteral("demo-server"));
        // The demo init leaves seven update files in its demo-server folder.
        QCOMPARE(QDir(server).entryList(QDir::Files).size(), 7);
        QCOMPARE(run(applied.path(), {QStringLiteral("init")}).code, 0);
        {
            db::Connection from;
            from.open(demo.dbPath());
            // The demo's customer parameters are copied, so the pass picks the same file names the
            // demo server holds. If PARAMETR had no row, value(0) would give an empty list.
            const QVariantList p =
                rows(from, QStringLiteral("select POK_ART, POK_V, BRANCH from PARAMETR")).value(0);
            db::Connection to;
            to.open(applied.dbPath());
            to.execute(QStringLiteral("update PARAMETR set POK_ART=:A, POK_V=:V, BRANCH=:B where ID=1"),
                       {{QStringLiteral("A"), p.value(0)},
                        {QStringLiteral("V"), p.value(1)},
                        {QStringLiteral("B"), p.value(2)}});
        }
        r = run(applied.path(), {QStringLiteral("apply"), QStringLiteral("--folder"), server});
        QVERIFY2(r.code == 0 && r.err.isEmpty(), qPrintable(r.err));

        db::Connection a, b;
        a.open(demo.dbPath());
        b.open(applied.dbPath());
        // The typeof columns compare the stored types as well as the values.
        const QStringList statements = {
            QStringLiteral("select ID, DESCR, DISC_VAL, typeof(DISC_VAL) from GR_DISCOUNTS order by ID"),
            QStringLiteral("select ID, PARENT_ID, ORD, NAME from ITREE order by ID"),
            QStringLiteral(
                "select I.NUM, OI.GR_ID, OI.PRICE, OI.REAL_PRICE, OI.SPEC_PRICE, OI.OST, OI.OST_DEP, "
                "OI.BONUS, typeof(OI.PRICE), typeof(OI.OST) from OUR_ITEMS OI join ITEMS I on I.ID = OI.ID "
                "order by I.NUM"),
            QStringLiteral(
                "select R.ID, I.NUM, R.DEPART_NAME, R.VAL, R.ORD from REMS_DEPART R left join ITEMS I on "
                "I.ID = R.OUR_ITEMS_ID order by R.ID"),
            QStringLiteral(
                "select I.NUM, I.PROD_NAME, I.DESCR, I.CID from ITEMS I join OUR_ITEMS OI on OI.ID = I.ID "
                "order by I.NUM"),
            QStringLiteral("select count(*) from OUR_ITEMS"),
        };
        for (const QString& sql : statements) {
            const auto expected = rows(a, sql);
            // Each query must return rows in the demo catalogue, so two empty results cannot pass
            // as a match.
            QVERIFY2(expected.size() > 0, qPrintable(sql));
            const auto actual = rows(b, sql);
            QCOMPARE(actual.size(), expected.size());
            // Rows are compared one by one, so a failure names the query and the row.
            for (int i = 0; i < expected.size(); ++i)
                QVERIFY2(actual[i] == expected[i], qPrintable(sql + QStringLiteral(" row %1").arg(i)));
        }
        QCOMPARE(b.scalar(QStringLiteral("select count(*) from OUR_ITEMS where REAL_PRICE < PRICE")).toInt(),
                 a.scalar(QStringLiteral("select count(*) from OUR_ITEMS where REAL_PRICE < PRICE")).toInt());

        // Without detailed remains the branch file writes no rows and leaves OST_DEP at 0.
        r = run(applied.path(), {QStringLiteral("sql"), QStringLiteral("delete from UPDFILES")});
        QCOMPARE(r.code, 0);
        r = run(applied.path(), {QStringLiteral("apply"), QStringLiteral("--folder"), server,
                                 QStringLiteral("--no-detailed-remains")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("Подробные остатки: нет\n")));
        // With --no-detailed-remains, the branch file writes no REMS_DEPART rows, and OST_DEP
        // stays '0' for every item.
        QCOMPARE(b.scalar(QStringLiteral("select count(*) from REMS_DEPART")).toInt(), 0);
        QCOMPARE(b.scalar(QStringLiteral("select count(*) from OUR_ITEMS where OST_DEP <> '0'")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TstUpdateCli)
#include "tst_updatecli.moc"
