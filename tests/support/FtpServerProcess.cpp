/*
 * Starts the Python FTP test server as a child process and learns its port from the first line it
 * prints. startPortPrintingScript does the launch and the port handshake. The constructor passes
 * it the root, the account and the options, and the destructor kills whatever still runs. endpoint
 * joins the loopback address, that port and the account for the client under test.
 */
#include "FtpServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>

QString FtpServerProcess::script(const QString& name) {
    return QDir(QStringLiteral(VELOTRIX_SOURCE_DIR "/tests/support")).filePath(name);
}

quint16 startPortPrintingScript(QProcess& process, const QString& script, const QStringList& arguments,
                                QString* error) {
    process.setProgram(QStringLiteral("/usr/bin/python3"));
    process.setArguments(QStringList{script} + arguments);
    process.start();
    if (!process.waitForStarted(10000)) {
        *error = QStringLiteral("%1 не запустился: %2").arg(script, process.errorString());
        return 0;
    }
    // The 15 s deadline covers the whole wait for the first line. Waits of 100 ms let the loop
    // notice at once when the script exits early.
    const QDeadlineTimer deadline(15000);
    while (!process.canReadLine() && process.state() == QProcess::Running && !deadline.hasExpired())
        process.waitForReadyRead(100);
    bool ok = false;
    // A line such as "2121\n" trims to 2121. No line, or one that is not a number, leaves ok false
    // and the port at 0.
    const uint port = process.canReadLine() ? process.readLine().trimmed().toUInt(&ok) : 0;
    // A failed handshake kills the script so it does not keep running unused, and the caller gets
    // 0.
    if (!ok || port == 0 || port > 65535) {
        process.kill();
        process.waitForFinished(5000);
        *error = QStringLiteral("%1 не сообщил свой порт (его ошибки выше)").arg(script);
        return 0;
    }
    return quint16(port);
}

FtpServerProcess::FtpServerProcess(const QString& root, const QString& user, const QString& password,
                                   const QStringList& options)
    : m_root(root), m_user(user), m_password(password) {
    // The server's complaints go to the test's own stderr; a pipe nobody reads would fill up.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_port = startPortPrintingScript(m_process, script(QStringLiteral("ftp_server.py")),
                                     QStringList{QStringLiteral("--root"), root, QStringLiteral("--user"),
                                                 user, QStringLiteral("--password"), password} +
                                         options,
                                     &m_error);
}

// The process is killed rather than asked to stop. Waiting up to 5 s reaps it before the QProcess
// member is destroyed.
FtpServerProcess::~FtpServerProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Built from stored values alone without checking isRunning, so after a failed start the port is
// 0.
ftp::Endpoint FtpServerProcess::endpoint(int timeoutMs) const {
    ftp::Endpoint endpoint;
    endpoint.host = QStringLiteral("127.0.0.1");
    endpoint.port = m_port;
    endpoint.user = m_user;
    endpoint.password = m_password;
    endpoint.timeoutMs = timeoutMs;
    return endpoint;
}
