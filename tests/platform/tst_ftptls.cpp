#include "platform/ftp/FtpSession.h"
#include "support/FtpServerProcess.h"
#include "support/FtpTestFiles.h"
#include "support/TlsCertificate.h"
#include "support/VsftpdProcess.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using ftp::FtpSession;
using ftp::TlsMode;

// QTest::addColumn<TlsMode> and QFETCH store row values as QVariant, which needs the enum
// registered as a metatype.
Q_DECLARE_METATYPE(ftp::TlsMode)

namespace {

// pyftpdlib is started with these credentials. For vsftpd, endpoint() pairs VsftpdProcess::kUser
// with kPassword. autoSpeaksTls checks that kPassword never appears in any trace line.
const QString kUser = QStringLiteral("Velotrix");
const QString kPassword = QStringLiteral("q7Hn3wZa");

// The position of the first trace line starting with prefix, -1 when none does.
qsizetype lineOf(const QStringList& trace, const QString& prefix) {
    // Returns the first match, so comparing two results orders commands by their first occurrence;
    // e.g. trace {"> AUTH TLS", "< 234 ok", "> USER x"} gives 0 for "> AUTH TLS" and 2 for ">
    // USER".
    for (qsizetype i = 0; i < trace.size(); ++i) {
        if (trace.at(i).startsWith(prefix))
            return i;
    }
    return -1;
}

// pyftpdlib ("pyftpdlib") or vsftpd ("vsftpd") on 127.0.0.1 serving root; tlsPem empty: plain only.
// vsftpd with TLS refuses plain logins and transfers; pyftpdlib does so with "--tls-required".
class AnyServer {
public:
    // Exactly one of the two pointers is set, and every accessor dispatches on m_vsftpd. options
    // reach only pyftpdlib; the vsftpd branch returns before they are read.
    AnyServer(const QString& kind, const QString& root, const QString& tlsPem,
              const QStringList& options = {}) {
        if (kind == QLatin1String("vsftpd")) {
            m_vsftpd = std::make_unique<VsftpdProcess>(root, tlsPem);
            return;
        }
        // "--write" is always added so put() can store uploads; without a PEM path, no TLS flag is
        // passed and pyftpdlib serves plain FTP only.
        QStringList all = options + QStringList{QStringLiteral("--write")};
        if (!tlsPem.isEmpty())
            all << QStringLiteral("--tls") << tlsPem;
        m_pyftpdlib = std::make_unique<FtpServerProcess>(root, kUser, kPassword, all);
    }
    bool isRunning() const { return m_vsftpd ? m_vsftpd->isRunning() : m_pyftpdlib->isRunning(); }
    QString errorText() const { return m_vsftpd ? m_vsftpd->errorText() : m_pyftpdlib->errorText(); }
    // pyftpdlib reports its own endpoint; for vsftpd the endpoint is built from the loopback host,
    // the process's port and VsftpdProcess's fixed user.
    ftp::Endpoint endpoint() const {
        if (m_pyftpdlib)
            return m_pyftpdlib->endpoint();
        ftp::Endpoint endpoint;
        endpoint.host = QStringLiteral("127.0.0.1");
        endpoint.port = m_vsftpd->port();
        endpoint.user = QString::fromLatin1(VsftpdProcess::kUser);
        endpoint.password = kPassword;
        return endpoint;
    }

private:
    std::unique_ptr<VsftpdProcess> m_vsftpd;
    std::unique_ptr<FtpServerProcess> m_pyftpdlib;
};

} // namespace

// Each case starts its own server process, while the certificates, the served directory and the
// payload built in initTestCase are shared by all cases.
class FtpTlsTest : public QObject {
    Q_OBJECT

private:
    // m_keys holds the generated key and certificate files, m_served is the root both servers
    // serve, and m_local receives downloads.
    QTemporaryDir m_keys;
    QTemporaryDir m_served;
    QTemporaryDir m_local;
    TlsCertificate m_certificate;
    // Never served by any server; it is pinned where a test needs a fingerprint that does not
    // match the server.
    TlsCertificate m_otherCertificate;
    // Contents of big.bin, which every download is compared against byte for byte.
    QByteArray m_payload;

private Q_SLOTS:
    void initTestCase();
    void autoSpeaksTls_data();
    void autoSpeaksTls();
    void plainServers_data();
    void plainServers();
    void offStaysPlain();
    void certificates_data();
    void certificates();
    void transferEndsAtTheServersClose();
    void vouchedCertificates_data();
    void vouchedCertificates();
};

