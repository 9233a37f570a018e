/*
 * Builds the price-import dialog and drives one run from it. The constructor lays out three
 * counter boxes, a run-time line and a progress bar, then counts the source on a worker and hands
 * the result to countsArrived, which enables "Начать". start passes runPriceImport to a worker
 * together with a WindowListener. That listener queues progress and counter updates to the
 * window's thread and makes the worker wait on the remains question and the step-error boxes.
 * runFinished shows the final counters and one outcome box. m_counts and m_report are filled on
 * the worker and read in the completion callbacks.
 */
#include "PriceImportWindow.h"

#include "AskOnThread.h"

#include "catalogue/Catalogue.h"
#include "platform/desktop/Prompts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The worker's reports, handed to the window's thread; the questions and error boxes wait for the user.
class WindowListener : public PriceImportListener {
public:
    // Holds the window and the dialog's cancel flag by reference. The two callbacks are the
    // window's show methods, and they run only through queued calls on the window's thread.
    WindowListener(QObject* window, const CancelFlag& cancel, std::function<void(int)> progress,
                   std::function<void(PriceImportCounters)> counters)
        : m_window(window), m_cancel(cancel), m_progress(std::move(progress)),
          m_counters(std::move(counters)) {}

    void progressChanged(int percent) override {
        // The lambda captures copies of the callback and the percent, so the queued call does not
        // read the listener's members when it runs.
        QMetaObject::invokeMethod(
            m_window, [show = m_progress, percent] { show(percent); }, Qt::QueuedConnection);
    }
    // The first report always passes because the clock starts invalid. Any later report within 100
    // ms of the last one sent is dropped, so the newest counters may never arrive this way;
    // runFinished shows the report's counters again for that reason.
    void countersChanged(const PriceImportCounters& counters) override {
        // Every row reports; a few screens a second are enough.
        if (m_clock.isValid() && m_clock.elapsed() < 100)
            return;
        m_clock.start();
        QMetaObject::invokeMethod(
            m_window, [show = m_counters, counters] { show(counters); }, Qt::QueuedConnection);
    }
    bool confirmRemains(const QString& question) override {
        // Only a Yes answer returns true and lets the remains be written; any other answer returns
        // false.
        return askOnThread<bool>(
            m_window, [question] { return Prompts::instance().question(question) == Prompts::Answer::Yes; },
            m_cancel, false);
    }
    void stepFailed(const QString& text) override {
        // The box's result is discarded. The call is there so that the worker waits until the user
        // has closed the error before the run goes on.
        askOnThread<bool>(
            m_window,
            [text] {
                Prompts::instance().error(text, QStringLiteral("Ошибка"));
                return true;
            },
            m_cancel, true);
    }

private:
    QObject* m_window;
    const CancelFlag& m_cancel;
    std::function<void(int)> m_progress;
    std::function<void(PriceImportCounters)> m_counters;
    // Invalid until the first counters report; restarted each time a report is sent.
    QElapsedTimer m_clock;
};

} // namespace

// The total is added plus missed: 40 added and 2 missed shows 42.
void PriceImportWindow::StepLabels::show(const PriceStepCounters& c) const {
    added->setText(QString::number(c.added));
    missed->setText(QString::number(c.missed));
    sum->setText(QString::number(c.added + c.missed));
}

