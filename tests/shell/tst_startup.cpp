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
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }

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
        if (!content.isEmpty())
            QCOMPARE(readAll(home.dbPath()), content); // left as it was
    }

    void badArgumentsShowUsage() {
        const Result r = run({QStringLiteral("--frobnicate")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("Использование: velotrix")));
    }
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