// Fails the whole run if any temporary directory could not be created, because every case writes
// into them.
void FtpTlsTest::initTestCase() {
    QVERIFY(m_keys.isValid() && m_served.isValid() && m_local.isValid());
    m_certificate = TlsCertificate::make(m_keys.path(), QStringLiteral("server"));
    QVERIFY2(m_certificate.isValid(), qPrintable(m_certificate.error));
    m_otherCertificate = TlsCertificate::make(m_keys.path(), QStringLiteral("other"));
    QVERIFY2(m_otherCertificate.isValid(), qPrintable(m_otherCertificate.error));
    // The "other" pin rows count on a mismatch, so identical fingerprints would make them test
    // nothing.
    QVERIFY(m_certificate.fingerprint != m_otherCertificate.fingerprint);
    // 3 * 1024 * 1024 + 17 = 3145745 bytes.
    m_payload = testPattern(3 * 1024 * 1024 + 17);
    QVERIFY(writeTestFile(m_served.filePath(QStringLiteral("big.bin")), m_payload));
}

void FtpTlsTest::autoSpeaksTls_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("pyftpdlib") << QStringLiteral("pyftpdlib");
    // Plain logins refused (force_anon_logins_ssl), data connections must resume the session.
    QTest::newRow("vsftpd") << QStringLiteral("vsftpd");
}

// Login, listing, a download byte-equal to the served file and an upload read back, all over TLS; the
// password only after the handshake; the mark kept once.
void FtpTlsTest::autoSpeaksTls() {
    // Only the fingerprint is pinned, so the self-signed certificate is accepted without a
    // question. rememberTlsSpoken must fire exactly once across connect, list, get, put and quit.
    QFETCH(QString, kind);
    AnyServer server(kind, m_served.path(), m_certificate.pemPath);
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    ftp::Endpoint endpoint = server.endpoint();
    endpoint.fingerprint = m_certificate.fingerprint;
    int marks = 0;
    endpoint.rememberTlsSpoken = [&marks] { ++marks; };
    QStringList trace;
    FtpSession session(endpoint);
    session.setTraceCallback([&](const QString& line) { trace << line; });
    const QString local = m_local.filePath(kind + QStringLiteral(".bin"));
    const QString upload = QStringLiteral("up-") + kind + QStringLiteral(".bin");
    QList<ftp::ListEntry> entries;
    const QString message = ftpErrorOf([&] {
        session.connectToServer();
        entries = session.list(QStringLiteral("big.bin"));
        session.get(QStringLiteral("big.bin"), local, m_payload.size());
        // Uploads the file just downloaded, so the served copy matches m_payload only if both
        // directions carried every byte.
        session.put(local, upload);
        session.quit();
    });
    const QString shown = trace.join(QLatin1Char('\n'));
    QVERIFY2(message == QStringLiteral("<no error>"), qPrintable(message + QLatin1Char('\n') + shown));
    QVERIFY(readTestFile(local) == m_payload);
    QVERIFY(readTestFile(m_served.filePath(upload)) == m_payload);
    QCOMPARE(entries.size(), 1);
    const qsizetype auth = lineOf(trace, QStringLiteral("> AUTH TLS"));
    // QStringList::value returns an empty string past the end, so a trace ending at AUTH TLS fails
    // this check instead of reading out of range.
    QVERIFY2(auth >= 0 && trace.value(auth + 1).startsWith(QStringLiteral("< 234")), qPrintable(shown));
    QVERIFY2(lineOf(trace, QStringLiteral("> PBSZ 0")) > auth, qPrintable(shown));
    QVERIFY2(lineOf(trace, QStringLiteral("> PROT P")) > auth, qPrintable(shown));
    QVERIFY2(lineOf(trace, QStringLiteral("> USER")) > auth, qPrintable(shown));
    // vsftpd's anonymous login asks for no password.
    const qsizetype pass = lineOf(trace, QStringLiteral("> PASS ***"));
    // The password is traced masked as "PASS ***". In the pyftpdlib row it must come after AUTH
    // TLS.
    QVERIFY2(kind == QLatin1String("vsftpd") ? pass < 0 : pass > auth, qPrintable(shown));
    QVERIFY(!shown.contains(kPassword));
    QCOMPARE(marks, 1);
}

