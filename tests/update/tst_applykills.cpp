/*
 * Kills update passes of the CLI at random moments and checks that the catalogue survives. It
 * first runs two uninterrupted reference passes, a first load and a reload after the goods file
 * changes, and records every table of the result. Then it runs ten rounds that alternate between
 * the two scenarios. Each round starts the pass as a child process, kills it after a seeded random
 * delay shorter than the reference time, and checks SQLite integrity. It then runs the pass again
 * and compares every table with the reference.
 */
#include "support/CliRunner.h"
#include "support/TestHome.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// Every table of the file, each as its rows in a stable order.
QMap<QString, QStringList> tableContents(const QString& dbPath) {
    // Tables come from sqlite_master, ordered by name and without SQLite's internal ones, so two
    // files compare table by table.
    db::Connection conn;
    conn.open(dbPath);
    QStringList tables;
    {
        db::Query q(conn,
                    QStringLiteral("select name from sqlite_master where type='table' and name not like "
                                   "'sqlite_%' order by name"));
        q.open();
        for (; !q.eof(); q.next())
            tables << q.field(0).asString();
    }
    QMap<QString, QStringList> contents;
    for (const QString& table : tables) {
        // Names come from the file's own catalogue.
        db::Query q(conn, QStringLiteral("select * from \"%1\"").arg(table));
        q.open();
        QStringList rows;
        for (; !q.eof(); q.next()) {
            QStringList row;
            for (int i = 0; i < q.fieldCount(); ++i)
                row << (q.field(i).isNull() ? QStringLiteral("\\N") : q.field(i).asString());
            rows << row.join(QLatin1Char('\t'));
        }
        // Sorting the rows removes any dependence on physical row order, which can differ after an
        // interrupted and resumed pass.
        rows.sort();
        contents.insert(table, rows);
    }
    return contents;
}

QString integrity(const QString& dbPath) {
    db::Connection conn;
    conn.open(dbPath);
    return conn.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
}

} // namespace

