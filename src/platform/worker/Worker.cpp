/*
 * Runs each Worker's work on a QThread of its own and carries everything the work sends back as
 * calls queued to the owner's thread. Each call is tagged with the run number, so anything an
 * older run still posts is dropped after start(). One mutex and the condition variable m_answered
 * guard what both threads share: the cancel flag and hook, the result, the failure, and the
 * question ids by which askRaw blocks the worker thread until the owner answers, drops the
 * question, or begins waiting. run() posts runFinished last, and it joins the thread before
 * finished() is emitted.
 */
#include "Worker.h"

#include <QPointer>
#include <QThread>
#include <exception>

bool WorkerContext::cancelRequested() const {
    const std::lock_guard lock(m_worker.m_mutex);
    return m_worker.m_cancelRequested;
}

// requestCancel() runs a hook only at the moment it sets the flag, so a hook arriving after that
// would otherwise never run.
void WorkerContext::setCancelHook(std::function<void()> hook) {
    const std::lock_guard lock(m_worker.m_mutex);
    if (m_worker.m_cancelRequested && hook)
        hook();
    m_worker.m_cancelHook = std::move(hook);
}

void WorkerContext::reportProgress(const QVariant& value) {
    // The raw pointer is only used inside postToOwner's queued call, which never runs once the
    // worker is destroyed.
    Worker* worker = &m_worker;
    m_worker.postToOwner(m_run, [worker, value] { Q_EMIT worker->progressed(value); });
}

void WorkerContext::post(std::function<void()> fn) {
    m_worker.postToOwner(m_run, std::move(fn));
}

void WorkerContext::setResult(const QVariant& value) {
    const std::lock_guard lock(m_worker.m_mutex);
    m_worker.m_result = value;
}

bool WorkerContext::askRaw(std::function<void()> question) {
    Worker& worker = m_worker;
    std::unique_lock lock(worker.m_mutex);
    // Refused up front: a cancelled run drops questions anyway, and an owner blocked in wait()
    // could never run this one.
    if (worker.m_cancelRequested || worker.m_ownerWaiting)
        return false;
    // start() never resets the question counter, so an id from an older run cannot match a later
    // one.
    const quint64 id = ++worker.m_questions;
    worker.m_openQuestion = id;
    lock.unlock();
    worker.postToOwner(m_run, [target = QPointer<Worker>(&worker), id, question = std::move(question)] {
        {
            const std::lock_guard lock(target->m_mutex);
            if (target->m_openQuestion != id || target->m_cancelRequested)
                return; // given up while queued
            // Marks the question as on screen, so a cancel from now on no longer releases the
            // waiting worker thread.
            target->m_runningQuestion = id;
        }
        question();
        // A modal question runs the event loop, which may have destroyed the worker.
        if (!target)
            return;
        const std::lock_guard lock(target->m_mutex);
        target->m_runningQuestion = 0;
        if (target->m_openQuestion == id) {
            target->m_openQuestion = 0;
            target->m_lastAnswered = id;
        }
        target->m_answered.notify_all();
    });
    lock.lock();
    // A cancel drops a question still queued; one on screen is answered first (it returns when the user
    // closes it), unless the owner waits for the worker, which it cannot while the question runs.
    worker.m_answered.wait(lock, [&] {
        return worker.m_lastAnswered == id || worker.m_ownerWaiting ||
               (worker.m_cancelRequested && worker.m_runningQuestion != id);
    });
    if (worker.m_lastAnswered == id)
        return true;
    // Clearing the open id makes the queued call skip the question if it has not run yet.
    if (worker.m_openQuestion == id)
        worker.m_openQuestion = 0;
    return false;
}

Worker::Worker(QObject* parent) : QObject(parent) {}

Worker::~Worker() {
    requestCancel();
    wait();
}

QString Worker::unknownFailureText() {
    return QStringLiteral("Неизвестная ошибка");
}

void Worker::start(Work work, const QString& threadName) {
    // Blocks until the previous thread has returned; that run's queued finished() is then dropped,
    // since the run number changes below.
    if (m_thread)
        wait();
    {
        const std::lock_guard lock(m_mutex);
        m_cancelRequested = false;
        m_cancelHook = {};
        m_failure.clear();
        m_result.clear();
    }
    const quint64 run = ++m_run;
    // this->run is spelled out because the captured run number shadows the member function.
    m_thread.reset(QThread::create([this, work = std::move(work), run] { this->run(work, run); }));
    m_thread->setObjectName(threadName);
    setState(State::Running);
    m_thread->start();
}

void Worker::run(const Work& work, quint64 run) {
    WorkerContext context(*this, run);
    QString failure;
    try {
        work(context);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
        if (failure.isEmpty())
            failure = unknownFailureText();
    } catch (...) {
        failure = unknownFailureText();
    }
    {
        const std::lock_guard lock(m_mutex);
        m_failure = failure;
        // Cleared once the work has returned, so a later requestCancel() cannot call into objects
        // the work has already released.
        m_cancelHook = {};
    }
    postToOwner(run, [this, run] { runFinished(run); });
}

void Worker::postToOwner(quint64 run, std::function<void()> fn) {
    // Queued to this object: it runs on the owner's thread, in posting order, and not at all once the
    // worker is gone. A call of a run that start() has replaced is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, run, fn = std::move(fn)] {
            if (run == m_run)
                fn();
        },
        Qt::QueuedConnection);
}

void Worker::runFinished(quint64 run) {
    if (run != m_run || !m_thread)
        return;
    // run() posts this just before leaving, so the wait is brief, and afterwards isRunning() is
    // false when finished() is emitted.
    m_thread->wait(); // it has returned from the work and is leaving
    setState(State::Finished);
    Q_EMIT finished();
}

bool Worker::isRunning() const {
    return m_thread && !m_thread->isFinished();
}

Worker::State Worker::state() const {
    // The thread may have ended while runFinished is still queued, so this reads Finished before
    // stateChanged reports it.
    if ((m_state == State::Running || m_state == State::Finishing) && !isRunning())
        return State::Finished;
    return m_state;
}

void Worker::setState(State state) {
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void Worker::requestCancel() {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_cancelRequested) {
            m_cancelRequested = true;
            if (m_cancelHook)
                m_cancelHook();
        }
        m_answered.notify_all();
    }
    if (m_state == State::Running && isRunning())
        setState(State::Finishing);
}

void Worker::wait() {
    if (!m_thread)
        return;
    {
        const std::lock_guard lock(m_mutex);
        // Releases a worker thread blocked in askRaw; otherwise it would wait for a question the
        // blocked owner thread can never run, and both would hang.
        m_ownerWaiting = true;
        m_answered.notify_all();
    }
    m_thread->wait();
    const std::lock_guard lock(m_mutex);
    m_ownerWaiting = false;
}

QString Worker::failure() const {
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

QVariant Worker::result() const {
    const std::lock_guard lock(m_mutex);
    return m_result;
}
