/*
 * Counts the price source's three tables on a worker as soon as the window is built, enables
 * "Начать" once the counts are back, then runs runPriceImport on a worker. A WindowListener queues
 * the run's progress, counters, questions and error boxes to this window's thread. m_counts is
 * filled by the counting job before prepareRun reads its total, and m_report is filled by the
 * run's job before runFinished reads it. runFinished picks the message from the report's outcome,
 * and refreshCatalogue reloads the catalogue's parameters only after a finished run.
 */
#include "import/ui/PriceImportWindow.h"

#include "catalogue/Catalogue.h"
#include "platform/desktop/Prompts.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The worker's reports, handed to the window's thread; the questions and error boxes wait for the user.
class WindowListener : public PriceImportListener {
public:
    // progress and counters are only ever called on the window's thread, through queued
    // invocations on window.
    WindowListener(ImportWindow* window, std::function<void(int)> progress,
                   std::function<void(PriceImportCounters)> counters)
        : m_window(window), m_progress(std::move(progress)), m_counters(std::move(counters)) {}

    // Every percent is queued, without throttling; the import decides how often it reports.
    void progressChanged(int percent) override {
        QMetaObject::invokeMethod(
            m_window, [show = m_progress, percent] { show(percent); }, Qt::QueuedConnection);
    }
    // The first call always passes, since the clock is not yet started. Reports at 0, 40, 90 and
    // 130 ms queue only those at 0 and 130. A dropped report is not resent; runFinished shows the
    // report's final counters instead.
    void countersChanged(const PriceImportCounters& counters) override {
        // Every row reports; a few screens a second are enough.
        if (m_clock.isValid() && m_clock.elapsed() < 100)
            return;
        m_clock.start();
        // counters is captured by value, so the copy travels to the window's thread while the
        // worker goes on changing its own.
        QMetaObject::invokeMethod(
            m_window, [show = m_counters, counters] { show(counters); }, Qt::QueuedConnection);
    }
    // Blocks the worker until the user answers; only Yes continues. A stopped run or a window gone
    // first gives false, that is, no.
    bool confirmRemains(const QString& question) override {
        return m_window->askOnWindowThread<bool>(
            [question] { return Prompts::instance().question(question) == Prompts::Answer::Yes; }, false);
    }
    // The worker waits until the box is dismissed; the bool exists only because askOnWindowThread
    // needs a result type, and it is ignored.
    void stepFailed(const QString& text) override {
        m_window->askOnWindowThread<bool>(
            [text] {
                Prompts::instance().error(text, QStringLiteral("Ошибка"));
                return true;
            },
            true);
    }

private:
    ImportWindow* m_window;
    std::function<void(int)> m_progress;
    std::function<void(PriceImportCounters)> m_counters;
    // When counters were last queued; invalid until the first report.
    QElapsedTimer m_clock;
};

} // namespace

// The sum is computed here from added and missed rather than read from the counters.
void PriceImportWindow::StepLabels::show(const PriceStepCounters& c) const {
    added->setText(QString::number(c.added));
    missed->setText(QString::number(c.missed));
    sum->setText(QString::number(c.added + c.missed));
}

// "RzPB" and "Label5" become the objectNames of the base window's progress bar and "Время:" label.
PriceImportWindow::PriceImportWindow(Catalogue& catalogue, const QString& sourcePath, QWidget* parent)
    : ImportWindow(catalogue, QStringLiteral("RzPB"), QStringLiteral("Label5"), parent),
      m_source(std::make_unique<PriceSource>(sourcePath)) {
    setObjectName(QStringLiteral("TF_Import"));
    setWindowTitle(QStringLiteral("Импорт прайса"));

    auto* counters = new QVBoxLayout;
    m_groups = addGroup(QStringLiteral("Группы скидок"), QStringLiteral("gr"), counters);
    m_items = addGroup(QStringLiteral("Товары"), QStringLiteral("tov"), counters);
    m_specialPrices = addGroup(QStringLiteral("Спец.цены"), QStringLiteral("sp"), counters);
    setCounters(counters);
    showSource(sourcePath);
    stopButton()->setToolTip(QStringLiteral("Прервать импорт; все его изменения будут отменены"));
    startButton()->setEnabled(false); // until the source is counted

    // The counting job borrows the source; the window keeps owning it through m_source.
    PriceSource* source = m_source.get();
    // Not stoppable, so "Остановить" stays off while counting. countsArrived then runs on the
    // window's thread.
    runOnWorker(
        [this, source] {
            m_counts = countPriceSource(*source);
            source->closeFile(); // the run reads on its own thread
        },
        [this] { countsArrived(); }, false);
}

