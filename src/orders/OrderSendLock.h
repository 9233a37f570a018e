#pragma once

#include <QString>
#include <memory>

// Who sends the order with a given key, across processes: an exclusive flock on "<folder>/<key>.lock".
// The kernel drops it when the holder dies (kill -9 included), so no lock outlives its process. Two locks
// of one key also exclude each other inside one process. The files stay: removing a lock file while
// another process may have it open would let two holders in.
class OrderSendLock {
public:
    // The lock, or nullptr when another holder has it; never waits. Throws AppError when the folder or
    // the file cannot be made.
    static std::unique_ptr<OrderSendLock> tryAcquire(const QString& folder, int key);
    ~OrderSendLock();
    OrderSendLock(const OrderSendLock&) = delete;
    OrderSendLock& operator=(const OrderSendLock&) = delete;

    int key() const { return m_key; }

private:
    OrderSendLock(int fd, int key) : m_fd(fd), m_key(key) {}
    int m_fd;
    int m_key;
};
