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
