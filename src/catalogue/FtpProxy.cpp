#include "FtpProxy.h"

ftp::Proxy ftpProxyFrom(const ProxySettings& settings) {
    ftp::Proxy proxy;
    if (settings.useProxy == 0)
        return proxy;
    proxy.host = settings.server;
    bool ok = false;
    const uint port = settings.port.trimmed().toUInt(&ok);
    proxy.port = ok && port <= 65535 ? quint16(port) : quint16(0);
    proxy.user = settings.user;
    proxy.password = settings.password;
    proxy.mode = ftp::proxyModeFromName(settings.type);
    return proxy;
}
