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
