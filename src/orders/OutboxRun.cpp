/*
 * Runs sendQueuedOrders for the outbox in an FtpJob with its own database connection. The QueueRun
 * is shared with the job through a shared pointer, and finished is emitted once the job ends.
 * start refuses while a run is active, when nothing is queued, or when no server is configured.
 */
#include "OutboxRun.h"

#include "catalogue/Catalogue.h"
#include "orders/FtpJob.h"
#include "platform/db/Connection.h"

OutboxRun::OutboxRun(QObject* parent) : QObject(parent) {}

OutboxRun::~OutboxRun() {
    // Waiting keeps a running job from being destroyed with this object.
    if (m_job)
        m_job->wait();
}

bool OutboxRun::start(Catalogue& catalogue) {
    if (isRunning() || queuedOrderKeys(catalogue.connection).empty())
        return false;
    const OrderSender sender = orderSenderOf(catalogue);
    if (sender.endpoint.host.isEmpty())
        return false;
    m_result = std::make_shared<QueueRun>();
    m_job = std::make_unique<FtpJob>(sender.endpoint, [sender, result = m_result](ftp::FtpSession& session) {
        db::Connection conn;
        conn.open(sender.databasePath);
        *result = sendQueuedOrders(session, conn, sender);
    });
    connect(m_job.get(), &FtpJob::finished, this, &OutboxRun::ended);
    m_job->start();
    return true;
}

bool OutboxRun::isRunning() const {
    return m_job != nullptr;
}

void OutboxRun::ended() {
    // The job's own failure is copied only when the run recorded none, so the run's first failure
    // is kept.
    if (m_job && !m_job->failure().isEmpty() && m_result->failure.isEmpty())
        m_result->failure = m_job->failure();
    if (m_job)
        m_job.release()->deleteLater();
    Q_EMIT finished();
}
