/*
 * Runs the FTP client end to end through each proxy login style and through an HTTP CONNECT proxy,
 * against a local server process that shares one served folder. initTestCase must run first,
 * because it writes the two files every row lists and downloads. loginStyle starts a gateway
 * script in the row's mode on a port it reports. It points the session's proxy settings at that
 * port, then checks the gateway's record of the client's first commands and scans the session
 * trace for passwords. httpProxy writes a tinyproxy configuration, downloads and uploads through
 * it, and reads its log for CONNECT requests. proxyModeNames checks how mode names map to
 * ProxyMode values and back.
 */
#include "platform/ftp/FtpSession.h"
#include "support/FtpServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using ftp::FtpSession;

namespace {

const QString kUser = QStringLiteral("Velotrix");
const QString kPassword = QStringLiteral("q7Hn3wZa");
const QString kProxyUser = QStringLiteral("puser");
const QString kProxyPassword = QStringLiteral("Pr0xySecret");
// 14 bytes repeated 5000 times gives 70000 bytes, so the content comparison covers a transfer of
// many kilobytes rather than one short line.
const QByteArray kPrices = QByteArray("prices;1;2;3\r\n").repeated(5000);

// A missing file yields the text "<missing>" rather than an empty array, so a failed comparison
// shows that the file was absent rather than empty.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Lets the system choose a free loopback port, then releases it when the probe goes out of scope
// so tinyproxy can bind it. Returns 0 if listening fails, which the caller checks.
quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// Polls by connecting, with 500 ms per attempt and a 100 ms pause in between, until something
// accepts or 15 s pass. qWait keeps events processing during the pauses. Returns false when the
// deadline expires.
bool waitForListener(quint16 port) {
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(500))
            return true;
        QTest::qWait(100);
    }
    return false;
}

// Connects, lists "*.prc" and downloads the one file found; the first error's message, or empty.
QString listAndGet(FtpSession& session, const QString& localPath) {
    // The mask must leave exactly order_1.prc, because goods.pgt does not match "*.prc". A wrong
    // listing comes back as a message rather than an exception. get receives the listed size, so a
    // size mismatch also becomes an error. Any ftp::Error thrown at any step becomes the returned
    // text, so callers treat an empty result as success.
    try {
        session.connectToServer();
        const QList<ftp::ListEntry> entries = session.list(QStringLiteral("*.prc"));
        if (entries.size() != 1 || entries.first().name != QLatin1String("order_1.prc"))
            return QStringLiteral("unexpected listing of %1 entries").arg(entries.size());
        session.get(entries.first().name, localPath, entries.first().size);
        session.quit();
    } catch (const ftp::Error& e) {
        return e.message();
    }
    return {};
}

} // namespace

// Each proxy mode end to end: a pyftpdlib server behind our gateway script or behind tinyproxy.
class FtpProxyTest : public QObject {
    Q_OBJECT

private:
    // Holds the served folder, the gateway records, the tinyproxy configuration and logs, and the
    // downloaded copies for the whole test case.
    QTemporaryDir m_dir;
    QString m_served;

private Q_SLOTS:
    void initTestCase();
    void loginStyle_data();
    void loginStyle();
    void httpProxy_data();
    void httpProxy();
    void proxyModeNames_data();
    void proxyModeNames();
};

// Writes order_1.prc with kPrices and goods.pgt with a single byte. The second file must exist and
// must not match "*.prc", so the listing check proves that the mask filters.
void FtpProxyTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_served = m_dir.filePath(QStringLiteral("served"));
    QVERIFY(QDir().mkpath(m_served));
    QFile file(QDir(m_served).filePath(QStringLiteral("order_1.prc")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kPrices) == kPrices.size());
    QFile other(QDir(m_served).filePath(QStringLiteral("goods.pgt")));
    QVERIFY(other.open(QIODevice::WriteOnly) && other.write("x") == 1);
}

