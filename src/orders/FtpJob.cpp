#include "FtpJob.h"

#include <QThread>

FtpJob::FtpJob(ftp::Endpoint endpoint, Work work, QObject* parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_work(std::move(work)) {}

FtpJob::~FtpJob() {
    cancel();
    wait();
}

void FtpJob::start() {
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] {
        QString failure;
        try {
            ftp::FtpSession session(m_endpoint);
            {
                const std::lock_guard lock(m_mutex);
                m_session = &session;
                if (m_cancelled)
                    session.cancel();
            }
            try {
                m_work(session);
            } catch (...) {
                const std::lock_guard lock(m_mutex);
                m_session = nullptr;
                throw;
            }
            const std::lock_guard lock(m_mutex);
            m_session = nullptr;
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            if (failure.isEmpty())
                failure = QStringLiteral("Ошибка обмена с сервером");
        } catch (...) {
            failure = QStringLiteral("Ошибка обмена с сервером");
        }
        const std::lock_guard lock(m_mutex);
        m_failure = failure;
    }));
    connect(m_thread.get(), &QThread::finished, this, &FtpJob::finished, Qt::QueuedConnection);
    m_thread->start();
}

bool FtpJob::isRunning() const {
    return m_thread && !m_thread->isFinished();
}

void FtpJob::cancel() {
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_session)
        m_session->cancel();
}

void FtpJob::wait() {
    if (m_thread)
        m_thread->wait();
}

QString FtpJob::failure() const {
    const std::lock_guard lock(m_mutex);
    return m_failure;
}
