/*
 * Base dialog of the import windows. It builds the shared widgets (source and log lines, run time,
 * progress bar, Start/Stop/Close), places them around the counters each subclass gives
 * setCounters, and runs a single job at a time on m_worker. start() asks prepareRun for a job and
 * runOnWorker starts it, keeping the completion callback. workerDone, connected to the worker's
 * finished signal, clears the running state, calls that callback and emits finished. Closing
 * during a run only cancels and sets m_closeWhenDone, so the dialog closes from workerDone once
 * the job has returned. readingJob and reportLoggedRun give subclasses the source opening and the
 * final messages.
 */
#include "import/ui/ImportWindow.h"

#include "catalogue/Catalogue.h"
#include "platform/desktop/Prompts.h"
#include "platform/mdb/SourceDatabase.h"
#include "platform/settings/SettingsFiles.h"

#include "import/ImportLog.h"

#include "platform/ui/Placement.h"
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

void ImportWindow::changeEvent(QEvent* event) {
    // widenForTitle runs on every title change, before the base class handles the event.
    if (event->type() == QEvent::WindowTitleChange)
        widenForTitle(this);
    QDialog::changeEvent(event);
}

ImportWindow::ImportWindow(Catalogue& catalogue, const QString& progressName, const QString& timeCaptionName,
                           QWidget* parent)
    : QDialog(parent), m_catalogue(catalogue) {
    setWindowFlag(Qt::Tool);
    // Connected once here, so every run's end reaches workerDone.
    connect(&m_worker, &Worker::finished, this, &ImportWindow::workerDone);
    m_source = new QLabel(this);
    m_source->setObjectName(QStringLiteral("sourceLabel"));
    m_source->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Shown only by showSource.
    m_source->hide();
    m_log = new QLabel(this);
    m_log->setObjectName(QStringLiteral("logLabel"));
    m_log->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until showLogPath gets a non-empty path.
    m_log->hide();
    m_timeCaption = new QLabel(QStringLiteral("Время:"), this);
    m_timeCaption->setObjectName(timeCaptionName);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("lab_time"));
    m_timeCaption->hide();
    // The run time appears only once showRunTime is called.
    m_time->hide();
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(progressName);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_start = new QPushButton(QStringLiteral("Начать"), this);
    m_start->setObjectName(QStringLiteral("RzBitBtn1"));
    m_stop = new QPushButton(QStringLiteral("Остановить"), this);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setToolTip(
        QStringLiteral("Прервать импорт после текущей строки; уже занесённые строки останутся"));
    // Only runOnWorker enables Stop, and only for a stoppable run. workerDone disables it again.
    m_stop->setEnabled(false);
    m_close = new QPushButton(QStringLiteral("Закрыть"), this);
    m_close->setObjectName(QStringLiteral("RzBtn"));

    connect(m_start, &QPushButton::clicked, this, &ImportWindow::start);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        cancelRun();
        // Disabling the button after a click keeps a second click from repeating the cancel.
        m_stop->setEnabled(false);
    });
    connect(m_close, &QPushButton::clicked, this, [this] {
        // During a run, Close goes through reject(), which cancels and lets workerDone close the
        // window later. Otherwise the trees are refreshed before accepting.
        if (isRunning()) {
            reject(); // stops the run and closes when it has ended
            return;
        }
        refreshCatalogue();
        accept();
    });
}

ImportWindow::~ImportWindow() {
    // Here, not in m_worker's destructor: the work uses the subclass, whose members are gone after this.
    if (m_running) {
        cancelRun();
        // Blocks until the job returns. cancelRun is called first so the job ends at its next
        // check instead of running to the end.
        m_worker.wait();
    }
}

void ImportWindow::cancelRun() {
    m_cancel = true;
    m_worker.requestCancel(); // an open question ends with its fallback
}

// Each subclass constructor calls this once, after creating its counter labels. The counters go
// between the source line and the run-time row, and the buttons go last.
void ImportWindow::setCounters(QLayout* counters) {
    auto* time = new QHBoxLayout;
    time->addWidget(m_timeCaption);
    time->addWidget(m_time);
    time->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_source);
    layout->addLayout(counters);
    layout->addLayout(time);
    layout->addWidget(m_log);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
}

