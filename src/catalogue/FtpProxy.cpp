#include "FtpProxy.h"

ftp::Proxy ftpProxyOf(const ProxySettings& settings) {
    ftp::Proxy proxy;
    if (settings.useProxy == 0)
        return proxy;
    bool ok = false;
    const int port = settings.port.trimmed().toInt(&ok);
    if (!ok)
        throw ProxySettingsError(QStringLiteral("Порт прокси-сервера «%1» не является числом.\n"
                                                "Исправьте его в настройках прокси-сервера "
                                                "(Сервис → Прокси-сервер...).")
                                     .arg(settings.port));
    if (port < 1 || port > 65535)
        throw ProxySettingsError(QStringLiteral("Порт прокси-сервера %1 вне допустимого диапазона 1–65535.\n"
                                                "Исправьте его в настройках прокси-сервера "
                                                "(Сервис → Прокси-сервер...).")
                                     .arg(port));
    proxy.host = settings.server;
    proxy.port = quint16(port);
    proxy.user = settings.user;
    proxy.password = settings.password;
    proxy.mode = ftp::proxyModeFromName(settings.type);
    return proxy;
}