// Every row runs against a plain server. The only row expected to log in is Auto with no record of
// TLS spoken before; the other rows expect a refusal whose message contains the given fragment.
void FtpTlsTest::plainServers_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<TlsMode>("mode");
    QTest::addColumn<bool>("spokenBefore");
    QTest::addColumn<QString>("error"); // part of the message; empty: logged in, in plain
    const QString noTls = QStringLiteral("не поддерживает защищённое соединение");
    const QString downgrade = QStringLiteral("раньше работал по защищённому соединению");
    QTest::newRow("auto, never spoken: plain") << "pyftpdlib" << TlsMode::Auto << false << QString();
    QTest::newRow("auto, spoken before: refused") << "pyftpdlib" << TlsMode::Auto << true << downgrade;
    QTest::newRow("required: refused") << "pyftpdlib" << TlsMode::Required << false << noTls;
    QTest::newRow("vsftpd auto, spoken before: refused") << "vsftpd" << TlsMode::Auto << true << downgrade;
    QTest::newRow("vsftpd required: refused") << "vsftpd" << TlsMode::Required << false << noTls;
}

// Servers without TLS: plain only when the mode allows it and TLS was never spoken; else the password
// is never sent.
void FtpTlsTest::plainServers() {
    // The empty PEM path starts each server without TLS.
    QFETCH(QString, kind);
    QFETCH(TlsMode, mode);
    QFETCH(bool, spokenBefore);
    QFETCH(QString, error);
    AnyServer server(kind, m_served.path(), QString());
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    ftp::Endpoint endpoint = server.endpoint();
    endpoint.tls = mode;
    endpoint.tlsSpokenBefore = spokenBefore;
    QStringList trace;
    FtpSession session(endpoint);
    session.setTraceCallback([&](const QString& line) { trace << line; });
    const QString local = m_local.filePath(QStringLiteral("plain-") + kind);
    const QString message = ftpErrorOf([&] {
        session.connectToServer();
        session.get(QStringLiteral("big.bin"), local, m_payload.size());
    });
    const QString shown = trace.join(QLatin1Char('\n'));
    // AUTH TLS is tried in every row, including the one that ends up in plain.
    QVERIFY2(lineOf(trace, QStringLiteral("> AUTH TLS")) >= 0, qPrintable(shown));
    if (error.isEmpty()) {
        QVERIFY2(message == QStringLiteral("<no error>"), qPrintable(message));
        QVERIFY(!session.isEncrypted());
        QVERIFY(readTestFile(local) == m_payload);
    } else {
        QVERIFY2(message.contains(error), qPrintable(message));
        // A refusal before any USER line means the credentials were never sent.
        QVERIFY2(lineOf(trace, QStringLiteral("> USER")) < 0, qPrintable(shown));
        QVERIFY(!session.isConnected());
    }
}

