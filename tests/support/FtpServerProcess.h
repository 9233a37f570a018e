#pragma once

#include "platform/ftp/FtpSession.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// The loopback FTP server of tests/support/ftp_server.py (pyftpdlib under /usr/bin/python3), serving
// root to one account on 127.0.0.1 and a free port. Started by the constructor, killed by the destructor.
// Options are the script's flags: "--write", "--no-mlst", "--no-rename", "--dos-listing", "--odd-listing",
// "--no-epsv", "--no-rest", "--drop-after", "N", "--rate", "N", "--endless-listing", "--endless-reply",
// "--grow-after-list", "NAME:PATH".
class FtpServerProcess {
public:
    FtpServerProcess(const QString& root, const QString& user, const QString& password,
                     const QStringList& options = {});
    ~FtpServerProcess();
    FtpServerProcess(const FtpServerProcess&) = delete;
    FtpServerProcess& operator=(const FtpServerProcess&) = delete;

    // Whether the server runs and told its port; else errorText() says why.
    bool isRunning() const { return m_port != 0 && m_process.state() == QProcess::Running; }
    QString errorText() const { return m_error; }
    quint16 port() const { return m_port; }
    QString root() const { return m_root; }

    // 127.0.0.1, the port and the account, with the given time-out.
    ftp::Endpoint endpoint(int timeoutMs = 10000) const;

    // The path of a script in tests/support, e.g. "ftp_gateway.py".
    static QString script(const QString& name);

private:
    QProcess m_process;
    QString m_root;
    QString m_user;
    QString m_password;
    quint16 m_port = 0;
    QString m_error;
};

// Starts /usr/bin/python3 with a script of tests/support that prints its port as the first line of stdout;
// the port, or 0 with error set. Used by FtpServerProcess and the gateway of the proxy tests.
quint16 startPortPrintingScript(QProcess& process, const QString& script, const QStringList& arguments,
                                QString* error);
