#pragma once

#include "catalogue/Catalogue.h"
#include "platform/ftp/FtpSession.h"

#include <QString>

#include <stdexcept>

// The proxy settings of PARAMETR cannot be used: the port is not a number while the proxy is switched on.
class ProxySettingsError : public std::runtime_error {
public:
    explicit ProxySettingsError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The FTP client's proxy from the stored settings. With the use flag set: host, port converted to a
// number (throws ProxySettingsError when it is not one from 1 to 65535), user, password and the mode
// whose name equals the type exactly (any other text gives no proxy mode). With the flag 0: no proxy.
ftp::Proxy ftpProxyOf(const ProxySettings& settings);
