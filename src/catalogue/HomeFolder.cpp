#include "HomeFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString resolveHomeFolder(const QString& fromCommandLine) {
    QString home = fromCommandLine;
    if (home.isEmpty())
        home = qEnvironmentVariable("VELOTRIX_HOME");
    if (home.isEmpty())
        home = QCoreApplication::applicationDirPath();
    return QFileInfo(home).absoluteFilePath();
}

QString databasePath(const QString& home) {
    return QDir(home).filePath(QStringLiteral("DB/DataBase.db"));
}

bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}
