/*
 * Holds a per-order exclusive flock on "<key>.lock" in folder for as long as the object lives.
 * tryAcquire does not block: it returns null when the lock cannot be taken and throws when the
 * folder or file cannot be made. The lock file itself is never removed.
 */
#include "OrderSendLock.h"

#include "platform/AppError.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

std::unique_ptr<OrderSendLock> OrderSendLock::tryAcquire(const QString& folder, int key) {
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Не удалось создать папку ") + QDir::toNativeSeparators(folder));
    const QString path = QDir(folder).filePath(QString::number(key) + QStringLiteral(".lock"));
    // O_CLOEXEC keeps child processes from inheriting the descriptor, which would keep the lock
    // held after this object closes it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw AppError(QStringLiteral("Не удалось открыть файл ") + QDir::toNativeSeparators(path));
    int rc;
    // A call interrupted by a signal is retried. Any other failure, including the lock being held
    // elsewhere, closes the file and returns null.
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<OrderSendLock>(new OrderSendLock(fd, key));
}

OrderSendLock::~OrderSendLock() {
    ::close(m_fd); // releases the flock
}
