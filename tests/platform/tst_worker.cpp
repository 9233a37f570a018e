/*
 * Tests Worker, which runs a function on another thread and brings its progress, questions, result
 * and failure back to the thread that owns the Worker. It also tests HelperThread, which runs a
 * loop until a stop_token asks it to end. Each test calls start and then waits on a QSignalSpy of
 * finished; the spy's wait spins the test thread's event loop, which is how queued signals and
 * questions get delivered. Binary semaphores hold the test thread until the work reaches a known
 * point. Cancellation is covered three ways: cooperative polling of cancelRequested, a cancel hook
 * for a blocking call, and an open ask that gets its fallback.
 */
#include "platform/worker/HelperThread.h"
#include "platform/worker/Worker.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>
#include <semaphore>
#include <stdexcept>

class TestWorker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void progressAndResultArriveOnTheOwnerThreadInOrder();
    void cancelStopsACooperativeLoop();
    void cancelRunsTheHookOfABlockingCall();
    void questionIsAnsweredOnTheOwnerThread();
    void cancelGivesAnOpenQuestionItsFallback();
    void cancelDuringAQuestionKeepsItsAnswer();
    void destroyingWaitsForTheWork();
    void escapingExceptionBecomesTheFailure_data();
    void escapingExceptionBecomesTheFailure();
    void helperThreadIsStoppedAndJoined();
};

// One hundred progress values must arrive in order, all of them before finished. The finished
// handler checks that it sees all hundred together with the result.
void TestWorker::progressAndResultArriveOnTheOwnerThreadInOrder() {
    Worker worker;
    QList<int> seen;
    QList<QThread*> threads;
    QThread* workThread = nullptr;
    connect(&worker, &Worker::progressed, this, [&](const QVariant& value) {
        seen.append(value.toInt());
        threads.append(QThread::currentThread());
    });
    bool resultSeenAfterProgress = false;
    connect(&worker, &Worker::finished, this, [&] {
        threads.append(QThread::currentThread());
        resultSeenAfterProgress =
            seen.size() == 100 && worker.result().toString() == QStringLiteral("готово");
    });
    QSignalSpy finished(&worker, &Worker::finished);
    worker.start([&](WorkerContext& context) {
        workThread = QThread::currentThread();
        for (int i = 0; i < 100; ++i)
            context.reportProgress(i);
        context.setResult(QStringLiteral("готово"));
    });
    // wait runs the event loop for up to five seconds, which is what delivers the queued progress
    // and finished signals.
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 1);
    QVERIFY(workThread && workThread != QThread::currentThread());
    QList<int> expected;
    for (int i = 0; i < 100; ++i)
        expected.append(i);
    QCOMPARE(seen, expected);
    QVERIFY(resultSeenAfterProgress);
    // Every handler ran on the test thread, even though the values were reported from the work
    // thread.
    for (QThread* thread : threads)
        QCOMPARE(thread, QThread::currentThread());
    QVERIFY(worker.failure().isEmpty());
    QVERIFY(!worker.isRunning());
    QCOMPARE(worker.state(), Worker::State::Finished);
}

void TestWorker::cancelStopsACooperativeLoop() {
    Worker worker;
    std::atomic<int> rounds{0};
    std::binary_semaphore looping{0};
    QList<Worker::State> states;
    connect(&worker, &Worker::stateChanged, this, [&](Worker::State state) { states.append(state); });
    QSignalSpy finished(&worker, &Worker::finished);
    worker.start([&](WorkerContext& context) {
        // The work only ends once cancel is requested. The semaphore is released on the first
        // round only, so the test cancels only after the loop is really running.
        while (!context.cancelRequested()) {
            if (rounds.fetch_add(1) == 0)
                looping.release();
            QThread::usleep(200);
        }
        context.setResult(QStringLiteral("прервано"));
    });
    looping.acquire();
    QVERIFY(worker.isRunning());
    QCOMPARE(worker.state(), Worker::State::Running);
    worker.requestCancel();
    // The state switches to Finishing as soon as cancel is requested, before the work function has
    // returned.
    QCOMPARE(worker.state(), Worker::State::Finishing);
    QVERIFY(finished.wait(5000));
    QCOMPARE(worker.result().toString(), QStringLiteral("прервано"));
    QCOMPARE(states, (QList<Worker::State>{Worker::State::Running, Worker::State::Finishing,
                                           Worker::State::Finished}));
}

// blocked.acquire stands in for a call that never checks for cancellation; the hook that
// requestCancel runs releases it. hookReady ensures the hook is installed before the cancel is
// sent.
void TestWorker::cancelRunsTheHookOfABlockingCall() {
    Worker worker;
    std::binary_semaphore blocked{0};
    std::binary_semaphore hookReady{0};
    QSignalSpy finished(&worker, &Worker::finished);
    worker.start([&](WorkerContext& context) {
        context.setCancelHook([&] { blocked.release(); });
        hookReady.release();
        blocked.acquire(); // a call the token cannot reach
        // Clears the hook once the blocking call has returned, so the hook no longer refers to
        // this lambda's semaphore.
        context.setCancelHook({});
        if (context.cancelRequested())
            throw std::runtime_error("Операция прервана");
    });
    hookReady.acquire();
    worker.requestCancel();
    QVERIFY(finished.wait(5000));
    // The message of the exception that escaped the work becomes failure().
    QCOMPARE(worker.failure(), QStringLiteral("Операция прервана"));
}