// Each row's lines are the first commands the gateway records, with {port} later replaced by the
// real server port. Only that prefix is compared, so listing and transfer commands that follow do
// not matter.
void FtpProxyTest::loginStyle_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("proxyPassword");
    QTest::addColumn<QStringList>(
        "lines");                       // the client's first lines at the gateway with the server's {port}
    QTest::addColumn<QString>("error"); // part of the error; empty: list and get worked

    QTest::newRow("UserSite") << "UserSite" << kProxyPassword
                              << QStringList{"USER Velotrix@127.0.0.1:{port}", "PASS q7Hn3wZa", "TYPE I"}
                              << QString();
    QTest::newRow("UserPass") << "UserPass" << kProxyPassword
                              << QStringList{"USER Velotrix@puser@127.0.0.1:{port}",
                                             "PASS q7Hn3wZa@Pr0xySecret", "TYPE I"}
                              << QString();
    QTest::newRow("Site") << "Site" << kProxyPassword
                          << QStringList{"USER puser",    "PASS Pr0xySecret", "SITE 127.0.0.1:{port}",
                                         "USER Velotrix", "PASS q7Hn3wZa",    "TYPE I"}
                          << QString();
    QTest::newRow("Transparent") << "Transparent" << kProxyPassword
                                 << QStringList{"USER puser", "PASS Pr0xySecret", "USER Velotrix",
                                                "PASS q7Hn3wZa", "TYPE I"}
                                 << QString();
    QTest::newRow("Open") << "Open" << kProxyPassword
                          << QStringList{"OPEN 127.0.0.1:{port}", "USER Velotrix", "PASS q7Hn3wZa", "TYPE I"}
                          << QString();
    // A mode name that is not one of the seven: no proxy, straight to the server.
    QTest::newRow("unknown mode name") << "Userpass" << kProxyPassword << QStringList() << QString();
    // The session sends a proxy password the gateway does not accept. The gateway records only
    // USER and PASS, and the session must stop with the 530 reply in its message.
    QTest::newRow("Site, wrong proxy password")
        << "Site"
        << "Wrong-Proxy-Pass" << QStringList{"USER puser", "PASS Wrong-Proxy-Pass"}
        << QStringLiteral("Вход на сервер не выполнен: 530 Proxy login incorrect.");
}

