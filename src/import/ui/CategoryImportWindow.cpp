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
    if (readSource())
        progressBar()->setRange(0, std::max(int(m_source->rows.size()), 1));
}

CategoryImportWindow::~CategoryImportWindow() = default;

bool CategoryImportWindow::readSource() {
    try {
        WaitCursor wait;
        auto source = openSourceDatabase(m_sourcePath, jet3Charset(catalogue().homeFolder()));
        m_source = std::make_unique<SourceTable>(source->readTable(m_table));
        return true;
    } catch (const SourceError&) {
        Prompts::instance().error(QStringLiteral("Ошибка чтения таблицы ") + m_table,
                                  QStringLiteral("Ошибка"));
        return false;
    }
}

bool CategoryImportWindow::checkStructure() {
    if (!m_source && !readSource())
        return false;
    return CategoryImport(catalogue().connection, *m_source, m_kind).checkStructure();
}

std::function<void()> CategoryImportWindow::prepareRun() {
    if (!checkStructure()) {
        Prompts::instance().error(QStringLiteral("Неверная структура таблицы ") + m_table,
                                  QStringLiteral("Ошибка"));
        return {};
    }
    progressBar()->setRange(0, std::max(int(m_source->rows.size()), 1));
    progressBar()->setValue(0);
    auto progress = std::make_shared<QueuedProgress<CategoryImportCounters>>(
        this, [this](int done, int, const CategoryImportCounters&) { progressBar()->setValue(done); });
    return [this, file = catalogueFile(), progress] {
        m_report = runCategoryImport(file, *m_source, m_kind, progress.get(), &cancelFlag());
    };
}

void CategoryImportWindow::runFinished() {
    const CategoryImportCounters& c = m_report.counters;
    progressBar()->setValue(c.processed);
    m_applied->setText(QString::number(c.applied));
    m_notApplied->setText(QString::number(c.notApplied));
    m_sum->setText(QString::number(c.applied + c.notApplied));
    Prompts& prompts = Prompts::instance();
    if (m_report.outcome == ImportOutcome::Failed) {
        prompts.error(QStringLiteral("Ошибка импорта категорий:\n") + m_report.error,
                      QStringLiteral("Ошибка"));
        return;
    }
    showRunTime(m_report.elapsedMs);
    if (m_report.outcome == ImportOutcome::Cancelled)
        prompts.information(QStringLiteral("Импорт прерван. Занесённые строки остались в базе."),
                            QStringLiteral("Внимание"));
    else
        prompts.information(QStringLiteral("Импорт завершен"), QStringLiteral("Внимание"));
}
