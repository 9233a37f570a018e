#pragma once

#include "catalogue/Catalogue.h"
#include "platform/AppError.h"
#include "platform/ftp/FtpSession.h"

#include <QString>

// The proxy settings of PARAMETR cannot be used: the port is not a number while the proxy is switched on.
class ProxySettingsError : public AppError {
public:
    explicit ProxySettingsError(const QString& message) : AppError(message) {}
};

// The FTP client's proxy from the stored settings. With the use flag set: host, port converted to a
// number (throws ProxySettingsError when it is not one from 1 to 65535), user, password and the mode
// whose name equals the type exactly (any other text gives no proxy mode). With the flag 0: no proxy.
ftp::Proxy ftpProxyOf(const ProxySettings& settings);
// The one rule for the proxy port: a whole number 1–65535 when the proxy is used. The message every
// consumer and the settings dialog give; empty when the port is fine or the proxy is not used.
QString proxyPortProblem(const ProxySettings& settings);

// The distributor's FTP server as this catalogue reaches it: velotrix.ini's [Ftp] endpoint with the stored
// proxy. An empty host means the server is not configured (see ftpNotConfiguredText). Throws
// ProxySettingsError.
ftp::Endpoint catalogueFtpEndpoint(const Catalogue& catalogue);

// "The distributor's server is not configured" with the file and keys to set: what every command that
// needs the server says for a home whose velotrix.ini names no host.
QString ftpNotConfiguredText(const QString& homeFolder);

// Thrown where a command needs the server and velotrix.ini names no host; message() is
// ftpNotConfiguredText.
class FtpNotConfiguredError : public std::runtime_error {
public:
    explicit FtpNotConfiguredError(const QString& homeFolder);
    QString message() const { return m_message; }

private:
    QString m_message;
};
