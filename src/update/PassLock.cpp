/*
 * Holds an exclusive lock on a file opened or created at the given path, without waiting for it.
 * The descriptor stays open until the object is destroyed. On failure m_fd stays -1 and m_error
 * says why.
 */
#include "PassLock.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString updateLockPath(const QString& databasePath) {
    return databasePath + QStringLiteral(".update-lock");
}

PassLock::PassLock(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_error = QStringLiteral("Не удалось создать файл блокировки: ") + QDir::toNativeSeparators(path);
        return;
    }
    // LOCK_NB makes a lock held elsewhere fail at once instead of blocking. The descriptor is
    // closed, so only m_busy and the message remain.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        m_busy = true;
        m_error = QStringLiteral("Обновление уже выполняется");
        return;
    }
    m_fd = fd;
}

PassLock::~PassLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}