PriceImportWindow::PriceImportWindow(Catalogue& catalogue, const QString& sourcePath, QWidget* parent)
    : ImportDialog(parent), m_catalogue(catalogue), m_source(std::make_unique<PriceSource>(sourcePath)),
      m_time(makeRunTimeLabels(QStringLiteral("Label5"), this)) {
    setObjectName(QStringLiteral("TF_Import"));
    setWindowTitle(QStringLiteral("Импорт прайса"));

    auto* layout = new QVBoxLayout(this);
    m_groups = addGroup(QStringLiteral("Группы скидок"), QStringLiteral("gr"), layout);
    m_items = addGroup(QStringLiteral("Товары"), QStringLiteral("tov"), layout);
    m_specialPrices = addGroup(QStringLiteral("Спец.цены"), QStringLiteral("sp"), layout);
    auto* time = new QHBoxLayout;
    time->addWidget(m_time.caption);
    time->addWidget(m_time.value);
    time->addStretch();
    layout->addLayout(time);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("RzPB"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    layout->addLayout(makeButtonRow());
    stopButton()->setToolTip(QStringLiteral("Прервать импорт; все его изменения будут отменены"));
    // Only countsArrived enables the button again, and only when the file opened.
    startButton()->setEnabled(false); // until the source is counted

    connect(startButton(), &QPushButton::clicked, this, &PriceImportWindow::start);
    PriceSource* source = m_source.get();
    runOnWorker(
        [this, source] {
            m_counts = countPriceSource(*source);
            source->closeFile(); // the run reads on its own thread
        },
        [this] { countsArrived(); }, false);
}

// Each counter label's object name is the prefix plus a suffix, e.g. "gr_add". Column 2 takes the
// stretch so the numbers stay beside their captions.
PriceImportWindow::StepLabels PriceImportWindow::addGroup(const QString& title, const QString& prefix,
                                                          QVBoxLayout* layout) {
    auto* box = new QGroupBox(title, this);
    auto* grid = new QGridLayout(box);
    StepLabels labels{makeCounterLabel(prefix + QStringLiteral("_add"), box),
                      makeCounterLabel(prefix + QStringLiteral("_mis"), box),
                      makeCounterLabel(prefix + QStringLiteral("_sum"), box)};
    grid->addWidget(new QLabel(QStringLiteral("Добавлено:"), box), 0, 0);
    grid->addWidget(labels.added, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Пропущено:"), box), 1, 0);
    grid->addWidget(labels.missed, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Итого:"), box), 2, 0);
    grid->addWidget(labels.sum, 2, 1);
    grid->setColumnStretch(2, 1);
    layout->addWidget(box);
    return labels;
}

// When the file cannot be opened, one box is shown and "Начать" stays disabled. Otherwise each
// table read error gets its own box first. counted is emitted in both cases, so isCounted is true
// even for a file that cannot be imported.
void PriceImportWindow::countsArrived() {
    m_counted = true;
    Prompts& prompts = Prompts::instance();
    if (!m_counts.openError.isEmpty()) {
        prompts.error(m_counts.openError, QStringLiteral("Ошибка"));
    } else {
        for (const QString& text : m_counts.readErrors)
            prompts.error(text, QStringLiteral("Ошибка"));
        startButton()->setEnabled(true);
        startButton()->setFocus();
    }
    Q_EMIT counted();
}

// The lists are reloaded after every run. The contact parameters are reloaded only for a Finished
// run, since the other outcomes undo the whole transaction.
void PriceImportWindow::refreshCatalogue() {
    m_catalogue.refreshLists();
    if (m_report.outcome == ImportOutcome::Finished)
        m_catalogue.loadParameters();
}

void PriceImportWindow::start() {
    // A second click, or a call before counting, does nothing. Disabling the button keeps each
    // opening to one run.
    if (isRunning() || !startButton()->isEnabled())
        return;
    startButton()->setEnabled(false);
    closeButton()->setFocus();
    m_catalogue.listsDirty = true;

    // runPriceImport opens its own connection, so only the file path crosses to the worker.
    const QString catalogueFile = m_catalogue.connection.path();
    const QString logFolder = QDir(m_catalogue.homeFolder()).filePath(QStringLiteral("LOG"));
    // The worker lambda owns a shared pointer to the listener, which keeps it alive for as long as
    // that lambda exists.
    auto listener = std::make_shared<WindowListener>(
        this, cancelFlag(), [this](int percent) { showProgress(percent); },
        [this](PriceImportCounters c) { showCounters(c); });
    PriceSource* source = m_source.get();
    // Copied so the worker never reads m_counts.
    const int total = m_counts.total;
    runOnWorker(
        [this, catalogueFile, logFolder, listener, source, total] {
            m_report = runPriceImport(catalogueFile, logFolder, *source, total, *listener, &cancelFlag());
        },
        [this] { runFinished(); });
}

void PriceImportWindow::showProgress(int percent) {
    m_progress->setValue(percent);
}

void PriceImportWindow::showCounters(const PriceImportCounters& counters) {
    m_groups.show(counters.groups);
    m_items.show(counters.items);
    m_specialPrices.show(counters.specialPrices);
}

void PriceImportWindow::runFinished() {
    const PriceImportReport& r = m_report;
    showCounters(r.counters);
    Prompts& prompts = Prompts::instance();
    switch (r.outcome) {
    case ImportOutcome::Finished:
        // A run that reached no insert statement shows only the "no new data" box, and both the
        // time and the progress bar stay as they were.
        if (r.insertsReached > 0) {
            m_time.show(r.elapsedMs);
            m_progress->setValue(100);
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
        // A refused lock carries the busy text in r.error, which is shown alone. Other failures
        // get the "changes undone" prefix.
        prompts.error(r.lockRefused
                          ? r.error
                          : QStringLiteral("Ошибка импорта прайса, изменения отменены:\n") + r.error,
                      QStringLiteral("Ошибка"));
        break;
    }
    // A refused run writes no log by design, so the warning is kept for runs that tried to save
    // one.
    if (r.logPath.isEmpty() && !r.lockRefused)
        prompts.warning(QStringLiteral("Не удалось записать журнал импорта в папку LOG"),
                        QStringLiteral("Внимание"));
}
