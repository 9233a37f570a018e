#pragma once

#include "platform/ftp/FtpSession.h"

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

// Runs one piece of FTP work on a thread of its own, with a session made there from the endpoint, and
// tells the thread that created the job when it ended. The work must catch what it wants to report;
// anything it lets escape ends up in failure(). cancel() and the destructor stop a running session; the
// destructor waits for the thread.
class FtpJob : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(ftp::FtpSession&)>;

    FtpJob(ftp::Endpoint endpoint, Work work, QObject* parent = nullptr);
    ~FtpJob() override;

    void start();
    bool isRunning() const;
    void cancel();
    // Blocks until the work has ended (finished() still comes through the event loop).
    void wait();

    // The message of an exception the work let escape; empty when none did.
    QString failure() const;

Q_SIGNALS:
    // On the creating thread, once the work has ended.
    void finished();

private:
    ftp::Endpoint m_endpoint;
    Work m_work;
    std::unique_ptr<QThread> m_thread;
    mutable std::mutex m_mutex;
    ftp::FtpSession* m_session = nullptr; // guarded by m_mutex; set while the work runs
    bool m_cancelled = false;
    QString m_failure;
};
