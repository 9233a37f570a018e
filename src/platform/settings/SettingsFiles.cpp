/*
 * Builds the paths of the settings files and the section names used in the user's store, and reads
 * or writes the two options kept in the home folder's Settings.ini. Each option call opens its own
 * short-lived IniStore on that file.
 */
#include "SettingsFiles.h"

#include "IniStore.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString homeFile(const QString& home, const QString& name) {
    // The path is made absolute and cleaned, so "./app/../home" and "home" give the same file
    // path.
    return QDir::cleanPath(QFileInfo(home).absoluteFilePath() + QLatin1Char('/') + name);
}

} // namespace

QString settingsFilePath(const QString& home) {
    return homeFile(home, QStringLiteral("Settings.ini"));
}

QString secondSettingsFilePath(const QString& home) {
    return homeFile(home, QStringLiteral("frm_settings.ini"));
}

QString userStoreFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/velotrix/user.ini");
}

QString priceWindowUserSection(const QString& home) {
    return settingsFilePath(home);
}

QString basketGridUserSection() {
    return QStringLiteral("VELOTRIX_BasketView_new_sets");
}

bool numberSearchIgnoresSeparators(const QString& home) {
    return IniStore(settingsFilePath(home))
        .readBool(QStringLiteral("TfrmSearch"), QStringLiteral("IgnoreSeparators"), true);
}

void setNumberSearchIgnoresSeparators(const QString& home, bool on) {
    IniStore store(settingsFilePath(home));
    store.writeBool(QStringLiteral("TfrmSearch"), QStringLiteral("IgnoreSeparators"), on);
    // The value is written to the file at once rather than left to the store's destruction.
    store.sync();
}

QString jet3Charset(const QString& home) {
    const QString name =
        IniStore(settingsFilePath(home)).value(QStringLiteral("Import"), QStringLiteral("Jet3Charset")).toString();
    // A blank or whitespace-only setting falls back to Windows-1251; any other name is passed on
    // trimmed and unchecked.
    return name.trimmed().isEmpty() ? QStringLiteral("Windows-1251") : name.trimmed();
}
