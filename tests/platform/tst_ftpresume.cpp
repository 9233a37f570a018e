#include "platform/ftp/FtpResume.h"
#include "platform/ftp/FtpSession.h"
#include "support/FtpServerProcess.h"
#include "support/FtpTestFiles.h"
#include "support/VsftpdProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/file.h>

using ftp::FtpSession;

namespace {

const QString kUser = QStringLiteral("Velotrix");
const QString kPassword = QStringLiteral("q7Hn3wZa");
const QString kName = QStringLiteral("GoodsBase.pdb");
constexpr qint64 kSize = 1536 * 1024;
constexpr qint64 kCut = 400000;

// Either server of the tests on one served folder: pyftpdlib started with the given options, or vsftpd
// limited to a rate at which a cut lands mid-transfer.
struct Server {
    std::unique_ptr<FtpServerProcess> pyftpdlib;
    std::unique_ptr<VsftpdProcess> vsftpd;

    bool running() const { return pyftpdlib ? pyftpdlib->isRunning() : vsftpd && vsftpd->isRunning(); }
    QString errorText() const { return pyftpdlib ? pyftpdlib->errorText() : vsftpd->errorText(); }
    ftp::Endpoint endpoint() const {
        if (pyftpdlib)
            return pyftpdlib->endpoint(5000);
        ftp::Endpoint ep;
        ep.host = QStringLiteral("127.0.0.1");
        ep.port = vsftpd->port();
        ep.user = QString::fromLatin1(VsftpdProcess::kUser);
        ep.password = QStringLiteral("test");
        ep.timeoutMs = 5000;
        return ep;
    }
};

// The listing's stamp of the served file, as an update run takes it.
ftp::RemoteStamp listedStamp(FtpSession& session) {
    for (const ftp::ListEntry& e : session.list(kName))
        return {e.size, e.modified};
    return {};
}

} // namespace

class TstFtpResume : public QObject {
    Q_OBJECT

    QTemporaryDir m_served;
    QTemporaryDir m_local;
    QString served() const { return m_served.filePath(kName); }
    QString local() const { return m_local.filePath(kName); }

    Server pyftpdlib(const QStringList& options) {
        Server s;
        s.pyftpdlib = std::make_unique<FtpServerProcess>(m_served.path(), kUser, kPassword, options);
        return s;
    }