void FtpProxyTest::loginStyle() {
    QFETCH(QString, mode);
    QFETCH(QString, proxyPassword);
    QFETCH(QStringList, lines);
    QFETCH(QString, error);
    // Each row gets its own server process, so one row's failed session cannot affect the next.
    FtpServerProcess server(m_served, kUser, kPassword);
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));

    // The data tag in the record's name keeps each row from reading another row's record.
    const QString record = m_dir.filePath(QStringLiteral("gateway-%1.log").arg(QTest::currentDataTag()));
    QProcess gateway;
    gateway.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QString gatewayError;
    // A name that maps to ProxyMode::None still starts the gateway, in Open mode. The session then
    // never contacts it, so its record must stay empty or absent, as the check below requires.
    const QString gatewayMode =
        ftp::proxyModeFromName(mode) == ftp::ProxyMode::None ? QStringLiteral("Open") : mode;
    const quint16 gatewayPort = startPortPrintingScript(
        gateway, FtpServerProcess::script(QStringLiteral("ftp_gateway.py")),
        {"--mode", gatewayMode, "--record", record, "--proxy-user", kProxyUser, "--proxy-password",
         kProxyPassword, "--target-host", "127.0.0.1", "--target-port", QString::number(server.port())},
        &gatewayError);
    // A port of 0 fails the row, with gatewayError as the message.
    QVERIFY2(gatewayPort != 0, qPrintable(gatewayError));

    ftp::Endpoint endpoint = server.endpoint();
    endpoint.proxy.mode = ftp::proxyModeFromName(mode);
    endpoint.proxy.host = QStringLiteral("127.0.0.1");
    endpoint.proxy.port = gatewayPort;
    endpoint.proxy.user = kProxyUser;
    // The password comes from the row while the gateway always expects kProxyPassword, which is
    // how the wrong-password row gets refused.
    endpoint.proxy.password = proxyPassword;
    const QString target = m_dir.filePath(QStringLiteral("order_1.prc"));
    // Removing the copy first stops a leftover from an earlier row from passing the content check,
    // and lets the failing row assert that no file appeared.
    QFile::remove(target);
    QStringList trace;
    FtpSession session(endpoint);
    session.setTraceCallback([&](const QString& line) { trace << line; });
    const QString message = listAndGet(session, target);
    // The gateway is stopped before its record is read.
    gateway.kill();
    gateway.waitForFinished(5000);

    if (error.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(readFile(target), kPrices);
    } else {
        QVERIFY2(message.contains(error), qPrintable(message));
        // The failure message must not echo the proxy password the session sent.
        QVERIFY(!message.contains(proxyPassword));
        QVERIFY(!QFileInfo::exists(target));
    }
    QStringList expected;
    for (const QString& line : std::as_const(lines))
        expected << QString(line).replace(QStringLiteral("{port}"), QString::number(server.port()));
    // No file: the gateway never heard from the client.
    const QStringList recorded =
        QFileInfo::exists(record)
            ? QString::fromUtf8(readFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            : QStringList();
    // mid returns fewer lines when the record is shorter than expected, so a gateway that heard
    // too little also fails QCOMPARE.
    if (expected.isEmpty())
        QVERIFY2(recorded.isEmpty(), qPrintable(recorded.join(QLatin1Char('|'))));
    else
        QCOMPARE(recorded.mid(0, expected.size()), expected);
    const QString traced = trace.join(QLatin1Char('\n'));
    // Neither the server password nor the proxy password may appear in any traced control line.
    QVERIFY2(!traced.contains(kPassword) && !traced.contains(proxyPassword), qPrintable(traced));
}

// The second row limits CONNECT to port 443, so tinyproxy refuses the server's port and the
// session must fail to connect to 127.0.0.1.
void FtpProxyTest::httpProxy_data() {
    QTest::addColumn<QString>("connectPorts"); // tinyproxy's ConnectPort lines; empty: every port allowed
    QTest::addColumn<QString>("error");
    QTest::newRow("through tinyproxy") << QString() << QString();
    QTest::newRow("proxy refuses the port") << QStringLiteral("ConnectPort 443\n")
                                            << QStringLiteral("Не удалось подключиться к серверу 127.0.0.1:");
}