// The update pass killed at random moments: each time the catalogue opens whole, and the next pass
// brings it to the state of a pass that was never interrupted.
class TstApplyKills : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The demo home at scale 20000 supplies both the server folder of update files and a catalogue
    // large enough that a pass takes long enough to be interrupted.
    void killedPassesEndWhereAnUninterruptedOneDoes() {
        TestHome demo, start;
        CliResult r = runCli(demo.path(), {QStringLiteral("init"), QStringLiteral("--demo"),
                                           QStringLiteral("--scale"), QStringLiteral("20000")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString server = demo.filePath(QStringLiteral("demo-server"));
        QCOMPARE(runCli(start.path(), {QStringLiteral("init")}).code, 0);
        {
            // Copies POK_ART, POK_V and BRANCH from the demo's first PARAMETR row into start's row
            // ID=1; the copies for later homes all come from start and so carry these values.
            db::Connection from;
            from.open(demo.dbPath());
            db::Query p(from, QStringLiteral("select POK_ART, POK_V, BRANCH from PARAMETR"));
            p.open();
            db::Connection to;
            to.open(start.dbPath());
            to.execute(QStringLiteral("update PARAMETR set POK_ART=:A, POK_V=:V, BRANCH=:B where ID=1"),
                       {{QStringLiteral("A"), p.field(0).value()},
                        {QStringLiteral("V"), p.field(1).value()},
                        {QStringLiteral("B"), p.field(2).value()}});
        }
        const QStringList applyServer{QStringLiteral("apply"), QStringLiteral("--folder"), server};

        // The second start: every file applied and recorded, then a goods file with a new stamp, so the
        // pass reloads goods and refills the price list from files whose stamps are recorded.
        TestHome loaded, changed;
        // QFile::copy does not overwrite, and a new TestHome has a DB folder but no file yet, so
        // the copy goes through.
        QVERIFY(QFile::copy(start.dbPath(), loaded.dbPath()));
        r = runCli(loaded.path(), applyServer);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString changedFolder = changed.filePath(QStringLiteral("server/"));
        QVERIFY(QDir().mkpath(changedFolder));
        for (const QString& name : QDir(server).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(server).filePath(name), changedFolder + name));
        {
            QFile goods(changedFolder + QStringLiteral("GoodsBase.pdb"));
            QVERIFY(goods.open(QIODevice::ReadWrite));
            // Only the modification time changes, by one day, so the second scenario reloads the
            // same goods under a new stamp.
            QVERIFY(goods.setFileTime(goods.fileTime(QFileDevice::FileModificationTime).addDays(1),
                                      QFileDevice::FileModificationTime));
        }

        struct Scenario {
            QString from;
            QStringList apply;
            QMap<QString, QStringList> expected;
            qint64 passMs = 0;
        };
        // expected and passMs stay empty until the reference passes below fill them in.
        Scenario scenarios[] = {
            {start.dbPath(), applyServer, {}, 0},
            {loaded.dbPath(), {QStringLiteral("apply"), QStringLiteral("--folder"), changedFolder}, {}, 0},
        };
        for (Scenario& s : scenarios) {
            TestHome reference;
            QVERIFY(QFile::copy(s.from, reference.dbPath()));
            QElapsedTimer timer;
            timer.start();
            r = runCli(reference.path(), s.apply);
            // The floor of 50 ms keeps the bound for random.bounded() above zero even when a pass
            // is very fast.
            s.passMs = std::max<qint64>(timer.elapsed(), 50);
            QVERIFY2(r.code == 0, qPrintable(r.err));
            s.expected = tableContents(reference.dbPath());
            // More than 1000 OUR_ITEMS rows makes sure the reference pass actually loaded goods,
            // so that matching it means something.
            QVERIFY(s.expected.value(QStringLiteral("OUR_ITEMS")).size() > 1000);
        }

        // A fixed seed makes the kill moments the same on every run, so a failing round can be
        // reproduced.
        QRandomGenerator random(20240115);
        for (int round = 0; round < 10; ++round) {
            const Scenario& s = scenarios[round % 2];
            TestHome home;
            QVERIFY(QFile::copy(s.from, home.dbPath()));
            QProcess pass;
            pass.setProgram(cliProgram());
            pass.setArguments(QStringList{QStringLiteral("--home"), home.path()} + s.apply);
            pass.start();
            QVERIFY(pass.waitForStarted());
            // The delay falls in [0, passMs): with a 400 ms reference pass, anything from an
            // immediate kill to just before the expected end.
            const int killAfterMs = int(random.bounded(s.passMs));
            // When the pass ends within the delay it is not killed, and the round just checks that
            // a second pass changes nothing.
            if (!pass.waitForFinished(killAfterMs)) {
                pass.kill();
                QVERIFY(pass.waitForFinished());
            }
            const QString moment = QStringLiteral("round %1, killed after %2 ms").arg(round).arg(killAfterMs);

            // The file must be whole right after the kill, before any repair a later pass could
            // do.
            QCOMPARE(integrity(home.dbPath()), QStringLiteral("ok"));
            // The same arguments as the killed pass; the moment goes into the failure message so
            // the round can be found again.
            r = runCli(home.path(), s.apply);
            QVERIFY2(r.code == 0, qPrintable(moment + QLatin1Char('\n') + r.err));
            QCOMPARE(integrity(home.dbPath()), QStringLiteral("ok"));
            const QMap<QString, QStringList> actual = tableContents(home.dbPath());
            // Comparing the table lists first catches a missing or extra table before the
            // row-by-row check.
            QCOMPARE(actual.keys(), s.expected.keys());
            for (auto it = s.expected.cbegin(); it != s.expected.cend(); ++it)
                QVERIFY2(actual.value(it.key()) == it.value(),
                         qPrintable(moment + QStringLiteral(": ") + it.key()));
        }
    }
};

// Runs the test with a QCoreApplication only, which is enough for QProcess and the database.
QTEST_GUILESS_MAIN(TstApplyKills)
#include "tst_applykills.moc"
