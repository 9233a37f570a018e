#pragma once

#include "platform/ftp/FtpSession.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A vsftpd of our own on 127.0.0.1: a throwaway configuration in a temporary folder, a free port, passive
// ports on loopback, and an anonymous login ("anonymous", any password) whose root is `root`, writable
// (uploads, renames, deletes). Runs as the launching user, so it needs no system service and no chroot
// folder. Started by the constructor, killed by the destructor.
// With tlsPem (certificate and key in one PEM file): ssl_enable=YES, anonymous logins and transfers only over
// TLS (force_anon_logins_ssl, force_anon_data_ssl), and data connections that must resume the control
// connection's TLS session (require_ssl_reuse, vsftpd's default).
class VsftpdProcess {
public:
    // maxRateBytesPerSec > 0 limits every transfer to that rate (anon_max_rate).
    explicit VsftpdProcess(const QString& root, const QString& tlsPem = {}, int maxRateBytesPerSec = 0);
    ~VsftpdProcess();
    VsftpdProcess(const VsftpdProcess&) = delete;
    VsftpdProcess& operator=(const VsftpdProcess&) = delete;

    // Whether vsftpd runs and greets on its port; else errorText() says why.
    bool isRunning() const { return m_port != 0 && m_process.state() == QProcess::Running; }
    QString errorText() const { return m_error; }
    quint16 port() const { return m_port; }

    // Kills the processes that serve the open sessions (the listener's descendants), as a crash of the
    // server would: their connections break off mid-transfer. The listener stays and takes new sessions.
    // Returns how many were killed.
    int killSessions();

    static QString program() { return QStringLiteral("/usr/sbin/vsftpd"); }
    static constexpr const char* kUser = "anonymous";

private:
    QTemporaryDir m_config;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
