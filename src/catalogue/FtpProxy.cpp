/*
 * Turns the stored proxy settings and the home's [Ftp] configuration into the FTP client's
 * endpoint, and builds the messages for the two ways that can fail. proxyPortProblem is the one
 * port check: ftpProxyOf runs it and throws ProxySettingsError with its message, and
 * catalogueFtpEndpoint adds the resulting proxy to the distributor endpoint.
 */
#include "FtpProxy.h"

#include "catalogue/AppConfig.h"

#include <QDir>

QString proxyPortProblem(const ProxySettings& settings) {
    if (settings.useProxy == 0)
        return {};
    bool ok = false;
    // Surrounding spaces are dropped before parsing, so " 8080 " is port 8080, while "80a" fails
    // the number check.
    const int port = settings.port.trimmed().toInt(&ok);
    if (!ok)
        return QStringLiteral("Порт прокси-сервера «%1» не является числом.\n"
                              "Исправьте его в настройках прокси-сервера "
                              "(Сервис → Прокси-сервер...).")
            .arg(settings.port);
    // A value that parses may still be out of range: "0" or "70000" gives this message, which
    // names the parsed number.
    if (port < 1 || port > 65535)
        return QStringLiteral("Порт прокси-сервера %1 вне допустимого диапазона 1–65535.\n"
                              "Исправьте его в настройках прокси-сервера "
                              "(Сервис → Прокси-сервер...).")
            .arg(port);
    return {};
}

ftp::Proxy ftpProxyOf(const ProxySettings& settings) {
    ftp::Proxy proxy;
    if (settings.useProxy == 0)
        return proxy;
    const QString problem = proxyPortProblem(settings);
    if (!problem.isEmpty())
        throw ProxySettingsError(problem);
    // Parsed again without the flag because proxyPortProblem has already accepted the same trimmed
    // text, so the quint16 cast below cannot wrap.
    const int port = settings.port.trimmed().toInt();
    proxy.host = settings.server;
    proxy.port = quint16(port);
    proxy.user = settings.user;
    proxy.password = settings.password;
    proxy.mode = ftp::proxyModeFromName(settings.type);
    return proxy;
}

ftp::Endpoint catalogueFtpEndpoint(const Catalogue& catalogue) {
    ftp::Endpoint endpoint = distributorFtpEndpoint(catalogue.homeFolder());
    // May throw ProxySettingsError, so no endpoint is returned with a bad proxy port.
    endpoint.proxy = ftpProxyOf(catalogue.proxy);
    return endpoint;
}

QString ftpNotConfiguredText(const QString& homeFolder) {
    return QStringLiteral("ФТП-сервер дистрибьютора не настроен.\n"
                          "Укажите его адрес в файле %1: раздел [Ftp], ключ Host "
                          "(при необходимости также Port, User, Password).")
        .arg(QDir::toNativeSeparators(appConfigPath(homeFolder)));
}

FtpNotConfiguredError::FtpNotConfiguredError(const QString& homeFolder)
    : std::runtime_error(ftpNotConfiguredText(homeFolder).toStdString()),
      m_message(ftpNotConfiguredText(homeFolder)) {}
