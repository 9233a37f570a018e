/*
 * Runs the built GUI executable as a child process, with the path from the VELOTRIX_GUI macro, on
 * temporary homes. It checks exit codes, stderr and the files left behind. run() clears
 * VELOTRIX_HOME and forces the offscreen platform, so only --home picks the folder and no display
 * is needed. Most tests ask for a screenshot: its presence marks a start that reached the main
 * window, and its absence marks one that ended early. The test process itself needs no GUI.
 */
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtTest>

// Runs the real velotrix executable, unattended, on temporary homes.
class TstStartup : public QObject {
    Q_OBJECT

    struct Result {
        // -1 is kept on timeout or crash, so it never matches the expected codes 0, 1 or 2.
        int code = -1;
        QString err;
    };

    Result run(const QStringList& args) {
        QProcess p;
        p.setProgram(QStringLiteral(VELOTRIX_GUI));
        p.setArguments(args);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VELOTRIX_HOME"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start();
        // After 60 s the child is killed and reaped, and the default Result goes back with code -1
        // and empty stderr.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Returns an empty array when the file cannot be opened, which is indistinguishable from an
    // empty file.
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void screenshotShowsTheStartedMainWindow() {
        TestHome home;
        home.createCatalogue();
        {
            db::Connection conn;
            conn.open(home.dbPath());
            CatalogueBuilder(conn)
                .item(10, QStringLiteral("KV-1"), QStringLiteral("Алтера"))
                .price(10, 100, 90);
        }
        const QString shot = home.filePath(QStringLiteral("shot.png"));
        const Result r = run({QStringLiteral("--home"), home.path(), QStringLiteral("--screenshot"), shot});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QImage image(shot);
        QVERIFY(!image.isNull());
        // For an 800x600 shot, the samples are the centre (400,300), the menu bar row (400,2) and
        // the tab bar row (400,597).
        QVERIFY(image.width() > 200 && image.height() > 200);
        // The menu bar at the top and the tab bar at the bottom differ from the MDI area between them.
        const QRgb area = image.pixel(image.width() / 2, image.height() / 2);
        QVERIFY(image.pixel(image.width() / 2, 2) != area);
        QVERIFY(image.pixel(image.width() / 2, image.height() - 3) != area);
    }

    void unusableDatabaseEndsStartWithAMessage_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("connectionFails");
        QTest::addColumn<QString>("cause"); // the Russian account of the cause
        // A null QByteArray means no file is written; the empty row writes a zero-length file.
        // Only the first two rows fail at connection, while the empty file opens but has no
        // tables.
        QTest::newRow("missing") << QByteArray() << true << "velotrix-cli --home";
        QTest::newRow("not a database")
            << QByteArray(4096, 'x') << true << "Файл не является базой данных.\nfile is not a database";
        QTest::newRow("empty file without tables")
            << QByteArray("") << false << "Файл не является базой данных этой программы";
    }
    void unusableDatabaseEndsStartWithAMessage() {
        QFETCH(QByteArray, content);
        QFETCH(bool, connectionFails);
        QFETCH(QString, cause);
        TestHome home;
        // isNull, not isEmpty, separates the missing row from the empty-file row, since
        // QByteArray("") is non-null.
        if (!content.isNull()) {
            QFile f(home.dbPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QString shot = home.filePath(QStringLiteral("shot.png"));
        const Result r = run({QStringLiteral("--home"), home.path(), QStringLiteral("--screenshot"), shot});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.contains(QStringLiteral("Ошибка подключения БД!")), connectionFails);
        QVERIFY2(r.err.contains(QStringLiteral("Не удалось открыть базу данных")), qPrintable(r.err));
        QVERIFY2(r.err.contains(cause), qPrintable(r.err));
        QVERIFY(!QFile::exists(shot));
        // Only the 4096-byte row is compared byte for byte; the missing and empty rows skip this
        // check.
        if (!content.isEmpty())
            QCOMPARE(readAll(home.dbPath()), content); // left as it was
    }

    // A delivered DB/DataBase.mdb without DataBase.db is converted before the main window; a damaged one is
    // reported, the start ends as without a database, and the file stays for the next start.
    void deliveredDatabaseIsConvertedAtStart_data() {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("delivered tables") << false;
        QTest::newRow("damaged file") << true;
    }
    void deliveredDatabaseIsConvertedAtStart() {
        QFETCH(bool, damaged);
        TestHome home;
        const QString mdb = home.filePath(QStringLiteral("DB/DataBase.mdb"));
        if (damaged) {
            QFile f(mdb);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A 21-byte header plus 12267 filler bytes makes 12288 bytes, which the converter must
            // reject as damaged.
            f.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00\x01", 21) +
                    QByteArray(3 * 4096 - 21, '\x33'));
        } else {
            db::Connection conn;
            conn.open(mdb, true);
            // Two tables with one matching row of item 10. The delete journal mode leaves the data
            // in the file itself, with no separate log file beside it.
            conn.execScript(QStringLiteral("create table ITEMS (ID integer, NUM text, PROD_NAME text);"
                                           "insert into ITEMS values (10, 'KV-1', 'Алтера');"
                                           "create table OUR_ITEMS (ID integer, PRICE real, REAL_PRICE real);"
                                           "insert into OUR_ITEMS values (10, 100, 90);"
                                           "pragma journal_mode=delete;"));
        }
        const QByteArray before = readAll(mdb);
        const QString shot = home.filePath(QStringLiteral("shot.png"));
        const Result r = run({QStringLiteral("--home"), home.path(), QStringLiteral("--screenshot"), shot});
        // In both cases the delivered file stays exactly as it was.
        QCOMPARE(readAll(mdb), before);
        if (damaged) {
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(QStringLiteral("Не удалось преобразовать базу данных")),
                     qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral("не является базой данных Access или повреждён")),
                     qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral("Не удалось открыть базу данных")), qPrintable(r.err));
            // The advice fits the home: the delivered file, not an empty catalogue.
            QVERIFY2(r.err.contains(QStringLiteral("не преобразована")), qPrintable(r.err));
            QVERIFY2(!r.err.contains(QStringLiteral(" init")), qPrintable(r.err));
            // A failed conversion creates no DataBase.db.
            QVERIFY(!QFile::exists(home.dbPath()));
            QVERIFY(!QFile::exists(shot));
        } else {
            QVERIFY2(r.code == 0, qPrintable(r.err));
            QVERIFY(QFile::exists(shot));
            db::Connection conn;
            conn.open(home.dbPath());
            QCOMPARE(conn.scalar(QStringLiteral("select NUM from ITEMS where ID = 10")).toString(),
                     QStringLiteral("KV-1"));
        }
    }

    // Read before the application object exists: no display is needed and nothing goes to stderr.
    void helpAndVersionWithoutDisplay_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("text");
        QTest::newRow("--help") << "--help"
                                << "Использование: velotrix [";
        QTest::newRow("-h") << "-h"
                            << "Использование: velotrix [";
        QTest::newRow("--version") << "--version"
                                   << "velotrix 4.2\n";
    }
    void helpAndVersionWithoutDisplay() {
        QFETCH(QString, option);
        QFETCH(QString, text);
        QProcess p;
        p.setProgram(QStringLiteral(VELOTRIX_GUI));
        p.setArguments({option});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removing the platform and display variables makes any attempt to open a display fail, so
        // exit code 0 shows the options are handled first.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        p.setProcessEnvironment(env);
        p.start();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(out.startsWith(text), qPrintable(out));
        // Help and version write only to stdout.
        QCOMPARE(p.readAllStandardError(), QByteArray());
    }

    // Qt's own options go to QApplication, in every spelling Qt accepts.
    void qtOptionsAreLeftToQt_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("-style fusion") << QStringList{"-style", "fusion"};
        QTest::newRow("--style=fusion") << QStringList{"--style=fusion"};
        QTest::newRow("-stylesheet file -reverse") << QStringList{"-stylesheet", "none.qss", "-reverse"};
    }
    void qtOptionsAreLeftToQt() {
        QFETCH(QStringList, options);
        TestHome home;
        home.createCatalogue();
        // --quit-when-started ends the run once the main window is up, so code 0 shows the Qt
        // options were accepted, not rejected as unknown.
        const Result r =
            run(QStringList{QStringLiteral("--home"), home.path(), QStringLiteral("--quit-when-started")} +
                options);
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }

    void badArgumentsShowUsage() {
        const Result r = run({QStringLiteral("--frobnicate")});
        // An unknown option gives exit code 2 with the usage text on stderr.
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("Использование: velotrix")));
    }
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