// ask runs its lambda on the owner thread and blocks the work until an answer comes back; -1 is
// the value used if cancellation comes first. The two progress reports check that the question
// keeps its place in the order of messages.
void TestWorker::questionIsAnsweredOnTheOwnerThread() {
    Worker worker;
    QThread* askedOn = nullptr;
    QList<QVariant> progress;
    connect(&worker, &Worker::progressed, this, [&](const QVariant& value) { progress.append(value); });
    QSignalSpy finished(&worker, &Worker::finished);
    worker.start([&](WorkerContext& context) {
        context.reportProgress(QStringLiteral("до вопроса"));
        const int answer = context.ask<int>(
            [&] {
                askedOn = QThread::currentThread();
                return 42;
            },
            -1);
        context.reportProgress(QStringLiteral("после вопроса"));
        context.setResult(answer * 2);
    });
    QVERIFY(finished.wait(5000));
    QCOMPARE(askedOn, QThread::currentThread());
    QCOMPARE(worker.result().toInt(), 84);
    QCOMPARE(progress, (QList<QVariant>{QStringLiteral("до вопроса"), QStringLiteral("после вопроса")}));
}

void TestWorker::cancelGivesAnOpenQuestionItsFallback() {
    Worker worker;
    std::binary_semaphore asking{0};
    bool questionRan = false;
    QSignalSpy finished(&worker, &Worker::finished);
    worker.start([&](WorkerContext& context) {
        asking.release();
        context.setResult(context.ask<QString>(
            [&] {
                questionRan = true;
                return QStringLiteral("ответ");
            },
            QStringLiteral("запасной")));
    });
    asking.acquire();
    // The owner cancels without ever running its event loop for the question: the worker does not hang.
    worker.requestCancel();
    // wait blocks without handling events, so the question can never run here. ask has to return
    // the fallback on cancel, and finished is only delivered later by the spy's wait.
    worker.wait();
    QCOMPARE(worker.result().toString(), QStringLiteral("запасной"));
    QVERIFY(finished.wait(5000));
    QVERIFY(!questionRan);
}

void TestWorker::cancelDuringAQuestionKeepsItsAnswer() {
    Worker worker;
    QSignalSpy finished(&worker, &Worker::finished);
    // The cancel is requested from inside the running question. The answer it already produced is
    // kept rather than replaced by the fallback.
    worker.start([&](WorkerContext& context) {
        context.setResult(context.ask<QString>(
            [&] {
                worker.requestCancel(); // "Остановить" pressed while the prompt is on screen
                return QStringLiteral("ответ");
            },
            QStringLiteral("запасной")));
    });
    QVERIFY(finished.wait(5000));
    QCOMPARE(worker.result().toString(), QStringLiteral("ответ"));
}

void TestWorker::destroyingWaitsForTheWork() {
    std::atomic_bool workEnded{false};
    std::binary_semaphore started{0};
    QList<QVariant> progress;
    {
        // The Worker is destroyed at the end of this block while the work is still looping. Its
        // destructor must cancel, because the loop ends only on cancel, and then wait: workEnded
        // is already true afterwards.
        Worker worker;
        connect(&worker, &Worker::progressed, this, [&](const QVariant& value) { progress.append(value); });
        worker.start([&](WorkerContext& context) {
            started.release();
            while (!context.cancelRequested())
                QThread::usleep(200);
            QThread::msleep(50); // tidying up after the cancel
            context.reportProgress(1);
            workEnded = true;
        });
        started.acquire();
    }
    QVERIFY(workEnded);
    // Flushes any queued events; the progress reported after the cancel must not reach the handler
    // of the destroyed worker.
    QCoreApplication::processEvents();
    QVERIFY(progress.isEmpty()); // nothing is delivered to a worker that is gone
}

// Kind 0 throws with a message, kind 1 with an empty message, and kind 2 throws an int. The last
// two both map to unknownFailureText.
void TestWorker::escapingExceptionBecomesTheFailure_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("failure");
    QTest::newRow("runtime_error") << 0 << QStringLiteral("Нет связи с сервером");
    QTest::newRow("no message") << 1 << Worker::unknownFailureText();
    QTest::newRow("not an exception class") << 2 << Worker::unknownFailureText();
}

void TestWorker::escapingExceptionBecomesTheFailure() {
    QFETCH(int, kind);
    QFETCH(QString, failure);
    Worker worker;
    QSignalSpy finished(&worker, &Worker::finished);
    worker.start([kind](WorkerContext&) {
        if (kind == 0)
            throw std::runtime_error("Нет связи с сервером");
        if (kind == 1)
            throw std::runtime_error("");
        throw 7;
    });
    QVERIFY(finished.wait(5000));
    QCOMPARE(worker.failure(), failure);
    // A new run starts clean.
    worker.start([](WorkerContext&) {});
    QVERIFY(finished.wait(5000));
    QVERIFY(worker.failure().isEmpty());
}

void TestWorker::helperThreadIsStoppedAndJoined() {
    std::atomic<int> rounds{0};
    std::atomic_bool stopped{false};
    {
        // HelperThread's destructor at the end of the block must request stop and join, so stopped
        // is already true when checked. Waiting for three rounds ensures the thread is running
        // before that happens.
        HelperThread helper([&](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                ++rounds;
                QThread::usleep(100);
            }
            stopped = true;
        });
        while (rounds.load() < 3)
            QThread::usleep(100);
    }
    QVERIFY(stopped);
}

QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
