/*
 * Builds the cross-reference import window and runs it through the base window's logged-import
 * helpers. Producers, items and pairs each get a group, and skipped, corrupt and total share a
 * grid below them. prepareRun passes the source path, table, report and runStreamedCrossImport to
 * loggedImportJob, with a callback that repaints the bar and all six counters from each progress
 * step. runFinished repaints once more from the final counters and leaves the messages to
 * reportLoggedRun.
 */
#include "import/ui/CrossImportWindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

CrossImportWindow::CrossImportWindow(Catalogue& catalogue, const QString& sourcePath, const QString& table,
                                     QWidget* parent)
    : ImportWindow(catalogue, QStringLiteral("ProgressBar"), QStringLiteral("Label4"), parent),
      m_sourcePath(sourcePath), m_table(table) {
    setObjectName(QStringLiteral("TfrmImportCross"));
    setWindowTitle(QStringLiteral("Импорт кроссировок"));

    // One caption shared by the three "added" groups.
    const QString added = QStringLiteral("Добавлено:");
    m_producers = counterLabel(QStringLiteral("pro"), this);
    m_items = counterLabel(QStringLiteral("item"), this);
    m_pairs = counterLabel(QStringLiteral("cross"), this);
    m_skipped = counterLabel(QStringLiteral("skip"), this);
    m_corrupt = counterLabel(QStringLiteral("corrupt"), this);
    m_total = counterLabel(QStringLiteral("total"), this);

    auto* totals = new QGridLayout;
    totals->addWidget(new QLabel(QStringLiteral("Пропущено:"), this), 0, 0);
    totals->addWidget(m_skipped, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Неверный формат:"), this), 1, 0);
    totals->addWidget(m_corrupt, 1, 1);
    totals->addWidget(new QLabel(QStringLiteral("Итого:"), this), 2, 0);
    totals->addWidget(m_total, 2, 1);
    auto* counters = new QVBoxLayout;
    counters->addWidget(counterGroup(QStringLiteral("Производители"), {{added, m_producers}}, this));
    counters->addWidget(counterGroup(QStringLiteral("Детали"), {{added, m_items}}, this));
    counters->addWidget(counterGroup(QStringLiteral("Кроссировки"), {{added, m_pairs}}, this));
    counters->addLayout(totals);
    setCounters(counters);
    showSource(sourcePath, table);
}

std::function<void()> CrossImportWindow::prepareRun() {
    // Every progress step goes through showProgress, so the counters move together with the bar
    // rather than only at the end.
    return loggedImportJob(
        m_sourcePath, m_table, m_report, runStreamedCrossImport,
        [this](int done, int all, const CrossImportCounters& c) { showProgress(done, all, c); });
}

void CrossImportWindow::showProgress(int done, int all, const CrossImportCounters& c) {
    // The range is reset only when the total changes. std::max(all, 1) turns a zero total into
    // 0..1 instead of the busy 0..0.
    if (progressBar()->maximum() != all)
        progressBar()->setRange(0, std::max(all, 1));
    progressBar()->setValue(done);
    // Every counter is rewritten on each call, so a step that did not change a value still shows
    // it.
    m_producers->setText(QString::number(c.producers));
    m_items->setText(QString::number(c.items));
    m_pairs->setText(QString::number(c.pairs));
    m_skipped->setText(QString::number(c.skipped));
    m_corrupt->setText(QString::number(c.corrupt));
    m_total->setText(QString::number(c.total));
}

void CrossImportWindow::runFinished() {
    const CrossImportCounters& c = m_report.counters;
    // The final paint uses the total as the done count and keeps the bar's current maximum (at
    // least 1). For example, a maximum of 200 with a total of 150 leaves the bar at 150 of 200.
    showProgress(c.total, std::max(progressBar()->maximum(), 1), c);
    // The bad-format text is built from the columns the source actually had. reportLoggedRun picks
    // which of the texts, if any, to show.
    reportLoggedRun(m_report.outcome, c.total, m_report.elapsedMs, m_report.logPath, m_report.error,
                    QStringLiteral("Ошибка импорта кроссировок"), crossLayoutText(m_report.sourceColumns));
}
