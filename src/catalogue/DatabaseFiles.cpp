/*
 * Names the journal files SQLite may keep beside a database file, and flushes a file or a folder's
 * entries to disk through POSIX open and fsync.
 */
#include "DatabaseFiles.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

const QStringList& databaseJournalSuffixes() {
    static const QStringList kSuffixes = {QStringLiteral("-wal"), QStringLiteral("-journal"),
                                          QStringLiteral("-shm")};
    return kSuffixes;
}

bool syncPath(const QString& path, bool directory) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    // The descriptor is closed even when fsync fails; only fsync's result is returned.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
