#pragma once

#include "import/ImportRun.h"

#include "platform/worker/Worker.h"

#include <QDialog>
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QLayout;
class QProgressBar;
class QPushButton;
class Catalogue;
struct SourceTable;
class SourceDatabase;

// The frame every import window shares: "Начать", "Остановить", "Закрыть", a progress bar and the hidden
// run-time labels. "Начать" runs the job a subclass prepares on a worker thread; "Остановить" stops it
// between rows; "Закрыть", Esc and the title bar stop it too and close the window (rejected) once the
// worker is done. One run per opening.
class ImportWindow : public QDialog {
    Q_OBJECT
public:
    ~ImportWindow() override;

    void start();
    bool isRunning() const;
    // While the worker runs: stops it and closes the window once it is done.
    void reject() override;

    // On the worker thread during a run: runs question on this window's thread and waits for its answer;
    // fallback when the run is stopped or the window goes away first.
    template <typename T> T askOnWindowThread(std::function<T()> question, T fallback) {
        return m_context ? m_context->ask<T>(std::move(question), std::move(fallback)) : fallback;
    }

Q_SIGNALS:
    // A worker's run has ended and its results are shown.
    void finished();

protected:
    // objectNames of the progress bar and of the "Время:" label.
    ImportWindow(Catalogue& catalogue, const QString& progressName, const QString& timeCaptionName,
                 QWidget* parent);

    // Puts the subclass's counters above the progress bar and the buttons; called once by the subclass.
    void setCounters(QLayout* counters);
    // Names the file and the table being imported at the top of the window (an empty table: not chosen).
    void showSource(const QString& file, const QString& table);
    // The same for an import that reads its own tables.
    void showSource(const QString& file);
    // Names the run's log file below the counters; an empty path shows nothing.
    void showLogPath(const QString& path);

    // On the user-interface thread when "Начать" is pressed: the job for the worker, or an empty function
    // when there is nothing to run (the run then ends and "Начать" stays disabled).
    virtual std::function<void()> prepareRun() = 0;
    // On the user-interface thread once the worker's job returned.
    virtual void runFinished() = 0;
    // What the catalogue refreshes when the window closes.
    virtual void refreshCatalogue();

    // Runs work on a new thread with the busy cursor; done then runs on this thread, followed by the
    // finished signal. stoppable enables "Остановить", which sets cancelFlag().
    void runOnWorker(std::function<void()> work, std::function<void()> done, bool stoppable = true);

    // A worker job that opens sourcePath (Jet 3 text as the home's setting says) and passes it to import;
    // a source that cannot be opened leaves its message in readError().
    std::function<void()> readingJob(const QString& sourcePath, std::function<void(SourceDatabase&)> import);
    const QString& readError() const { return m_readError; }

    // The job of an import that keeps a log: run(catalogue file, log folder, source, table, observer, cancel
    // flag) streams the table and fills report; show hears the progress, rows read as they go, on this
    // window's thread.
    template <typename Report, typename Run, typename Show>
    std::function<void()> loggedImportJob(const QString& sourcePath, const QString& table, Report& report,
                                          Run run, Show show);

    // The end of a run that keeps a log: its path in the window, the boxes for a source that could not be
    // read, a wrong layout (badFormatText), a failure, a cancelled or finished run with rows, and the
    // warning for a log that was not written.
    void reportLoggedRun(ImportOutcome outcome, int total, qint64 elapsedMs, const QString& logPath,
                         const QString& error, const QString& failureText, const QString& badFormatText);

    void showRunTime(qint64 elapsedMs);
    // Passes the worker's progress to showProgress on this window's thread, at most about 200 times a run.
    template <typename Counters> class QueuedProgress;

    Catalogue& catalogue() { return m_catalogue; }
    QString catalogueFile() const;
    QString logFolder() const;
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* stopButton() const { return m_stop; }
    CancelFlag& cancelFlag() { return m_cancel; }

    static QLabel* counterLabel(const QString& name, QWidget* parent);
    // A titled group of caption/counter lines.
    static QGroupBox* counterGroup(const QString& title, const QList<QPair<QString, QLabel*>>& lines,
                                   QWidget* parent);

    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void workerDone();
    void cancelRun();

    Catalogue& m_catalogue;
    QLabel* m_source;
    QLabel* m_log;
    QLabel* m_timeCaption;
    QLabel* m_time;
    QProgressBar* m_progress;
    QPushButton* m_start;
    QPushButton* m_stop;
    QPushButton* m_close;
    CancelFlag m_cancel{false};
    bool m_running = false; // from runOnWorker() until its done has run
    std::function<void()> m_workDone;
    WorkerContext* m_context = nullptr; // the worker thread's, while its work runs
    Worker m_worker;
    bool m_closeWhenDone = false;
    QString m_readError;
};

template <typename Counters> class ImportWindow::QueuedProgress : public ImportObserver<Counters> {
public:
    QueuedProgress(QObject* receiver, std::function<void(int, int, const Counters&)> show)
        : m_receiver(receiver), m_show(std::move(show)) {}
    void rowDone(int done, int all, const Counters& counters) override {
        const int step = std::max(1, all / 200);
        if (done % step != 0 && done != all && m_clock.isValid() && m_clock.elapsed() < 250)
            return;
        m_clock.start();
        QMetaObject::invokeMethod(
            m_receiver, [show = m_show, done, all, counters] { show(done, all, counters); },
            Qt::QueuedConnection);
    }

private:
    QObject* m_receiver; // outlives the worker: the window waits for it before going away
    std::function<void(int, int, const Counters&)> m_show;
    QElapsedTimer m_clock;
};

template <typename Report, typename Run, typename Show>
std::function<void()> ImportWindow::loggedImportJob(const QString& sourcePath, const QString& table,
                                                    Report& report, Run run, Show show) {
    using Counters = decltype(report.counters);
    auto progress = std::make_shared<QueuedProgress<Counters>>(this, std::move(show));
    return readingJob(sourcePath, [this, &report, run, table, file = catalogueFile(), logs = logFolder(),
                                   progress](SourceDatabase& source) {
        report = run(file, logs, source, table, progress.get(), &cancelFlag());
        m_readError = report.readError;
    });
}
