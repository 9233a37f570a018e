#pragma once

#include <QString>

// The lock file beside the database that a pass rewriting the price side holds while it runs: the update
// pass and the price import take it, so only one of them writes at a time per database.
QString updateLockPath(const QString& databasePath);

// An exclusive, non-blocking lock on a lock file, held while the object lives. The kernel drops it when
// the process ends in any way, so a killed pass leaves no lock behind.
class PassLock {
public:
    explicit PassLock(const QString& path);
    ~PassLock();
    PassLock(const PassLock&) = delete;
    PassLock& operator=(const PassLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }
    // Another process or pass holds the lock.
    bool isBusy() const { return m_busy; }
    // Why the lock is not held: the file could not be created, or "Обновление уже выполняется".
    QString error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_busy = false;
    QString m_error;
};
