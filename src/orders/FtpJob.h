#pragma once

#include "platform/ftp/FtpSession.h"
#include "platform/worker/Worker.h"

#include <QObject>
#include <functional>

// Runs one piece of FTP work on a Worker, with a session made on the worker thread from the endpoint, and
// tells the thread that created the job when it ended. The work must catch what it wants to report;
// anything it lets escape ends up in failure(). cancel() and the destructor stop a running session; the
// destructor waits for the work.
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
    Worker m_worker;
    bool m_started = false;
    bool m_cancelled = false;
};
