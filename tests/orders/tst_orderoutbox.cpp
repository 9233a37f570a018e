// The order send and the outbox through velotrix-cli against real servers on the loopback interface:
// vsftpd for concurrent senders, pyftpdlib for the rest.
#include "support/CatalogueBuilder.h"
#include "support/CliRunner.h"
#include "support/FtpServerProcess.h"
#include "support/TestHome.h"
#include "support/TlsCertificate.h"
#include "support/VsftpdProcess.h"

#include "catalogue/AppConfig.h"
#include "orders/OrderFile.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QtTest>

#include <memory>
#include <utime.h>

namespace {

const QString kStem = QStringLiteral("ВАЗ1_01");
constexpr int kItems = 30;

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

quint16 deadPort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : quint16(1);
}

} // namespace

class TestOrderOutbox : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<QTemporaryDir> m_served;
    std::unique_ptr<FtpServerProcess> m_server;

    QString served(const QString& name) const { return QDir(m_served->path()).filePath(name); }

    void pointAt(quint16 port, const QString& user = QStringLiteral("Velotrix"), int timeoutMs = 5000) {
        QSettings ini(appConfigPath(m_home->path()), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Ftp/Host"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Ftp/Port"), port);
        ini.setValue(QStringLiteral("Ftp/User"), user);
        ini.setValue(QStringLiteral("Ftp/Password"), QStringLiteral("q7Hn3wZa"));
        ini.setValue(QStringLiteral("Ftp/TimeoutMs"), timeoutMs);
    }
    void startServer(const QStringList& options = {}) {
        m_server = std::make_unique<FtpServerProcess>(m_served->path(), QStringLiteral("Velotrix"),
                                                      QStringLiteral("q7Hn3wZa"),
                                                      QStringList{QStringLiteral("--write")} + options);
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        pointAt(m_server->port());
    }
    // A bulk-entry file of all items, the quantities shifted by `round`.
    QString orderText(int round) const {
        const QString path = m_home->filePath(QStringLiteral("order_%1.txt").arg(round));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        for (int id = 1; id <= kItems; ++id)
            f.write(QStringLiteral("ДТ-%1;%2\n").arg(id).arg(round + id).toUtf8());
        return path;
    }
    CliResult cli(const QStringList& args) const { return runCli(m_home->path(), args); }

    // Every stored order with its status; sent ones must be on the server with exactly their bytes.
    struct Journal {
        QMap<int, int> status;
        QString problem;
    };
    Journal checkJournal() const {
        Journal journal;
        db::Connection conn;
        conn.open(m_home->dbPath());
        if (conn.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok"))
            journal.problem = QStringLiteral("integrity_check failed");
        db::Query q(conn, QStringLiteral("select ID, STATUS from ZAKAZ order by ID"));
        q.open();
        for (; !q.eof(); q.next()) {
            const int key = q.field(0).asInt();
            journal.status[key] = q.field(1).asInt();
            db::Query lines(conn,
                            QStringLiteral("select NUM, QTY from TOV where ID_ZAKAZA = :K order by ID"));
            lines.setParam(QStringLiteral("K"), key);
            lines.open();
            std::vector<OrderLine> stored;
            for (; !lines.eof(); lines.next())
                stored.push_back({0, lines.field(0).asString(), {}, lines.field(1).asInt(), {}});
            if (stored.size() != kItems)
                journal.problem = QStringLiteral("order %1 has %2 lines").arg(key).arg(stored.size());
            const QByteArray onServer = fileBytes(served(orderFileName(kStem, key)));
            const QByteArray expected =
                orderFileBytes(QStringLiteral("ВАЗ1"), QStringLiteral("01"), key, stored);
            if (journal.status[key] == 1 && onServer != expected)
                journal.problem = QStringLiteral("sent order %1 differs from its server file").arg(key);
        }
        return journal;
    }
    // Order files on the server whose key has no stored order.
    QStringList strayServerFiles(const Journal& journal) const {
        QStringList stray;
        for (const QString& name : QDir(m_served->path()).entryList({QStringLiteral("*.prd")}, QDir::Files)) {
            const int key = name.mid(kStem.size() + 1).chopped(4).toInt();
            if (!journal.status.contains(key))
                stray << name;
        }
        return stray;
    }

private Q_SLOTS:
    void init() {
        m_served = std::make_unique<QTemporaryDir>();
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        db::Connection conn;
        conn.open(m_home->dbPath());
        CatalogueBuilder builder(conn);
        builder.params({{QStringLiteral("POK_ART"), QStringLiteral("ВАЗ1")},
                        {QStringLiteral("POK_V"), QStringLiteral("01")}});
        for (int id = 1; id <= kItems; ++id)
            builder.item(id, QStringLiteral("ДТ-%1").arg(id), QStringLiteral("ОМЕГА"))
                .price(id, 10 + id, 9 + id);
    }
    // velotrix-cli over TLS: a self-signed certificate is refused naming its fingerprint until
    // [Ftp] Fingerprint holds it; the mark kept then makes the host answering in plain refused, the order
    // staying in the queue.
    void cliHonoursTlsSettings() {
        QTemporaryDir keys;
        const TlsCertificate certificate = TlsCertificate::make(keys.path(), QStringLiteral("server"));
        QVERIFY2(certificate.isValid(), qPrintable(certificate.error));
        startServer({QStringLiteral("--tls"), certificate.pemPath, QStringLiteral("--tls-required")});
        QCOMPARE(cli({QStringLiteral("order"), orderText(0), QStringLiteral("--queue")}).code, 0);
        const CliResult unknown = cli({QStringLiteral("send-queued")});
        QCOMPARE(unknown.code, 1);
        QVERIFY2(unknown.err.contains(certificate.fingerprint), qPrintable(unknown.err));
        QCOMPARE(checkJournal().status.value(1), 3);
        {
            QSettings ini(appConfigPath(m_home->path()), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Ftp/Fingerprint"),
                         QString(certificate.fingerprint).remove(':').toLower());
        }
        const CliResult sent = cli({QStringLiteral("send-queued")});
        QVERIFY2(sent.code == 0, qPrintable(sent.err));
        Journal journal = checkJournal();
        QVERIFY2(journal.problem.isEmpty(), qPrintable(journal.problem));
        QCOMPARE(journal.status.value(1), 1);
        QCOMPARE(QSettings(appConfigPath(m_home->path()), QSettings::IniFormat)
                     .value(QStringLiteral("Ftp/TlsSpoken"))
                     .toStringList(),
                 QStringList{QStringLiteral("127.0.0.1")});

        // The mark names the host: the distributor answering in plain on another port is refused too.
        m_server.reset();
        startServer();
        QCOMPARE(cli({QStringLiteral("order"), orderText(1), QStringLiteral("--queue")}).code, 0);
        const CliResult downgraded = cli({QStringLiteral("send-queued")});
        QCOMPARE(downgraded.code, 1);
        QVERIFY2(downgraded.err.contains(QStringLiteral("раньше работал по защищённому соединению")),
                 qPrintable(downgraded.err));
        journal = checkJournal();
        QCOMPARE(journal.status.value(2), 3);
        QVERIFY(!QFileInfo::exists(served(orderFileName(kStem, 2))));
    }
    void cleanup() {
        m_server.reset();
        m_served.reset();
        m_home.reset();
    }

    // Eight senders at once on one home against vsftpd: eight keys, eight files, each its order's bytes.
    void concurrentSendersGetTheirOwnKeys() {
        VsftpdProcess vsftpd(m_served->path());
        QVERIFY2(vsftpd.isRunning(), qPrintable(vsftpd.errorText()));
        pointAt(vsftpd.port(), QString::fromLatin1(VsftpdProcess::kUser), 20000);
        constexpr int kSenders = 8;
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < kSenders; ++i) {
            auto run = std::make_unique<QProcess>();
            run->start(cliProgram(),
                       {QStringLiteral("--home"), m_home->path(), QStringLiteral("order"), orderText(i)});
            runs.push_back(std::move(run));
        }
        for (auto& run : runs) {
            QVERIFY(run->waitForFinished(60000));
            QVERIFY2(run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0,
                     run->readAllStandardError().constData());
        }
        const Journal journal = checkJournal();
        QVERIFY2(journal.problem.isEmpty(), qPrintable(journal.problem));
        QCOMPARE(journal.status.keys(), QList<int>({1, 2, 3, 4, 5, 6, 7, 8}));
        QCOMPARE(journal.status.values(), QList<int>(kSenders, 1));
        QCOMPARE(QDir(m_served->path()).entryList(QDir::Files).size(), kSenders);
        // Each sender's own quantities went up: no two orders carry the same lines.
        QSet<QByteArray> bodies;
        for (int key = 1; key <= kSenders; ++key)
            bodies.insert(fileBytes(served(orderFileName(kStem, key))).mid(20));
        QCOMPARE(bodies.size(), kSenders);
    }

    // A name on the server that holds another file is never overwritten: the order takes the next key.
    void takenServerNameMovesTheOrderOn() {
        startServer();
        QFile foreign(served(orderFileName(kStem, 1)));
        QVERIFY(foreign.open(QIODevice::WriteOnly));
        foreign.write("someone else's order\r\n");
        foreign.close();
        const CliResult result = cli({QStringLiteral("order"), orderText(0)});
        QVERIFY2(result.code == 0, qPrintable(result.err));
        QCOMPARE(result.out.trimmed(), QStringLiteral("Заказ отправлен, номер: 2"));
        QCOMPARE(fileBytes(served(orderFileName(kStem, 1))), QByteArray("someone else's order\r\n"));
        const Journal journal = checkJournal();
        QVERIFY2(journal.problem.isEmpty(), qPrintable(journal.problem));
        QCOMPARE(journal.status, (QMap<int, int>{{2, 1}}));
        QCOMPARE(QDir(m_served->path()).entryList(QDir::Files).size(), 2);
    }

    // The upload goes under a temporary name and is renamed; without renaming the file goes up as is.
    void uploadEndsUnderTheOrderName_data() {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("rename") << QStringList{};
        QTest::newRow("no rename") << QStringList{QStringLiteral("--no-rename")};
    }
    void uploadEndsUnderTheOrderName() {
        QFETCH(QStringList, options);
        startServer(options);
        const CliResult result = cli({QStringLiteral("order"), orderText(0)});
        QVERIFY2(result.code == 0, qPrintable(result.err));
        const Journal journal = checkJournal();
        QVERIFY2(journal.problem.isEmpty(), qPrintable(journal.problem));
        QCOMPARE(journal.status, (QMap<int, int>{{1, 1}}));
        QCOMPARE(QDir(m_served->path()).entryList(QDir::Files), QStringList{orderFileName(kStem, 1)});
        QCOMPARE(fileBytes(served(orderFileName(kStem, 1))),
                 fileBytes(m_home->filePath(QStringLiteral("FTPUpdate/") + orderFileName(kStem, 1))));
    }

    // Server away: `order` keeps its rule (nothing stored), `order --queue` stores into the outbox;
    // the server back, `send-queued` sends it once, and a second run sends nothing.
    void outboxIsSentOnceWhenTheServerIsBack() {
        pointAt(deadPort(), QStringLiteral("Velotrix"), 1500);
        const CliResult failed = cli({QStringLiteral("order"), orderText(0)});
        QCOMPARE(failed.code, 1);
        QVERIFY2(failed.err.startsWith(QStringLiteral("Заказ не отправлен: ")), qPrintable(failed.err));
        QVERIFY(checkJournal().status.isEmpty());

        const CliResult queued = cli({QStringLiteral("order"), orderText(0), QStringLiteral("--queue")});
        QCOMPARE(queued.code, 0);
        QCOMPARE(queued.out.trimmed(), QStringLiteral("Заказ поставлен в очередь на отправку, номер: 1"));
        const CliResult listed = cli({QStringLiteral("orders"), QStringLiteral("--tsv")});
        QVERIFY2(listed.out.contains(QStringLiteral("\tВ очереди\t")), qPrintable(listed.out));
        const CliResult away = cli({QStringLiteral("send-queued")});
        QCOMPARE(away.code, 1);
        QCOMPARE(checkJournal().status, (QMap<int, int>{{1, 3}}));

        startServer();
        const CliResult sent = cli({QStringLiteral("send-queued")});
        QVERIFY2(sent.code == 0, qPrintable(sent.err));
        QVERIFY2(sent.out.contains(QStringLiteral("Заказ отправлен, номер: 1")), qPrintable(sent.out));
        Journal journal = checkJournal();
        QVERIFY2(journal.problem.isEmpty(), qPrintable(journal.problem));
        QCOMPARE(journal.status, (QMap<int, int>{{1, 1}}));
        const QString file = served(orderFileName(kStem, 1));
        const QDateTime uploaded = QFileInfo(file).lastModified();

        const CliResult again = cli({QStringLiteral("send-queued")});
        QCOMPARE(again.code, 0);
        QCOMPARE(again.out.trimmed(), QStringLiteral("Отправлено заказов из очереди: 0"));
        QCOMPARE(QFileInfo(file).lastModified(), uploaded);
        QCOMPARE(QDir(m_served->path()).entryList(QDir::Files).size(), 1);
    }

    // A queued order whose file reached the server before the program died is only marked sent.
    void queuedOrderAlreadyOnTheServerIsOnlyMarked() {
        const CliResult queued = cli({QStringLiteral("order"), orderText(0), QStringLiteral("--queue")});
        QCOMPARE(queued.code, 0);
        startServer();
        const QString name = orderFileName(kStem, 1);
        QVERIFY(QFile::copy(m_home->filePath(QStringLiteral("FTPUpdate/") + name), served(name)));
        const utimbuf old{1000000000, 1000000000};
        QCOMPARE(::utime(QFile::encodeName(served(name)).constData(), &old), 0);
        const CliResult sent = cli({QStringLiteral("send-queued")});
        QVERIFY2(sent.code == 0, qPrintable(sent.err));
        QCOMPARE(QFileInfo(served(name)).lastModified().toSecsSinceEpoch(), qint64(1000000000));
        const Journal journal = checkJournal();
        QVERIFY2(journal.problem.isEmpty(), qPrintable(journal.problem));
        QCOMPARE(journal.status, (QMap<int, int>{{1, 1}}));
    }

    // kill -9 of senders at random moments while a throttled server takes their files, then the outbox
    // sent: every order is sent once with its file or still queued, no file on the server lacks its
    // order, and none was overwritten.
    void killedSendersLoseAndDoubleNothing() {
        // The order file (about 350 bytes) reaches the server at once, but the reply to its upload comes
        // only after the throttle's pause, about two seconds: the kills fall before, in and after the upload.
        startServer({QStringLiteral("--rate"), QStringLiteral("200")});
        pointAt(m_server->port(), QStringLiteral("Velotrix"), 20000);
        QElapsedTimer timer;
        timer.start();
        const CliResult first = cli({QStringLiteral("order"), orderText(0)});
        QVERIFY2(first.code == 0, qPrintable(first.err));
        const int runMs = int(std::max<qint64>(timer.elapsed(), 50));
        QRandomGenerator random(20261213);
        QMap<QString, QByteArray> seen; // every server file as first seen
        int kills = 0;
        for (int round = 1; kills < 32 && round < 200; ++round) {
            QProcess run;
            run.start(cliProgram(),
                      {QStringLiteral("--home"), m_home->path(), QStringLiteral("order"), orderText(round)});
            QVERIFY(run.waitForStarted());
            // Every other kill waits for the order's reservation first, so that some fall inside the send
            // however long the program takes to start on a busy machine.
            if (round % 2 == 0) {
                db::Connection watch;
                watch.open(m_home->dbPath());
                const int stored = watch.scalar(QStringLiteral("select count(*) from ZAKAZ")).toInt();
                while (run.state() == QProcess::Running &&
                       watch.scalar(QStringLiteral("select count(*) from ZAKAZ")).toInt() == stored)
                    run.waitForFinished(5);
            }
            if (!run.waitForFinished(int(random.bounded(runMs)))) {
                run.kill(); // SIGKILL
                QVERIFY(run.waitForFinished());
                ++kills;
            }
            for (const QString& name :
                 QDir(m_served->path()).entryList({QStringLiteral("*.prd")}, QDir::Files)) {
                const QByteArray bytes = fileBytes(served(name));
                QVERIFY2(!seen.contains(name) || seen[name] == bytes, qPrintable(name + " overwritten"));
                seen[name] = bytes;
            }
        }
        QCOMPARE(kills, 32);
        const Journal before = checkJournal();
        QVERIFY2(before.problem.isEmpty(), qPrintable(before.problem));
        QVERIFY2(strayServerFiles(before).isEmpty(), qPrintable(strayServerFiles(before).join(' ')));
        QVERIFY(before.status.values().contains(3)); // some kill came mid-send

        startServer(); // the same folder, without the throttle
        const CliResult sent = cli({QStringLiteral("send-queued")});
        QVERIFY2(sent.code == 0, qPrintable(sent.err));
        const Journal after = checkJournal();
        QVERIFY2(after.problem.isEmpty(), qPrintable(after.problem));
        QVERIFY(!after.status.values().contains(3));
        QVERIFY2(strayServerFiles(after).isEmpty(), qPrintable(strayServerFiles(after).join(' ')));
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            QVERIFY2(fileBytes(served(it.key())) == it.value(), qPrintable(it.key() + " overwritten"));
        QCOMPARE(QDir(m_served->path()).entryList({QStringLiteral("*.prd")}, QDir::Files).size(),
                 after.status.size());
    }
};

QTEST_GUILESS_MAIN(TestOrderOutbox)
#include "tst_orderoutbox.moc"