namespace {

// A long path is shortened in the middle to keep the tool window narrow; the tool tip holds it whole.
QString shownPath(const QLabel& label, const QString& path) {
    // Paths wider than 420 pixels are elided in the middle.
    constexpr int kMaxWidth = 420;
    return label.fontMetrics().elidedText(path, Qt::ElideMiddle, kMaxWidth);
}

} // namespace

void ImportWindow::showSource(const QString& file, const QString& table) {
    // The table line is appended to both the text and the tooltip, so the tooltip keeps the full
    // path plus the table. An empty table reads "не выбрана".
    showSource(file);
    const QString line =
        QStringLiteral("\nТаблица: ") + (table.isEmpty() ? QStringLiteral("не выбрана") : table);
    m_source->setText(m_source->text() + line);
    m_source->setToolTip(m_source->toolTip() + line);
}

void ImportWindow::showSource(const QString& file) {
    const QString path = QDir::toNativeSeparators(file);
    m_source->setText(QStringLiteral("Файл: ") + shownPath(*m_source, path));
    m_source->setToolTip(QStringLiteral("Файл: ") + path);
    m_source->show();
}

void ImportWindow::showLogPath(const QString& path) {
    // An empty path leaves the log line hidden.
    if (path.isEmpty())
        return;
    const QString native = QDir::toNativeSeparators(path);
    m_log->setText(QStringLiteral("Журнал: ") + shownPath(*m_log, native));
    m_log->setToolTip(native);
    m_log->show();
}

bool ImportWindow::isRunning() const {
    return m_running;
}

void ImportWindow::start() {
    // Start is disabled before prepareRun, so a second click during setup returns at once.
    if (m_running || !m_start->isEnabled())
        return;
    m_start->setEnabled(false);
    m_close->setFocus();
    // Lists are marked dirty before any row is applied, even if the run later fails or never
    // starts.
    m_catalogue.listsDirty = true;
    std::function<void()> job = prepareRun();
    // No job means no worker and m_running stays false, but finished is still emitted so listeners
    // see the end.
    if (!job) {
        Q_EMIT finished();
        return;
    }
    runOnWorker(std::move(job), [this] { runFinished(); });
}

// Does nothing while a run is going. The busy cursor set here is restored only in workerDone, one
// restore for each override.
void ImportWindow::runOnWorker(std::function<void()> work, std::function<void()> done, bool stoppable) {
    if (m_running)
        return;
    m_running = true;
    m_stop->setEnabled(stoppable);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    m_workDone = std::move(done);
    m_worker.start(
        [this, work = std::move(work)](WorkerContext& context) {
            // m_context points at the worker's context only while work runs. Forget's destructor
            // clears it on every exit, including an exception, so it never outlives that frame.
            m_context = &context;
            struct Forget {
                WorkerContext*& context;
                ~Forget() { context = nullptr; }
            } forget{m_context};
            work();
        },
        QStringLiteral("import"));
}

void ImportWindow::workerDone() {
    m_running = false;
    // The callback is moved out before being called, so m_workDone is empty afterwards and the
    // next run stores its own.
    const std::function<void()> done = std::move(m_workDone);
    m_stop->setEnabled(false);
    QGuiApplication::restoreOverrideCursor();
    done();
    Q_EMIT finished();
    // Set by closeEvent or reject during the run. Since the run has ended, the window now
    // refreshes the trees and closes.
    if (m_closeWhenDone) {
        refreshCatalogue();
        QDialog::reject();
    }
}

void ImportWindow::refreshCatalogue() {
    m_catalogue.refreshTrees();
}