    // A first download that the server cuts after about kCut bytes: the old local copy stays, the bytes
    // that arrived are kept for a resume. Returns the bytes held.
    qint64 cutDownload(bool onVsftpd, const QStringList& pyOptions) {
        Server server;
        if (onVsftpd)
            server.vsftpd = std::make_unique<VsftpdProcess>(m_served.path(), QString(), 512 * 1024);
        else
            server =
                pyftpdlib(pyOptions + QStringList{QStringLiteral("--drop-after"), QString::number(kCut)});
        if (!server.running())
            qFatal("%s", qPrintable(server.errorText()));
        FtpSession session(server.endpoint());
        bool killed = false;
        if (onVsftpd) {
            session.setProgressCallback([&](qint64 done, qint64) {
                if (!killed && done >= kCut)
                    killed = server.vsftpd->killSessions() > 0;
            });
        }
        session.connectToServer();
        const ftp::RemoteStamp stamp = listedStamp(session);
        const QString error = ftpErrorOf([&] { session.getResuming(kName, local(), stamp); });
        if (error == QLatin1String("<no error>"))
            qFatal("the download was not cut");
        if (onVsftpd && !killed)
            qFatal("no vsftpd session was killed");
        return ftp::resumableBytes(local(), stamp);
    }

private Q_SLOTS:
    void init() {
        QVERIFY(writeTestFile(served(), testPattern(kSize, 1),
                              QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC)));
        QVERIFY(writeTestFile(local(), "the old copy", QDateTime(QDate(2024, 2, 1), QTime(10, 0), Qt::UTC)));
    }
    void cleanup() { ftp::dropPart(local()); }

    // Cut by the server, then fetched again: REST with the bytes held, only the rest moves, and the file
    // is byte-equal to the server's.
    void cutAndResumed_data() {
        QTest::addColumn<bool>("onVsftpd");
        QTest::newRow("pyftpdlib") << false;
        QTest::newRow("vsftpd") << true;
    }
    void cutAndResumed() {
        QFETCH(bool, onVsftpd);
        const qint64 held = cutDownload(onVsftpd, {});
        QVERIFY2(held > 0 && held < kSize, qPrintable(QString::number(held)));
        QCOMPARE(readTestFile(local()), QByteArray("the old copy"));

        Server server;
        if (onVsftpd)
            server.vsftpd = std::make_unique<VsftpdProcess>(m_served.path());
        else
            server = pyftpdlib({});
        QVERIFY2(server.running(), qPrintable(server.errorText()));
        FtpSession session(server.endpoint());
        qint64 firstProgress = -1;
        session.setProgressCallback([&](qint64 done, qint64) {
            if (firstProgress < 0)
                firstProgress = done;
        });
        session.connectToServer();
        QCOMPARE(session.getResuming(kName, local(), listedStamp(session)), held);
        QVERIFY(firstProgress > held);
        QVERIFY(readTestFile(local()) == readTestFile(served()));
        QVERIFY(!QFile::exists(ftp::partPath(local())));
        QVERIFY(!QFile::exists(ftp::partStampPath(local())));
    }

    // A server that does not take REST sends the whole file again.
    void restRefusedStartsOver() {
        const QStringList noRest{QStringLiteral("--no-rest")};
        QVERIFY(cutDownload(false, noRest) > 0);
        Server server = pyftpdlib(noRest);
        QVERIFY2(server.running(), qPrintable(server.errorText()));
        FtpSession session(server.endpoint());
        session.connectToServer();
        QCOMPARE(session.getResuming(kName, local(), listedStamp(session)), 0);
        QVERIFY(readTestFile(local()) == readTestFile(served()));
    }

    // A file changed on the server since the cut (another size and time): the bytes held are dropped.
    void changedFileStartsOver() {
        QVERIFY(cutDownload(false, {}) > 0);
        QVERIFY(writeTestFile(served(), testPattern(kSize - 1000, 2),
                              QDateTime(QDate(2024, 3, 2), QTime(10, 0), Qt::UTC)));
        Server server = pyftpdlib({});
        QVERIFY2(server.running(), qPrintable(server.errorText()));
        FtpSession session(server.endpoint());
        session.connectToServer();
        const ftp::RemoteStamp stamp = listedStamp(session);
        QCOMPARE(ftp::resumableBytes(local(), stamp), 0);
        QCOMPARE(session.getResuming(kName, local(), stamp), 0);
        QVERIFY(readTestFile(local()) == testPattern(kSize - 1000, 2));
    }

    // Only one writer at a time: a part locked by another download is left alone.
    void secondWriterRefused() {
        const qint64 held = cutDownload(false, {});
        QFile other(ftp::partPath(local()));
        QVERIFY(other.open(QIODevice::ReadWrite));
        QCOMPARE(::flock(other.handle(), LOCK_EX | LOCK_NB), 0);
        Server server = pyftpdlib({});
        QVERIFY2(server.running(), qPrintable(server.errorText()));
        FtpSession session(server.endpoint());
        session.connectToServer();
        const ftp::RemoteStamp stamp = listedStamp(session);
        QCOMPARE(ftpErrorOf([&] { session.getResuming(kName, local(), stamp); }),
                 QStringLiteral("Файл %1 уже загружается другой программой").arg(local()));
        QCOMPARE(ftp::resumableBytes(local(), stamp), held);
        QCOMPARE(readTestFile(local()), QByteArray("the old copy"));
    }
};

QTEST_GUILESS_MAIN(TstFtpResume)
#include "tst_ftpresume.moc"