// Off never asks for TLS: a server that offers it but does not insist is used in plain; one that insists
// refuses the login with its own reply.
void FtpTlsTest::offStaysPlain() {
    // Two passes in one test: pyftpdlib offering TLS optionally, then requiring it with
    // "--tls-required".
    for (const bool insists : {false, true}) {
        const QStringList options = insists ? QStringList{QStringLiteral("--tls-required")} : QStringList();
        AnyServer server(QStringLiteral("pyftpdlib"), m_served.path(), m_certificate.pemPath, options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
        ftp::Endpoint endpoint = server.endpoint();
        endpoint.tls = TlsMode::Off;
        QStringList trace;
        FtpSession session(endpoint);
        session.setTraceCallback([&](const QString& line) { trace << line; });
        const QString local = m_local.filePath(QStringLiteral("off.bin"));
        // Each pass starts without a local off.bin, so the comparison below can only see bytes
        // downloaded in this pass.
        QFile::remove(local);
        const QString message = ftpErrorOf([&] {
            session.connectToServer();
            session.get(QStringLiteral("big.bin"), local, m_payload.size());
        });
        // The "> AUTH" prefix matches any AUTH command, not only AUTH TLS.
        QCOMPARE(lineOf(trace, QStringLiteral("> AUTH")), -1);
        if (insists) {
            // With TLS required by the server, the failing reply comes at login. The checked
            // fragment is part of the session's login failure message.
            QVERIFY2(message.contains(QStringLiteral("Вход на сервер не выполнен")), qPrintable(message));
        } else {
            QVERIFY2(message == QStringLiteral("<no error>"), qPrintable(message));
            QVERIFY(!session.isEncrypted());
            QVERIFY(readTestFile(local) == m_payload);
        }
    }
}

// The pin keywords are mapped to fingerprints in certificates(); anything else, such as "12:AB",
// is used verbatim, and an empty pin means none is set.
void FtpTlsTest::certificates_data() {
    QTest::addColumn<QString>("pin");   // [Ftp] Fingerprint; "=" stands for the server's own, as printed
    QTest::addColumn<int>("answer");    // the user's answer to the question: -1 nobody asks, 0 no, 1 yes
    QTest::addColumn<QString>("error"); // part of the message; empty: accepted
    QTest::addColumn<bool>("shows");    // the message names the server's fingerprint
    const QString unknown = QStringLiteral("не подтверждён");
    QTest::newRow("pinned, as openssl prints") << "=" << -1 << QString() << false;
    QTest::newRow("pinned, no colons, lower case") << "nocolons" << -1 << QString() << false;
    QTest::newRow("pinned, whole openssl line") << "line" << -1 << QString() << false;
    QTest::newRow("another pinned: changed") << "other" << -1 << QStringLiteral("изменился") << true;
    QTest::newRow("not a fingerprint") << "12:AB" << -1 << QStringLiteral("не похож") << true;
    QTest::newRow("unknown, nobody to ask") << "" << -1 << unknown << true;
    QTest::newRow("unknown, user refuses") << "" << 0 << unknown << true;
    QTest::newRow("unknown, user accepts") << "" << 1 << QString() << false;
    // A changed certificate is refused even though the callback would say yes; certificates()
    // checks that the callback is never called here.
    QTest::newRow("changed, not asked") << "other" << 1 << QStringLiteral("изменился") << true;
}

// A certificate the system does not vouch for: accepted when pinned in any of openssl's spellings or by
// the user's answer; a changed or unknown one refused before the login, naming its fingerprint.
void FtpTlsTest::certificates() {
    QFETCH(QString, pin);
    QFETCH(int, answer);
    QFETCH(QString, error);
    QFETCH(bool, shows);
    AnyServer server(QStringLiteral("pyftpdlib"), m_served.path(), m_certificate.pemPath);
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    ftp::Endpoint endpoint = server.endpoint();
    // Required means a refusal cannot fall back to plain and still log in.
    endpoint.tls = TlsMode::Required;
    const QString own = m_certificate.fingerprint;
    // Example: with own "AB:CD:…", "nocolons" gives "abcd…" and "line" gives "sha256
    // Fingerprint=AB:CD:…", and all three spellings must be accepted.
    if (pin == QLatin1String("="))
        endpoint.fingerprint = own;
    else if (pin == QLatin1String("nocolons"))
        endpoint.fingerprint = QString(own).remove(QLatin1Char(':')).toLower();
    else if (pin == QLatin1String("line"))
        endpoint.fingerprint = QStringLiteral("sha256 Fingerprint=") + own;
    else if (pin == QLatin1String("other"))
        endpoint.fingerprint = m_otherCertificate.fingerprint;
    else
        endpoint.fingerprint = pin;
    QStringList asked;
    // With answer -1, acceptCertificate stays unset, which is the "nobody to ask" case.
    if (answer >= 0) {
        endpoint.acceptCertificate = [&asked, answer](const QString& fingerprint) {
            asked << fingerprint;
            return answer == 1;
        };
    }
    QStringList trace;
    FtpSession session(endpoint);
    session.setTraceCallback([&](const QString& line) { trace << line; });
    QList<ftp::ListEntry> entries;
    // A failed connectToServer ends the lambda before list(), so entries stays empty in refusing
    // rows.
    const QString message = ftpErrorOf([&] {
        session.connectToServer();
        entries = session.list(QStringLiteral("big.bin"));
    });
    const QString shown = trace.join(QLatin1Char('\n'));
    if (error.isEmpty()) {
        QVERIFY2(message == QStringLiteral("<no error>"), qPrintable(message + QLatin1Char('\n') + shown));
        QVERIFY(session.isEncrypted());
        QCOMPARE(entries.size(), 1);
    } else {
        QVERIFY2(message.contains(error), qPrintable(message));
        QVERIFY2(lineOf(trace, QStringLiteral("> USER")) < 0, qPrintable(shown));
        QVERIFY(!session.isConnected());
    }
    // The server's fingerprint must appear in the message exactly in the rows marked shows.
    QCOMPARE(message.contains(own), shows);
    // Only an unknown certificate is asked about, with the fingerprint as openssl prints it.
    QCOMPARE(asked, (answer >= 0 && pin.isEmpty()) ? QStringList{own} : QStringList());
    // Whatever the message says, the fingerprint never reaches the trace.
    QVERIFY(!shown.contains(own));
}

// vsftpd sends its close_notify after a throttled transfer's last write and answers 226 only when the
// client closes: each transfer must end at that close, not at the idle time-out.
void FtpTlsTest::transferEndsAtTheServersClose() {
    // 200 * 1024 + 3 = 204803 bytes, written next to big.bin in the served root.
    const QByteArray small = testPattern(200 * 1024 + 3);
    QVERIFY(writeTestFile(m_served.filePath(QStringLiteral("small.bin")), small));
    // The third argument is the throttle that the comment above describes.
    VsftpdProcess server(m_served.path(), m_certificate.pemPath, 400 * 1024);
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    // No password is set, because vsftpd's anonymous login asks for none.
    ftp::Endpoint endpoint;
    endpoint.host = QStringLiteral("127.0.0.1");
    endpoint.port = server.port();
    endpoint.user = QString::fromLatin1(VsftpdProcess::kUser);
    endpoint.fingerprint = m_certificate.fingerprint;
    endpoint.timeoutMs = 4000;
    FtpSession session(endpoint);
    const QString local = m_local.filePath(QStringLiteral("small.bin"));
    const QString message = ftpErrorOf([&] {
        session.connectToServer();
        // Three rounds on one session, so each transfer has to end cleanly before the next command
        // can be answered. A failed QCOMPARE here returns only from the lambda, and the failure is
        // still recorded.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(session.list(QStringLiteral("small.bin")).size(), 1);
            session.get(QStringLiteral("small.bin"), local, small.size());
            QCOMPARE(readTestFile(local), small);
        }
        session.quit();
    });
    QCOMPARE(message, QStringLiteral("<no error>"));
}

