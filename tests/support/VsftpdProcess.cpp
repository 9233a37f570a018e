/*
 * Runs a private vsftpd for tests and takes it apart again. The constructor chooses a free
 * loopback port and a random passive range, writes a configuration into its own temporary folder
 * (with TLS lines added when a PEM is given), starts vsftpd in the foreground and polls until the
 * port answers with an FTP greeting. m_port is set only after that greeting, so a failure at any
 * step leaves m_port at zero and m_error filled in. killSessions() walks /proc to find the
 * listener's descendants and kills them, and the destructor kills the listener itself.
 */
#include "VsftpdProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace {

// Listening on port 0 lets the system pick a free port; the probe closes when it goes out of
// scope, so the number is free only until someone else takes it. Returns 0 when listening fails.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}

// Whether something on the port sends an FTP greeting.
bool greets(quint16 port) {
    // Half a second to connect and two seconds for the first line; a reply that begins with "220"
    // counts as vsftpd being ready.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(500))
        return false;
    return socket.waitForReadyRead(2000) && socket.readLine().startsWith("220");
}

} // namespace

// Each early return leaves m_port at zero, which is how isRunning() reports the failure.
VsftpdProcess::VsftpdProcess(const QString& root, const QString& tlsPem, int maxRateBytesPerSec) {
    if (!QFileInfo(program()).isExecutable()) {
        m_error = program() + QStringLiteral(" не установлен (пакет vsftpd)");
        return;
    }
    const quint16 port = freePort();
    // A passive range of its own, so that servers of tests running side by side do not meet.
    const int pasvFirst = 20000 + int(QRandomGenerator::global()->bounded(400)) * 100;
    // The temporary config folder also serves as secure_chroot_dir, so no system folder is needed.
    const QString conf = m_config.filePath(QStringLiteral("vsftpd.conf"));
    // Passive ports span 100 values starting at pasvFirst: for bounded() = 137 that is 33700 to
    // 33799; a negative rate becomes 0.
    const QString text = QStringLiteral("listen=YES\n"
                                        "listen_ipv6=NO\n"
                                        "listen_address=127.0.0.1\n"
                                        "listen_port=%1\n"
                                        "background=NO\n"
                                        "run_as_launching_user=YES\n"
                                        "seccomp_sandbox=NO\n"
                                        "secure_chroot_dir=%2\n"
                                        "anonymous_enable=YES\n"
                                        "no_anon_password=YES\n"
                                        "anon_root=%3\n"
                                        "local_enable=NO\n"
                                        "write_enable=YES\n"
                                        "anon_upload_enable=YES\n"
                                        "anon_mkdir_write_enable=YES\n"
                                        "anon_other_write_enable=YES\n"
                                        "anon_world_readable_only=NO\n"
                                        "anon_umask=022\n"
                                        "pasv_enable=YES\n"
                                        "pasv_address=127.0.0.1\n"
                                        "pasv_min_port=%4\n"
                                        "pasv_max_port=%5\n"
                                        "max_clients=200\n"
                                        "max_per_ip=200\n"
                                        "xferlog_enable=NO\n"
                                        "anon_max_rate=%6\n")
                             .arg(port)
                             .arg(m_config.path(), QDir(root).absolutePath())
                             .arg(pasvFirst)
                             .arg(pasvFirst + 99)
                             .arg(std::max(0, maxRateBytesPerSec));
    // Certificate and key both point at the same PEM, which holds the two together; the path is
    // made absolute because vsftpd's working directory is not the test's.
    const QString tls = tlsPem.isEmpty() ? QString()
                                         : QStringLiteral("ssl_enable=YES\n"
                                                          "allow_anon_ssl=YES\n"
                                                          "force_anon_logins_ssl=YES\n"
                                                          "force_anon_data_ssl=YES\n"
                                                          "force_local_logins_ssl=YES\n"
                                                          "force_local_data_ssl=YES\n"
                                                          "require_ssl_reuse=YES\n"
                                                          "rsa_cert_file=%1\n"
                                                          "rsa_private_key_file=%1\n")
                                               .arg(QFileInfo(tlsPem).absoluteFilePath());
    QFile file(conf);
    // port == 0 means freePort() could not listen; the check sits here so that no configuration is
    // written with port 0.
    if (port == 0 || !file.open(QIODevice::WriteOnly) || file.write((text + tls).toUtf8()) < 0) {
        m_error = QStringLiteral("Не удалось подготовить настройки vsftpd");
        return;
    }
    file.close();
    // vsftpd's own output goes straight to the test's stdout and stderr, where it can help explain
    // a failed start.
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(program(), {conf});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("vsftpd не запустился: ") + m_process.errorString();
        return;
    }
    // Polls every 50 ms for up to ten seconds and stops at once if vsftpd exits, for instance on a
    // bad configuration.
    const QDeadlineTimer deadline(10000);
    while (m_process.state() == QProcess::Running && !deadline.hasExpired()) {
        if (greets(port)) {
            m_port = port;
            return;
        }
        QThread::msleep(50);
    }
    m_error = QStringLiteral("vsftpd не ответил на порту %1").arg(port);
}

// Builds a table of parent pids for every process, then collects descendants breadth-first from
// the listener's pid: with listener 100, child 101 and grandchild 102, it kills 101 and 102 but
// not 100.
int VsftpdProcess::killSessions() {
    // Parent of every process, from /proc/<pid>/stat (the field after the parenthesised name).
    QHash<qint64, qint64> parentOf;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!numeric || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name in parentheses may contain spaces or ')', so parsing starts after the
        // last ')' plus the following space; fields[0] is the state and fields[1] the parent pid.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parentOf.insert(pid, fields.at(1).toLongLong());
    }
    QList<qint64> sessions;
    // parents works as a queue; each pid found is added back, so descendants at any depth are
    // reached.
    QList<qint64> parents{m_process.processId()};
    while (!parents.isEmpty()) {
        const qint64 parent = parents.takeFirst();
        for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
            if (it.value() == parent) {
                sessions << it.key();
                parents << it.key();
            }
        }
    }
    // SIGKILL gives the sessions no chance to close their connections cleanly, which is what these
    // tests want.
    for (const qint64 pid : sessions)
        ::kill(pid_t(pid), SIGKILL);
    return int(sessions.size());
}

// Waits up to five seconds so vsftpd is gone before m_config's folder is removed.
VsftpdProcess::~VsftpdProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
