#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// The shared test files (real Access databases and the like) are read where they lie, never copied into
// the project: $VELOTRIX_TESTDATA when set, else shared/testdata beside the source tree or beside one of
// its parent folders. Empty when there is none (a clone with no shared folder near it); tests of those
// files then skip and say so.
inline QString sharedTestDataDir(const QString& sub) {
    const QString fromEnvironment = qEnvironmentVariable("VELOTRIX_TESTDATA");
    if (!fromEnvironment.isEmpty() && QFileInfo(QDir(fromEnvironment).filePath(sub)).isDir())
        return QDir(fromEnvironment).filePath(sub) + QLatin1Char('/');
    QDir dir(QStringLiteral(VELOTRIX_SOURCE_DIR));
    do {
        const QString candidate = dir.filePath(QStringLiteral("shared/testdata/") + sub);
        if (QFileInfo(candidate).isDir())
            return candidate + QLatin1Char('/');
    } while (dir.cdUp());
    return {};
}