std::function<void()> ImportWindow::readingJob(const QString& sourcePath,
                                               std::function<void(SourceDatabase&)> import) {
    // A 0..0 range makes QProgressBar show a busy indicator until a progress step sets a real
    // range.
    m_progress->setRange(0, 0); // until the first rows arrive
    // The charset is read here, on the window's thread. The job opens its own source on the
    // worker, which lives only for the import call. A SourceError becomes m_readError; other
    // exceptions are not caught here.
    return [this, sourcePath, charset = jet3Charset(m_catalogue.homeFolder()), import = std::move(import)] {
        try {
            auto source = openSourceDatabase(sourcePath, charset);
            import(*source);
        } catch (const SourceError& e) {
            m_readError = e.message();
        }
    };
}

void ImportWindow::reportLoggedRun(ImportOutcome outcome, int total, qint64 elapsedMs, const QString& logPath,
                                   const QString& error, const QString& failureText,
                                   const QString& badFormatText) {
    // A run that never reported progress would leave the bar busy, so the range goes back to
    // 0..100.
    if (m_progress->maximum() == 0)
        m_progress->setRange(0, 100);
    Prompts& prompts = Prompts::instance();
    // The log path is shown before any message, so it stays visible after an error too.
    showLogPath(logPath);
    // A read error is the only message, and it also skips the log warning below.
    if (!m_readError.isEmpty()) {
        prompts.error(m_readError, QStringLiteral("Ошибка"));
        return;
    }
    if (outcome == ImportOutcome::BadFormat) {
        prompts.error(badFormatText, QStringLiteral("Ошибка"));
    } else if (outcome == ImportOutcome::Failed) {
        prompts.error(failureText + QStringLiteral(":\n") + error, QStringLiteral("Ошибка"));
    } else if (total > 0) {
        showRunTime(elapsedMs);
        if (outcome == ImportOutcome::Cancelled)
            prompts.information(QStringLiteral("Импорт прерван. Занесённые строки остались в базе."),
                                QStringLiteral("Внимание"));
        else
            prompts.information(QStringLiteral("Импорт завершен"), QStringLiteral("Внимание"));
    }
    // An empty log path is taken to mean the log was not written. The warning follows whatever
    // message came before, including BadFormat and Failed.
    if (logPath.isEmpty())
        prompts.warning(QStringLiteral("Не удалось записать журнал импорта в папку LOG"),
                        QStringLiteral("Внимание"));
}

QString ImportWindow::catalogueFile() const {
    // The path the worker uses to open its own connection.
    return m_catalogue.connection.path();
}

QString ImportWindow::logFolder() const {
    // The log folder is LOG inside the catalogue's home folder.
    return QDir(m_catalogue.homeFolder()).filePath(QStringLiteral("LOG"));
}

void ImportWindow::showRunTime(qint64 elapsedMs) {
    // The time labels stay hidden until the first call.
    m_time->setText(runTimeText(elapsedMs));
    m_timeCaption->show();
    m_time->show();
}

QLabel* ImportWindow::counterLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(name);
    // A minimum width keeps the layout from shifting as the numbers get longer.
    label->setMinimumWidth(60);
    return label;
}

QGroupBox* ImportWindow::counterGroup(const QString& title, const QList<QPair<QString, QLabel*>>& lines,
                                      QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QGridLayout(box);
    // Each pair becomes a row, with the caption in column 0 and the counter in column 1.
    // Stretching column 2 keeps both against the left edge.
    for (int i = 0; i < lines.size(); ++i) {
        layout->addWidget(new QLabel(lines[i].first, box), i, 0);
        layout->addWidget(lines[i].second, i, 1);
    }
    layout->setColumnStretch(2, 1);
    return box;
}

void ImportWindow::closeEvent(QCloseEvent* event) {
    // Closing from the title bar during a run ignores the event and cancels. workerDone closes the
    // window once the job has returned.
    if (isRunning()) {
        cancelRun();
        m_closeWhenDone = true;
        event->ignore();
        return;
    }
    refreshCatalogue();
    QDialog::closeEvent(event);
}

void ImportWindow::reject() {
    // reject also handles Escape. During a run it only cancels and defers the close to workerDone.
    if (isRunning()) {
        cancelRun();
        m_closeWhenDone = true;
        return;
    }
    refreshCatalogue();
    QDialog::reject();
}
