// velotrix-cli order killed at random moments: an order is never stored without its file on the server,
// and never half stored.
#include "support/CatalogueBuilder.h"
#include "support/CliRunner.h"
#include "support/FtpServerProcess.h"
#include "support/TestHome.h"

#include "catalogue/AppConfig.h"
#include "orders/OrderFile.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>

// Kills the CLI's order command at random moments and then checks the database and the server
// folder after each kill.
class TestOrderKills : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void killedOrdersAreWholeOrAbsent() {
        TestHome home;
        home.createCatalogue();
        {
            db::Connection conn;
            conn.open(home.dbPath());
            CatalogueBuilder builder(conn);
            // The two parameters make the server file stem from which order file names are built.
            builder.params({{QStringLiteral("POK_ART"), QStringLiteral("ВАЗ1")},
                            {QStringLiteral("POK_V"), QStringLiteral("01")}});
            // Forty items, each with a part number built from its id, as the order file lists
            // them.
            for (int id = 1; id <= 40; ++id)
                builder.item(id, QStringLiteral("ДТ-%1").arg(id), QStringLiteral("ОМЕГА"))
                    .price(id, 10 + id, 9 + id);
        }
        QTemporaryDir served;
        FtpServerProcess server(served.path(), QStringLiteral("Velotrix"), QStringLiteral("q7Hn3wZa"),
                                {QStringLiteral("--write")});
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        {
            // Scoped so the settings are written when QSettings is destroyed, before any CLI run
            // reads them.
            QSettings ini(appConfigPath(home.path()), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Ftp/Host"), QStringLiteral("127.0.0.1"));
            ini.setValue(QStringLiteral("Ftp/Port"), server.port());
        }
        const QString orderFile = home.filePath(QStringLiteral("order.txt"));
        // Forty lines with quantities round+id, so each round's order differs from the others.
        auto writeOrder = [&](int round) {
            QFile f(orderFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int id = 1; id <= 40; ++id)
                f.write(QStringLiteral("ДТ-%1;%2\n").arg(id).arg(round + id).toUtf8());
        };
        // One uninterrupted run sends an order and measures how long a whole run takes, at least
        // 50 ms.
        writeOrder(100);
        QElapsedTimer timer;
        timer.start();
        const CliResult first = runCli(home.path(), {QStringLiteral("order"), orderFile});
        QVERIFY2(first.code == 0, qPrintable(first.err));
        // The 50 ms floor keeps bounded from getting a range too small to spread the kills.
        const qint64 runMs = std::max<qint64>(timer.elapsed(), 50);

        // A fixed seed repeats the same kill moments on every run.
        QRandomGenerator random(20261213);
        for (int round = 0; round < 20; ++round) {
            writeOrder(round);
            QProcess run;
            run.setProgram(cliProgram());
            run.setArguments({QStringLiteral("--home"), home.path(), QStringLiteral("order"), orderFile});
            run.start();
            QVERIFY(run.waitForStarted());
            // The kill moment lies between 0 and just under a whole run's length, so it can fall
            // at any stage of the send.
            const int killAfterMs = int(random.bounded(runMs));
            // A run that ends before the moment is left alone.
            if (!run.waitForFinished(killAfterMs)) {
                run.kill();
                QVERIFY(run.waitForFinished());
            }
            const QString moment = QStringLiteral("round %1, killed after %2 ms").arg(round).arg(killAfterMs);

            db::Connection conn;
            conn.open(home.dbPath());
            // The database stays readable after the kill.
            QCOMPARE(conn.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            // No line outlives its order: a half-stored order would leave lines without an order
            // row.
            QCOMPARE(
                conn.scalar(QStringLiteral(
                                "select count(*) from TOV where ID_ZAKAZA not in (select ID from ZAKAZ)"))
                    .toInt(),
                0);
            // Only sent orders (STATUS 1) must have a server file; at least the first run's order
            // is one of them.
            db::Query orders(conn, QStringLiteral("select ID from ZAKAZ where STATUS = 1"));
            orders.open();
            QVERIFY(orders.recordCount() >= 1);
            for (; !orders.eof(); orders.next()) {
                const int key = orders.field(0).asInt();
                db::Query lines(
                    conn, QStringLiteral("select NUM, QTY from TOV where ID_ZAKAZA = :K order by ID_ITEM"));
                lines.setParam(QStringLiteral("K"), key);
                lines.open();
                std::vector<OrderLine> stored;
                for (; !lines.eof(); lines.next())
                    stored.push_back({0, lines.field(0).asString(), {}, lines.field(1).asInt(), {}});
                // A sent order has all forty lines, never some of them.
                QVERIFY2(stored.size() == 40, qPrintable(moment));
                // Its file on the server is named from the stem and the key, and holds exactly the
                // bytes built from the stored lines.
                QFile onServer(QDir(served.path()).filePath(orderFileName(QStringLiteral("ВАЗ1_01"), key)));
                QVERIFY2(onServer.open(QIODevice::ReadOnly), qPrintable(moment));
                QVERIFY2(onServer.readAll() ==
                             orderFileBytes(QStringLiteral("ВАЗ1"), QStringLiteral("01"), key, stored),
                         qPrintable(moment));
            }
        }
    }
};

// No GUI is needed, since only a child process and the database are involved.
QTEST_GUILESS_MAIN(TestOrderKills)
#include "tst_orderkills.moc"
