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
