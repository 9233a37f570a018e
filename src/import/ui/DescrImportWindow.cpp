/*
 * Builds the description import window and runs it through the base window's logged-import
 * helpers. Producers and descriptions get one counter each. Items get added, edited and skipped,
 * and corrupt and total sit in a grid below. prepareRun gives loggedImportJob the source path,
 * table, report, runStreamedDescrImport and a callback that repaints the bar and all seven
 * counters on each step. runFinished repeats that paint from the final counters and hands the
 * messages to reportLoggedRun.
 */
#include "import/ui/DescrImportWindow.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

DescrImportWindow::DescrImportWindow(Catalogue& catalogue, const QString& sourcePath, const QString& table,
                                     QWidget* parent)
    : ImportWindow(catalogue, QStringLiteral("ProgressBar"), QStringLiteral("Label4"), parent),
      m_sourcePath(sourcePath), m_table(table) {
    setObjectName(QStringLiteral("TfrmImportDescr"));
    setWindowTitle(QStringLiteral("Импорт деталей и описаний"));

    // Shared caption for the producer, description and item "added" lines.
    const QString added = QStringLiteral("Добавлено:");
    m_producers = counterLabel(QStringLiteral("pro"), this);
    m_descriptions = counterLabel(QStringLiteral("dsc"), this);
    m_items = counterLabel(QStringLiteral("item"), this);
    m_changed = counterLabel(QStringLiteral("change"), this);
    m_skipped = counterLabel(QStringLiteral("skip"), this);
    m_corrupt = counterLabel(QStringLiteral("corrupt"), this);
    m_total = counterLabel(QStringLiteral("total"), this);

    auto* totals = new QGridLayout;
    totals->addWidget(new QLabel(QStringLiteral("Неверный формат:"), this), 0, 0);
    totals->addWidget(m_corrupt, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Итого:"), this), 1, 0);
    totals->addWidget(m_total, 1, 1);
    auto* counters = new QVBoxLayout;
    counters->addWidget(counterGroup(QStringLiteral("Производители"), {{added, m_producers}}, this));
    counters->addWidget(counterGroup(QStringLiteral("Описания"), {{added, m_descriptions}}, this));
    // Skipped rows are counted under items here, unlike the cross-reference window, which puts
    // them in the bottom grid.
    counters->addWidget(counterGroup(QStringLiteral("Детали"),
                                     {{added, m_items},
                                      {QStringLiteral("Редактировано:"), m_changed},
                                      {QStringLiteral("Пропущено:"), m_skipped}},
                                     this));
    counters->addLayout(totals);
    setCounters(counters);
    showSource(sourcePath, table);
}

std::function<void()> DescrImportWindow::prepareRun() {
    // The callback runs showProgress for each step, so all counters and the bar advance together.
    return loggedImportJob(
        m_sourcePath, m_table, m_report, runStreamedDescrImport,
        [this](int done, int all, const DescrImportCounters& c) { showProgress(done, all, c); });
}

void DescrImportWindow::showProgress(int done, int all, const DescrImportCounters& c) {
    // Resizing only on a changed total avoids resetting the bar each step. A zero total becomes
    // 0..1, because 0..0 would show a busy bar.
    if (progressBar()->maximum() != all)
        progressBar()->setRange(0, std::max(all, 1));
    progressBar()->setValue(done);
    // All seven labels are rewritten on every call from the counters passed in.
    m_producers->setText(QString::number(c.producers));
    m_descriptions->setText(QString::number(c.descriptions));
    m_items->setText(QString::number(c.items));
    m_changed->setText(QString::number(c.changed));
    m_skipped->setText(QString::number(c.skipped));
    m_corrupt->setText(QString::number(c.corrupt));
    m_total->setText(QString::number(c.total));
}

void DescrImportWindow::runFinished() {
    const DescrImportCounters& c = m_report.counters;
    // The final paint marks the total as done and keeps the current maximum, raised to 1 if it was
    // 0. For example, a maximum of 80 with a total of 80 leaves the bar full.
    showProgress(c.total, std::max(progressBar()->maximum(), 1), c);
    // The layout text lists the columns found in the source. Which message appears is decided by
    // reportLoggedRun.
    reportLoggedRun(m_report.outcome, c.total, m_report.elapsedMs, m_report.logPath, m_report.error,
                    QStringLiteral("Ошибка импорта описаний"), descrLayoutText(m_report.sourceColumns));
}
