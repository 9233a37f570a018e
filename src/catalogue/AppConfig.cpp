#include "AppConfig.h"

#include <QDir>
#include <QSettings>

QString appConfigPath(const QString& home) {
    return QDir(home).filePath(QStringLiteral("velotrix.ini"));
}

QString distributorWebAddress(const QString& home) {
    const QSettings ini(appConfigPath(home), QSettings::IniFormat);
    const QString address = ini.value(QStringLiteral("Distributor/WebAddress")).toString().trimmed();
    return address.isEmpty() ? QStringLiteral("https://velotrix.example/") : address;
}

ftp::Endpoint distributorFtpEndpoint(const QString& home) {
    const QSettings ini(appConfigPath(home), QSettings::IniFormat);
    ftp::Endpoint endpoint;
    endpoint.host = ini.value(QStringLiteral("Ftp/Host")).toString().trimmed();
    bool ok = false;
    const int port = ini.value(QStringLiteral("Ftp/Port"), 21).toInt(&ok);
    endpoint.port = ok && port > 0 && port < 65536 ? quint16(port) : quint16(21);
    endpoint.user = ini.value(QStringLiteral("Ftp/User"), QStringLiteral("Velotrix")).toString();
    endpoint.password = ini.value(QStringLiteral("Ftp/Password"), QStringLiteral("q7Hn3wZa")).toString();
    const int timeout = ini.value(QStringLiteral("Ftp/TimeoutMs"), 10000).toInt(&ok);
    endpoint.timeoutMs = ok && timeout > 0 ? timeout : 10000;
    const qint64 minRate = ini.value(QStringLiteral("Ftp/MinRateBytesPerSec"), 1024).toLongLong(&ok);
    endpoint.minRateBytesPerSec = ok && minRate > 0 ? minRate : 1024;
    return endpoint;
}
