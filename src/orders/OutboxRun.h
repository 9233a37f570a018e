#pragma once

#include "orders/OrderSending.h"

#include <QObject>
#include <memory>

class Catalogue;
class FtpJob;

// Sends the outbox (sendQueuedOrders) on an FtpJob with a connection of the worker's own, and tells the
// creating thread when it ended. One run at a time; the destructor waits for a running one (its uploads
// are not cut).
class OutboxRun : public QObject {
    Q_OBJECT
public:
    explicit OutboxRun(QObject* parent = nullptr);
    ~OutboxRun() override;

    // Starts a run when none is going, the server is configured and an order is queued; returns whether
    // it started. Throws db::Error and ProxySettingsError.
    bool start(Catalogue& catalogue);
    bool isRunning() const;
    // What the last run did; failure holds also what escaped the worker.
    QueueRun result() const { return m_result ? *m_result : QueueRun{}; }

Q_SIGNALS:
    void finished();

private:
    void ended();

    std::unique_ptr<FtpJob> m_job;
    std::shared_ptr<QueueRun> m_result;
};
