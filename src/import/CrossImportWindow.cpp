/*
 * Runs a cross-reference import inside a dialog. start reads the named table from the source file
 * and calls runCrossImport on a worker thread. QueuedProgress passes throttled snapshots of the
 * counters back to the window's thread for showProgress. runFinished, given as the worker's
 * completion callback, shows the final counters and at most one message for the outcome. m_report
 * and m_readError are written in the worker's function and read in runFinished.
 */
#include "CrossImportWindow.h"

#include "catalogue/Catalogue.h"
#include "platform/desktop/Prompts.h"
#include "platform/mdb/SourceDatabase.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds one counter row: a caption, the value label, then a stretch that keeps both at the left.
QGroupBox* group(const QString& title, const QString& caption, QLabel* value, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(new QLabel(caption, box));
    layout->addWidget(value);
    layout->addStretch();
    return box;
}

// Hands the worker's progress to the window's thread.
class QueuedProgress : public CrossImportObserver {
public:
    explicit QueuedProgress(QObject* receiver, std::function<void(int, int, CrossImportCounters)> show)
        : m_receiver(receiver), m_show(std::move(show)) {}
    void rowDone(int done, int all, const CrossImportCounters& counters) override {
        // The throttle decides which rows are reported, so only some calls post to the window.
        if (!m_throttle.due(done, all))
            return;
        // The counters are captured by value, so the window gets a snapshot while the worker keeps
        // counting; the receiver, as context, makes the queued functor run on its thread.
        QMetaObject::invokeMethod(
            m_receiver, [show = m_show, done, all, counters] { show(done, all, counters); },
            Qt::QueuedConnection);
    }

private:
    QObject* m_receiver;
    std::function<void(int, int, CrossImportCounters)> m_show;
    ProgressThrottle m_throttle;
};

} // namespace

CrossImportWindow::CrossImportWindow(Catalogue& catalogue, const QString& sourcePath, const QString& table,
                                     QWidget* parent)
    : ImportDialog(parent), m_catalogue(catalogue), m_sourcePath(sourcePath), m_table(table),
      m_time(makeRunTimeLabels(QStringLiteral("Label4"), this)) {
    setObjectName(QStringLiteral("TfrmImportCross"));
    setWindowTitle(QStringLiteral("Импорт кроссировок"));

    const QString added = QStringLiteral("Добавлено:");
    m_producers = makeCounterLabel(QStringLiteral("pro"), this);
    m_items = makeCounterLabel(QStringLiteral("item"), this);
    m_pairs = makeCounterLabel(QStringLiteral("cross"), this);
    m_skipped = makeCounterLabel(QStringLiteral("skip"), this);
    m_corrupt = makeCounterLabel(QStringLiteral("corrupt"), this);
    m_total = makeCounterLabel(QStringLiteral("total"), this);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    // The bar shows 0 to 100 until a progress report replaces the range with the row count.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    stopButton()->setToolTip(
        QStringLiteral("Прервать импорт после текущей строки; уже занесённые строки останутся"));

    auto* totals = new QGridLayout;
    totals->addWidget(new QLabel(QStringLiteral("Пропущено:"), this), 0, 0);
    totals->addWidget(m_skipped, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Неверный формат:"), this), 1, 0);
    totals->addWidget(m_corrupt, 1, 1);
    totals->addWidget(new QLabel(QStringLiteral("Итого:"), this), 2, 0);
    totals->addWidget(m_total, 2, 1);
    totals->addWidget(m_time.caption, 3, 0);
    totals->addWidget(m_time.value, 3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group(QStringLiteral("Производители"), added, m_producers, this));
    layout->addWidget(group(QStringLiteral("Детали"), added, m_items, this));
    layout->addWidget(group(QStringLiteral("Кроссировки"), added, m_pairs, this));
    layout->addLayout(totals);
    layout->addWidget(m_progress);
    layout->addLayout(makeButtonRow());

    connect(startButton(), &QPushButton::clicked, this, &CrossImportWindow::start);
}

