#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class Worker;

// What the work sees of its worker; used on the worker thread only.
class WorkerContext {
public:
    // True once the owner asked to cancel; the work polls it and returns early.
    bool cancelRequested() const;
    // Called once when cancel is requested, on the owner's thread (here, at once, if it already was): for a
    // blocking call the token cannot reach (an FTP session, an SQLite statement). Clear it before what it
    // touches goes away; the hook runs under the worker's lock, so it must not call back into the worker.
    void setCancelHook(std::function<void()> hook);
    // Delivered as Worker::progressed on the owner's thread, in the order reported.
    void reportProgress(const QVariant& value);
    // Runs fn on the owner's thread, in order with progress and before finished().
    void post(std::function<void()> fn);
    // What Worker::result() returns after finished().
    void setResult(const QVariant& value);

    // Runs question on the owner's thread and blocks this thread until it answered. Returns fallback when
    // cancel is requested before the question started, or the owner waits for the worker before it answered;
    // a question already running when cancel comes is answered.
    template <typename T> T ask(std::function<T()> question, T fallback) {
        auto answer = std::make_shared<std::optional<T>>();
        const bool answered = askRaw([answer, question = std::move(question)] { *answer = question(); });
        return answered && *answer ? std::move(**answer) : std::move(fallback);
    }

private:
    friend class Worker;
    WorkerContext(Worker& worker, quint64 run) : m_worker(worker), m_run(run) {}
    bool askRaw(std::function<void()> question);

    Worker& m_worker;
    const quint64 m_run;
};

// Runs one piece of work at a time on a thread of its own, for an owner living on another thread (usually
// the user-interface thread). The Worker object belongs to the owner's thread: start(), requestCancel(),
// wait() and the getters are called there, and every signal is emitted there, through the owner's event
// loop. The work runs on the worker thread and talks back only through its WorkerContext. An exception
// escaping the work becomes failure(). The destructor requests cancel and waits.
class Worker : public QObject {
    Q_OBJECT
public:
    enum class State {
        Idle,      // never started
        Running,   // the work runs
        Finishing, // cancel was requested and the work has not returned yet
        Finished,  // the work returned; finished() has been or is about to be emitted
    };
    Q_ENUM(State)
    using Work = std::function<void(WorkerContext&)>;

    explicit Worker(QObject* parent = nullptr);
    ~Worker() override;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts work on a new thread named threadName; a previous run is waited for first (it must have been
    // cancelled or be ending, or this blocks until it does).
    void start(Work work, const QString& threadName = QStringLiteral("worker"));
    // True from start() until the work has returned.
    bool isRunning() const;
    State state() const;
    // Asks the work to stop: sets the token, runs the cancel hook, and drops a question not yet started
    // (its ask() returns the fallback). Does not wait.
    void requestCancel();
    // Blocks until the work has returned; an open question is answered with its fallback. finished()
    // still comes through the event loop.
    void wait();

    // The message of an exception the work let escape; empty when none did.
    QString failure() const;
    // What the work set with WorkerContext::setResult().
    QVariant result() const;
    // The text for an escaping exception that has no message of its own.
    static QString unknownFailureText();

Q_SIGNALS:
    void progressed(const QVariant& value);
    void stateChanged(Worker::State state);
    // Once per run, after every progressed() of the run, when the work has returned.
    void finished();

private:
    friend class WorkerContext;
    void run(const Work& work, quint64 run);
    void postToOwner(quint64 run, std::function<void()> fn);
    void setState(State state);
    void runFinished(quint64 run);

    std::unique_ptr<QThread> m_thread;
    quint64 m_run = 0; // owner's thread only
    State m_state = State::Idle;

    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_cancelRequested = false;     // guarded by m_mutex
    bool m_ownerWaiting = false;        // guarded by m_mutex
    quint64 m_questions = 0;            // guarded by m_mutex; questions asked so far
    quint64 m_openQuestion = 0;         // guarded by m_mutex; 0 when none
    quint64 m_runningQuestion = 0;      // guarded by m_mutex; the one on the owner's thread now
    quint64 m_lastAnswered = 0;         // guarded by m_mutex
    std::function<void()> m_cancelHook; // guarded by m_mutex
    QString m_failure;                  // guarded by m_mutex
    QVariant m_result;                  // guarded by m_mutex
};
