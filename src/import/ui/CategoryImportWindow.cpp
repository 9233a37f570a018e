/*
 * Builds the category import window and runs its one job. The constructor lays out three counters
 * (added, skipped, total) and checks at once that the source file holds the table. prepareRun
 * hands readingJob a job that streams the table through runStreamedCategoryImport with the
 * catalogue file path, a QueuedProgress that drives the bar, and the cancel flag. The worker fills
 * m_report, and runFinished reads it after the base window's workerDone. It then shows the final
 * counters and a single message chosen in priority order: read error, bad layout, failure, then
 * the run time with a completion or cancellation note.
 */
#include "import/ui/CategoryImportWindow.h"

#include "catalogue/Catalogue.h"
#include "platform/desktop/Prompts.h"
#include "platform/mdb/SourceDatabase.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/WaitCursor.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

CategoryImportWindow::CategoryImportWindow(Catalogue& catalogue, CategoryImportKind kind,
                                           const QString& sourcePath, const QString& table, QWidget* parent)
    : ImportWindow(catalogue, QStringLiteral("PB"), QStringLiteral("Label2"), parent), m_kind(kind),
      m_sourcePath(sourcePath), m_table(table) {
    // The traits of the kind give the object name and the title, so one class serves every
    // CategoryImportKind.
    const CategoryImportTraits& traits = categoryImportTraits(kind);
    setObjectName(traits.windowName);
    setWindowTitle(traits.windowTitle);
    m_applied = counterLabel(QStringLiteral("tov_add"), this);
    m_notApplied = counterLabel(QStringLiteral("tov_mis"), this);
    m_sum = counterLabel(QStringLiteral("tov_sum"), this);
    auto* counters = new QVBoxLayout;
    counters->addWidget(counterGroup(QStringLiteral("Категории"),
                                     {{QStringLiteral("Добавлено:"), m_applied},
                                      {QStringLiteral("Пропущено:"), m_notApplied},
                                      {QStringLiteral("Итого:"), m_sum}},
                                     this));
    setCounters(counters);
    showSource(sourcePath, table);
    // The check runs as the window opens, so a missing table is reported before the user presses
    // "Начать". A success is remembered, so prepareRun does not open the file again.
    m_tableFound = findTable();
}

CategoryImportWindow::~CategoryImportWindow() = default;

bool CategoryImportWindow::findTable() {
    try {
        WaitCursor wait;
        // A SourceError and a file without the table both fall through to the same message, so the
        // caller only sees true or false.
        if (openSourceDatabase(m_sourcePath, jet3Charset(catalogue().homeFolder()))->hasTable(m_table))
            return true;
    } catch (const SourceError&) {
    }
    Prompts::instance().error(QStringLiteral("Ошибка чтения таблицы ") + m_table, QStringLiteral("Ошибка"));
    return false;
}

std::function<void()> CategoryImportWindow::prepareRun() {
    // findTable is tried again only when the first check failed. If it fails again, its own
    // message is followed by the layout message with no columns found. The empty function makes
    // start() end without a worker.
    if (!m_tableFound && !(m_tableFound = findTable())) {
        structureError();
        return {};
    }
    // The bar's range changes only when the total changes. Using std::max(all, 1) keeps a zero
    // total from producing 0..0, which would turn the bar back into a busy indicator.
    auto progress = std::make_shared<QueuedProgress<CategoryImportCounters>>(
        this, [this](int done, int all, const CategoryImportCounters&) {
            if (progressBar()->maximum() != all)
                progressBar()->setRange(0, std::max(all, 1));
            progressBar()->setValue(done);
        });
    // The columns are checked as soon as they are read, before any row is applied.
    return readingJob(m_sourcePath, [this, file = catalogueFile(), progress](SourceDatabase& source) {
        // m_report is written on the worker and only read once runFinished is called.
        m_report = runStreamedCategoryImport(file, source, m_table, m_kind, progress.get(), &cancelFlag());
    });
}

void CategoryImportWindow::structureError(const QStringList& found) {
    Prompts::instance().error(categoryStructureText(m_kind, m_table, found), QStringLiteral("Ошибка"));
}

void CategoryImportWindow::runFinished() {
    const CategoryImportCounters& c = m_report.counters;
    // The range becomes the larger of the current maximum and the rows processed, and at least 1,
    // so the bar is left filled. For example, a maximum of 40 with 50 processed gives 0..50, and a
    // busy bar (0..0) with 0 processed gives 0..1.
    progressBar()->setRange(0, std::max(std::max(progressBar()->maximum(), c.processed), 1));
    progressBar()->setValue(c.processed);
    m_applied->setText(QString::number(c.applied));
    m_notApplied->setText(QString::number(c.notApplied));
    // The total shown is applied plus not applied, not c.processed.
    m_sum->setText(QString::number(c.applied + c.notApplied));
    Prompts& prompts = Prompts::instance();
    // The window's own read error (opening or reading the file) takes precedence over the
    // report's, and it ends the reporting here.
    if (!readError().isEmpty() || !m_report.readError.isEmpty()) {
        prompts.error(readError().isEmpty() ? m_report.readError : readError(), QStringLiteral("Ошибка"));
        return;
    }
    if (m_report.outcome == ImportOutcome::BadFormat) {
        // The columns actually found in the source are listed next to the ones needed.
        structureError(m_report.sourceColumns);
        return;
    }
    if (m_report.outcome == ImportOutcome::Failed) {
        prompts.error(QStringLiteral("Ошибка импорта категорий:\n") + m_report.error,
                      QStringLiteral("Ошибка"));
        return;
    }
    // Reached only by outcomes other than BadFormat and Failed; those two show no run time.
    showRunTime(m_report.elapsedMs);
    if (m_report.outcome == ImportOutcome::Cancelled)
        prompts.information(QStringLiteral("Импорт прерван. Занесённые строки остались в базе."),
                            QStringLiteral("Внимание"));
    else
        prompts.information(QStringLiteral("Импорт завершен"), QStringLiteral("Внимание"));
}
