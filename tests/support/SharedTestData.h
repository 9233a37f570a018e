#pragma once

#include <QDir>
#include <QFileInfo>
#include <QString>

// The shared test files (real Access databases and the like) are read where they lie, never copied into
// the project: $VELOTRIX_TESTDATA when set, else shared/testdata beside the source tree, else the
// workplace's shared folder (a clone elsewhere has no shared folder beside it).
inline QString sharedTestDataDir(const QString& sub) {
    const QStringList roots{qEnvironmentVariable("VELOTRIX_TESTDATA"),
                            QStringLiteral(VELOTRIX_SOURCE_DIR "/../shared/testdata"),
                            QStringLiteral("/work/shared/testdata")};
    for (const QString& root : roots) {
        if (!root.isEmpty() && QFileInfo(QDir(root).filePath(sub)).isDir())
            return QDir(root).filePath(sub) + QLatin1Char('/');
    }
    return QStringLiteral(VELOTRIX_SOURCE_DIR "/../shared/testdata/") + sub + QLatin1Char('/');
}