// altName is passed to TlsCertificate::issue. pinOther pins m_otherCertificate's fingerprint,
// which the issued certificate never matches.
void FtpTlsTest::vouchedCertificates_data() {
    QTest::addColumn<QString>("altName");
    QTest::addColumn<bool>("pinOther");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("for this host") << "IP:127.0.0.1" << false << true;
    // The system's word outranks a pin left from the self-signed certificate it replaced.
    QTest::newRow("for this host, an old pin") << "IP:127.0.0.1" << true << true;
    QTest::newRow("for another host") << "DNS:ftp.example" << false << false;
}

// A certificate an authority of the system vouches for is taken without a question; one issued for
// another name is as unknown as a self-signed one.
void FtpTlsTest::vouchedCertificates() {
    QFETCH(QString, altName);
    QFETCH(bool, pinOther);
    QFETCH(bool, accepted);
    // Uses a private key directory so the authority and the issued certificate stay apart from the
    // shared ones.
    QTemporaryDir keys;
    const TlsCertificate authority = TlsCertificate::make(keys.path(), QStringLiteral("authority"),
                                                          QStringLiteral("Velotrix test authority"));
    QVERIFY2(authority.isValid(), qPrintable(authority.error));
    const TlsCertificate issued =
        TlsCertificate::issue(keys.path(), QStringLiteral("issued"), authority, altName);
    QVERIFY2(issued.isValid(), qPrintable(issued.error));
    // Trust is added to the process-wide default configuration. The guard restores it on every
    // exit, including early returns from QVERIFY, so later cases run with the usual trust.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificates(authority.certificatePath());
    QSslConfiguration::setDefaultConfiguration(trusting);
    const auto restore = qScopeGuard([&before] { QSslConfiguration::setDefaultConfiguration(before); });

    AnyServer server(QStringLiteral("pyftpdlib"), m_served.path(), issued.pemPath);
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));
    ftp::Endpoint endpoint = server.endpoint();
    endpoint.tls = TlsMode::Required;
    if (pinOther)
        endpoint.fingerprint = m_otherCertificate.fingerprint;
    QStringList asked;
    // The callback always refuses and records what it was shown. Accepted rows must never reach
    // it; the other-name row must ask exactly once, with the issued certificate's fingerprint.
    endpoint.acceptCertificate = [&asked](const QString& fingerprint) {
        asked << fingerprint;
        return false;
    };
    FtpSession session(endpoint);
    const QString message = ftpErrorOf([&] {
        session.connectToServer();
        QCOMPARE(session.list(QStringLiteral("big.bin")).size(), 1);
    });
    if (accepted) {
        QCOMPARE(message, QStringLiteral("<no error>"));
        QVERIFY(session.isEncrypted());
        QVERIFY(asked.isEmpty());
    } else {
        QVERIFY2(message.contains(QStringLiteral("не подтверждён")), qPrintable(message));
        QCOMPARE(asked, QStringList{issued.fingerprint});
    }
}

// Starts a QCoreApplication without a GUI and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(FtpTlsTest)
#include "tst_ftptls.moc"
