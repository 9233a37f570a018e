/*
 * Runs the local FTP server of a demo home as a child Python process. serverScript takes the first
 * of two folders relative to the program that holds the script. start runs the script with a fixed
 * interpreter, passing the home's server root and ini file, and reads the first line the server
 * prints as its port. When no valid port arrives, start kills the process and builds a message
 * that includes the tail of its error output. The destructor stops a running server, politely
 * first and then by force.
 */
#include "DemoDistributor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// Used both for the process start and for each single wait for output.
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 3000;

} // namespace

DemoDistributor::~DemoDistributor() {
    if (m_server.state() == QProcess::NotRunning)
        return;
    // First a polite terminate. kill follows only if the server has not ended within 3 s.
    m_server.terminate();
    if (!m_server.waitForFinished(kStopTimeoutMs)) {
        m_server.kill();
        m_server.waitForFinished(kStopTimeoutMs);
    }
}

QString DemoDistributor::serverScript() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    // The first folder covers the installed layout and the second the build tree; the first one
    // that holds the file wins.
    for (const char* folder : {"../share/velotrix/demo", "../../share/velotrix/demo"}) {
        const QString script = QDir::cleanPath(
            programFolder.filePath(QLatin1String(folder) + QStringLiteral("/demo_ftp_server.py")));
        if (QFileInfo(script).isFile())
            return script;
    }
    return {};
}

bool DemoDistributor::isDemoHome(const QString& home) {
    return QFileInfo(QDir(home).filePath(QStringLiteral("demo-server"))).isDir();
}

quint16 DemoDistributor::start(const QString& home, QString* problem) {
    const QString script = serverScript();
    if (script.isEmpty()) {
        *problem =
            QStringLiteral("Не найдена программа демонстрационного дистрибьютора (demo_ftp_server.py).");
        return 0;
    }
    // Debian's interpreter, which python3-pyftpdlib serves; another python3 earlier on PATH may lack it.
    m_server.setProgram(QStringLiteral("/usr/bin/python3"));
    m_server.setArguments({script, QStringLiteral("--root"),
                           QDir(home).filePath(QStringLiteral("demo-server")), QStringLiteral("--ini"),
                           QDir(home).filePath(QStringLiteral("velotrix.ini"))});
    // Standard input comes from the null device, so the server never waits on it. Separate
    // channels keep error output out of the port line.
    m_server.setStandardInputFile(QProcess::nullDevice());
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(kStartTimeoutMs)) {
        *problem = QStringLiteral("Не удалось запустить python3: ") + m_server.errorString();
        return 0;
    }
    // Waits until a whole line is there. It stops early when no output arrives for 10 s or the
    // process ends.
    while (!m_server.canReadLine()) {
        if (!m_server.waitForReadyRead(kStartTimeoutMs))
            break;
    }
    bool ok = false;
    const quint16 port =
        m_server.canReadLine() ? QString::fromLatin1(m_server.readLine()).trimmed().toUShort(&ok) : 0;
    if (ok && port != 0)
        return port;
    // Only the last 500 characters of the error output are kept. The package is named when that
    // output mentions pyftpdlib.
    const QString output = QString::fromLocal8Bit(m_server.readAllStandardError()).trimmed();
    *problem =
        QStringLiteral("Демонстрационный дистрибьютор не запустился") +
        (output.contains(QLatin1String("pyftpdlib")) ? QStringLiteral(": нужен пакет python3-pyftpdlib.")
                                                     : QStringLiteral(".")) +
        (output.isEmpty() ? QString() : QLatin1Char('\n') + output.right(500));
    // Does not leave a server running that never reported its port.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        m_server.waitForFinished(kStopTimeoutMs);
    }
    return 0;
}
