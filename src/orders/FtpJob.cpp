/*
 * Runs the stored work on the Worker thread with a session built on that thread, and re-emits
 * Worker::finished as this object's finished signal. A cancel() before start() is kept in
 * m_cancelled and passed to the worker right after it starts.
 */
#include "FtpJob.h"

#include <stdexcept>

namespace {
const char kExchangeError[] = "Ошибка обмена с сервером";
}

FtpJob::FtpJob(ftp::Endpoint endpoint, Work work, QObject* parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_work(std::move(work)) {
    connect(&m_worker, &Worker::finished, this, &FtpJob::finished);
}

FtpJob::~FtpJob() = default; // m_worker cancels the session and waits

void FtpJob::start() {
    // start() runs the work at most once.
    if (m_started)
        return;
    m_started = true;
    m_worker.start(
        [this](WorkerContext& context) {
            try {
                ftp::FtpSession session(ftp::questionsThrough(context, m_endpoint));
                // The hook holds a reference to session, so it is removed on both the normal and
                // the throwing path before session goes out of scope.
                context.setCancelHook([&session] { session.cancel(); });
                try {
                    m_work(session);
                } catch (...) {
                    context.setCancelHook({});
                    throw;
                }
                context.setCancelHook({});
            } catch (const std::exception& e) {
                // An empty what(), like an exception not derived from std::exception, becomes the
                // generic exchange message, so failure() is not empty after an escape.
                if (*e.what())
                    throw;
                throw std::runtime_error(kExchangeError);
            } catch (...) {
                throw std::runtime_error(kExchangeError);
            }
        },
        QStringLiteral("ftp job"));
    if (m_cancelled)
        m_worker.requestCancel();
}

bool FtpJob::isRunning() const {
    return m_worker.isRunning();
}

void FtpJob::cancel() {
    m_cancelled = true;
    if (m_started)
        m_worker.requestCancel();
}

void FtpJob::wait() {
    m_worker.wait();
}

QString FtpJob::failure() const {
    return m_worker.failure();
}