void FtpProxyTest::httpProxy() {
    QFETCH(QString, connectPorts);
    QFETCH(QString, error);
    // "--write" lets the upload step store its file in the served folder.
    FtpServerProcess server(m_served, kUser, kPassword, {QStringLiteral("--write")});
    QVERIFY2(server.isRunning(), qPrintable(server.errorText()));

    const quint16 proxyPort = freePort();
    QVERIFY(proxyPort != 0);
    const QString config = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
    // Naming the log by port keeps rows apart, since each row gets a new port.
    const QString log = m_dir.filePath(QStringLiteral("tinyproxy-%1.log").arg(proxyPort));
    {
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // "LogLevel Connect" makes tinyproxy log each CONNECT request, which the checks below
        // read. The row's ConnectPort lines are appended last, and an empty value leaves every
        // port allowed.
        file.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nLogLevel Connect\n"
                                  "LogFile \"%2\"\n%3")
                       .arg(proxyPort)
                       .arg(log, connectPorts)
                       .toUtf8());
    }
    QProcess proxy;
    proxy.setProcessChannelMode(QProcess::ForwardedChannels);
    proxy.start(QStringLiteral("/usr/bin/tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), config});
    QVERIFY2(proxy.waitForStarted(10000), qPrintable(proxy.errorString()));
    // waitForStarted only means the process launched. The session must not connect until the port
    // actually accepts connections.
    QVERIFY(waitForListener(proxyPort));

    ftp::Endpoint endpoint = server.endpoint();
    // No proxy user or password is set in this mode.
    endpoint.proxy.mode = ftp::ProxyMode::HttpProxyWithFtp;
    endpoint.proxy.host = QStringLiteral("127.0.0.1");
    endpoint.proxy.port = proxyPort;
    const QString target = m_dir.filePath(QStringLiteral("http-%1.prc").arg(proxyPort));
    FtpSession session(endpoint);
    QString message = listAndGet(session, target);
    // An upload through the proxy: its data socket must deliver every byte before it closes.
    const QString uploaded = QStringLiteral("up-%1.log").arg(proxyPort);
    // The upload runs only after the listing and download succeed, so message always holds the
    // first failure.
    if (message.isEmpty()) {
        try {
            FtpSession upload(endpoint);
            upload.connectToServer();
            // The file just downloaded is uploaded under a new name, so on success the served copy
            // must equal kPrices.
            upload.put(target, uploaded);
            upload.quit();
        } catch (const ftp::Error& e) {
            message = e.message();
        }
    }
    // tinyproxy is stopped before its log is read.
    proxy.terminate();
    proxy.waitForFinished(5000);

    const QString proxyLog = QString::fromUtf8(readFile(log));
    // The trailing space prevents a longer port from matching. For example, a server on port 2121
    // would otherwise also match a CONNECT to 21210.
    const QString controlConnect = QStringLiteral("CONNECT 127.0.0.1:%1 ").arg(server.port());
    QVERIFY2(proxyLog.contains(controlConnect), qPrintable(proxyLog + message));
    if (error.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(readFile(target), kPrices);
        QCOMPARE(readFile(QDir(m_served).filePath(uploaded)), kPrices);
        // Both control connections and the three data connections went through the proxy.
        QVERIFY2(proxyLog.count(QStringLiteral("Request (file descriptor")) >= 5, qPrintable(proxyLog));
    } else {
        QVERIFY2(message.startsWith(error), qPrintable(message + proxyLog));
        QVERIFY(!QFileInfo::exists(target));
    }
}

// The seven exact names round-trip. A case change, a leading space or an empty name maps to None,
// whose name differs from the input, so roundTrip is false for those rows.
void FtpProxyTest::proxyModeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("roundTrip"); // proxyModeName gives the name back
    QTest::newRow("None") << "None" << int(ftp::ProxyMode::None) << true;
    QTest::newRow("HttpProxyWithFtp") << "HttpProxyWithFtp" << int(ftp::ProxyMode::HttpProxyWithFtp) << true;
    QTest::newRow("UserSite") << "UserSite" << int(ftp::ProxyMode::UserSite) << true;
    QTest::newRow("UserPass") << "UserPass" << int(ftp::ProxyMode::UserPass) << true;
    QTest::newRow("Site") << "Site" << int(ftp::ProxyMode::Site) << true;
    QTest::newRow("Transparent") << "Transparent" << int(ftp::ProxyMode::Transparent) << true;
    QTest::newRow("Open") << "Open" << int(ftp::ProxyMode::Open) << true;
    QTest::newRow("other case") << "open" << int(ftp::ProxyMode::None) << false;
    QTest::newRow("spaces") << " Site" << int(ftp::ProxyMode::None) << false;
    QTest::newRow("empty") << "" << int(ftp::ProxyMode::None) << false;
}

void FtpProxyTest::proxyModeNames() {
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(bool, roundTrip);
    // The mode is compared as an int because the data column holds ints.
    QCOMPARE(int(ftp::proxyModeFromName(name)), mode);
    QCOMPARE(ftp::proxyModeName(ftp::ProxyMode(mode)) == name, roundTrip);
}

QTEST_GUILESS_MAIN(FtpProxyTest)
#include "tst_ftpproxy.moc"
