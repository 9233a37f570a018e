/*
 * Decides which folder is the program's home for a run, remembers a folder the user chose in the
 * per-user store, and offers small path helpers: the database path under a home, shell quoting for
 * advice to be pasted, and a check for single file names. chooseHomeFolder tries its sources in a
 * fixed order, stops at the first non-empty one and always returns an absolute path; the
 * remembered value it reads is the one rememberHomeFolder writes under the same key.
 */
#include "HomeFolder.h"

#include "platform/settings/SettingsFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {
const QString kRememberedKey = QStringLiteral("Home/Folder");
}

HomeChoice chooseHomeFolder(const QString& fromCommandLine, const QString& executableFolder) {
    if (!fromCommandLine.isEmpty())
        return {QFileInfo(fromCommandLine).absoluteFilePath(), HomeSource::Option};
    const QString fromEnvironment = qEnvironmentVariable("VELOTRIX_HOME");
    if (!fromEnvironment.isEmpty())
        return {QFileInfo(fromEnvironment).absoluteFilePath(), HomeSource::Environment};
    // The marker must be a regular file; a folder with that name does not make the executable's
    // folder the home.
    if (!executableFolder.isEmpty() &&
        QFileInfo(QDir(executableFolder).filePath(QLatin1String(kPortableHomeMarker))).isFile())
        return {QFileInfo(executableFolder).absoluteFilePath(), HomeSource::Portable};
    const QString remembered =
        QSettings(userStoreFilePath(), QSettings::IniFormat).value(kRememberedKey).toString();
    if (!remembered.isEmpty())
        return {QFileInfo(remembered).absoluteFilePath(), HomeSource::Remembered};
    // The generic location, so that both programs (whose application names differ) share one folder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return {QDir(data).absoluteFilePath(QStringLiteral("velotrix")), HomeSource::UserData};
}

QString resolveHomeFolder(const QString& fromCommandLine) {
    // Without an application object there is no executable folder, so an empty one is passed and
    // the portable case is skipped.
    return chooseHomeFolder(fromCommandLine,
                            QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString())
        .path;
}

bool rememberHomeFolder(const QString& folder) {
    QSettings store(userStoreFilePath(), QSettings::IniFormat);
    if (folder.isEmpty())
        store.remove(kRememberedKey);
    else
        store.setValue(kRememberedKey, QFileInfo(folder).absoluteFilePath());
    // sync() writes the store now, so status() can report a failed write.
    store.sync();
    return store.status() == QSettings::NoError;
}

QString shellQuoted(const QString& path) {
    static const QRegularExpression plain(QStringLiteral("^[\\w@%+=:,./-]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    // Paths made only of word characters and @%+=:,./- pass unchanged. Anything else is
    // single-quoted, with each ' becoming '\'', so "it's" turns into 'it'\''s'.
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString databasePath(const QString& home) {
    return QDir(home).filePath(QStringLiteral("DB/DataBase.db"));
}

bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // Both separators are rejected on every platform, along with C0 control characters and
        // DEL.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}