void CrossImportWindow::refreshCatalogue() {
    m_catalogue.refreshTrees();
}

void CrossImportWindow::start() {
    // Guards against a second click: the start button stays disabled after a run, which allows one
    // run per opening.
    if (isRunning() || !startButton()->isEnabled())
        return;
    startButton()->setEnabled(false);
    closeButton()->setFocus();
    // This is set before the run starts, so it holds whatever the outcome.
    m_catalogue.listsDirty = true;
    m_progress->setRange(0, 0); // reading the source

    // The catalogue path and log folder are taken on this thread and copied into the worker, which
    // opens its own connection from the path.
    const QString catalogueFile = m_catalogue.connection.path();
    const QString logFolder = QDir(m_catalogue.homeFolder()).filePath(QStringLiteral("LOG"));
    // Shared ownership keeps the observer alive as long as the worker's closure holds it.
    auto progress = std::make_shared<QueuedProgress>(
        this, [this](int done, int all, CrossImportCounters c) { showProgress(done, all, c); });
    runOnWorker(
        [this, catalogueFile, logFolder, progress] {
            try {
                auto source = openSourceDatabase(m_sourcePath);
                // The whole table is read into memory here rather than streamed.
                const SourceTable table = source->readTable(m_table);
                m_report = runCrossImport(catalogueFile, logFolder, table, progress.get(), &cancelFlag());
            } catch (const SourceError& e) {
                // Only SourceError is caught here, and in that case m_report keeps its default
                // value.
                m_readError = e.message();
            }
        },
        [this] { runFinished(); });
}

void CrossImportWindow::showProgress(int done, int all, CrossImportCounters c) {
    // The range changes only when the total does; the max with 1 keeps an empty table from turning
    // the bar into a busy indicator.
    if (m_progress->maximum() != all)
        m_progress->setRange(0, std::max(all, 1));
    m_progress->setValue(done);
    m_producers->setText(QString::number(c.producers));
    m_items->setText(QString::number(c.items));
    m_pairs->setText(QString::number(c.pairs));
    m_skipped->setText(QString::number(c.skipped));
    m_corrupt->setText(QString::number(c.corrupt));
    m_total->setText(QString::number(c.total));
}

void CrossImportWindow::runFinished() {
    // A maximum of 0 means no progress report ever arrived, as with an empty table or a read
    // error, so the bar is taken out of the busy state.
    if (m_progress->maximum() == 0)
        m_progress->setRange(0, 100);
    const CrossImportCounters& c = m_report.counters;
    // The final counters are shown regardless of throttling, with the total rows as done.
    showProgress(c.total, m_progress->maximum(), c);
    Prompts& prompts = Prompts::instance();
    // At most one message, in this order: read error, bad layout, failure, then completion only
    // when the total is above zero, so an empty table ends without a message.
    if (!m_readError.isEmpty()) {
        prompts.error(m_readError, QStringLiteral("Ошибка"));
    } else if (m_report.outcome == ImportOutcome::BadFormat) {
        prompts.error(QStringLiteral("Неправельный формат таблицы!"), QStringLiteral("Ошибка"));
    } else if (m_report.outcome == ImportOutcome::Failed) {
        prompts.error(QStringLiteral("Ошибка импорта кроссировок:\n") + m_report.error,
                      QStringLiteral("Ошибка"));
    } else if (c.total > 0) {
        m_time.show(m_report.elapsedMs);
        if (m_report.outcome == ImportOutcome::Cancelled)
            prompts.information(QStringLiteral("Импорт прерван. Занесённые строки остались в базе."),
                                QStringLiteral("Внимание"));
        else
            prompts.information(QStringLiteral("Импорт завершен"), QStringLiteral("Внимание"));
    }
    // After a read error no import ran, so a missing log is not reported on top of it.
    if (m_report.logPath.isEmpty() && m_readError.isEmpty())
        prompts.warning(QStringLiteral("Не удалось записать журнал импорта в папку LOG"),
                        QStringLiteral("Внимание"));
}
