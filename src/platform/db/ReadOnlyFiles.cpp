/*
 * Decides whether a catalogue file is opened read-only. Paths marked by keepReadOnly go into a
 * process-wide set behind a mutex, since worker threads open their own connections. Otherwise the
 * write permission of the file and of its folder is checked.
 */
#include "ReadOnlyFiles.h"

#include "Connection.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <sqlite3.h>
#include <unistd.h>

namespace db {

namespace {

QMutex readOnlyFilesLock;
QSet<QString> readOnlyFiles; // absolute paths

bool writable(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

void keepReadOnly(const QString& path) {
    const QMutexLocker lock(&readOnlyFilesLock);
    readOnlyFiles.insert(QFileInfo(path).absoluteFilePath());
}

bool opensReadOnly(const QString& path) {
    const QFileInfo file(path);
    {
        const QMutexLocker lock(&readOnlyFilesLock);
        if (readOnlyFiles.contains(file.absoluteFilePath()))
            return true;
    }
    // A file that does not exist yet never opens read-only here, so it can still be created.
    return file.exists() && (!writable(file.absoluteFilePath()) || !folderWritable(path));
}

bool folderWritable(const QString& path) {
    return writable(QFileInfo(path).absolutePath());
}

bool isReadOnly(const Connection& connection) {
    return connection.handle() && sqlite3_db_readonly(connection.handle(), "main") == 1;
}

} // namespace db