// Label objectNames are prefix plus a suffix, e.g. "gr" gives "gr_add", "gr_mis" and "gr_sum". The
// labels are returned so that showCounters can fill them later.
PriceImportWindow::StepLabels PriceImportWindow::addGroup(const QString& title, const QString& prefix,
                                                          QVBoxLayout* layout) {
    StepLabels labels{counterLabel(prefix + QStringLiteral("_add"), this),
                      counterLabel(prefix + QStringLiteral("_mis"), this),
                      counterLabel(prefix + QStringLiteral("_sum"), this)};
    layout->addWidget(counterGroup(title,
                                   {{QStringLiteral("Добавлено:"), labels.added},
                                    {QStringLiteral("Пропущено:"), labels.missed},
                                    {QStringLiteral("Итого:"), labels.sum}},
                                   this));
    return labels;
}

// m_counted is set even when the file failed to open. An open error shows only its box and leaves
// "Начать" disabled. Read errors are shown joined one per line, but the run may still start.
// counted is emitted in every case.
void PriceImportWindow::countsArrived() {
    m_counted = true;
    Prompts& prompts = Prompts::instance();
    if (!m_counts.openError.isEmpty()) {
        prompts.error(m_counts.openError, QStringLiteral("Ошибка"));
    } else {
        if (!m_counts.readErrors.isEmpty())
            prompts.error(m_counts.readErrors.join(QLatin1Char('\n')), QStringLiteral("Ошибка"));
        startButton()->setEnabled(true);
        startButton()->setFocus();
    }
    Q_EMIT counted();
}

// The lists are refreshed whatever the outcome; parameters are reloaded only when the run
// finished.
void PriceImportWindow::refreshCatalogue() {
    catalogue().refreshLists();
    if (m_report.outcome == ImportOutcome::Finished)
        catalogue().loadParameters();
}

std::function<void()> PriceImportWindow::prepareRun() {
    // Shared, so the listener lives as long as the job's copy of it, on whichever thread holds it
    // last.
    auto listener = std::make_shared<WindowListener>(
        this, [this](int percent) { showProgress(percent); },
        [this](PriceImportCounters c) { showCounters(c); });
    // The catalogue file and the log folder are resolved here on the window's thread; the job only
    // carries them.
    return [this, file = catalogueFile(), logs = logFolder(), listener, source = m_source.get(),
            total = m_counts.total] {
        // Written on the worker; runFinished reads it only after the job has returned.
        m_report = runPriceImport(file, logs, *source, total, *listener, &cancelFlag());
    };
}

void PriceImportWindow::showProgress(int percent) {
    progressBar()->setValue(percent);
}

void PriceImportWindow::showCounters(const PriceImportCounters& counters) {
    m_groups.show(counters.groups);
    m_items.show(counters.items);
    m_specialPrices.show(counters.specialPrices);
}

// The report's counters replace whatever the throttled updates left on screen.
void PriceImportWindow::runFinished() {
    const PriceImportReport& r = m_report;
    showCounters(r.counters);
    showLogPath(r.logPath);
    Prompts& prompts = Prompts::instance();
    switch (r.outcome) {
    case ImportOutcome::Finished:
        // A finished run that reached no inserts shows only the "no new data" note, with no run
        // time and the progress bar as it was.
        if (r.insertsReached > 0) {
            showRunTime(r.elapsedMs);
            progressBar()->setValue(100);
            prompts.information(QStringLiteral("Импорт завершен"), QStringLiteral("Внимание"));
        } else {
            prompts.information(QStringLiteral("Новые данные не были занесенны в базу!"));
        }
        break;
    case ImportOutcome::Cancelled:
        prompts.information(
            QStringLiteral("Импорт прерван. Все его изменения отменены, база осталась прежней."),
            QStringLiteral("Внимание"));
        break;
    case ImportOutcome::BadFormat:
    case ImportOutcome::Failed:
        // When the lock was refused, its text is shown as it stands, without the import-failure
        // prefix.
        prompts.error(r.lockRefused
                          ? r.error
                          : QStringLiteral("Ошибка импорта прайса, изменения отменены:\n") + r.error,
                      QStringLiteral("Ошибка"));
        break;
    }
    // A missing log path warns, except after a refused lock.
    if (r.logPath.isEmpty() && !r.lockRefused)
        prompts.warning(QStringLiteral("Не удалось записать журнал импорта в папку LOG"),
                        QStringLiteral("Внимание"));
}
