#pragma once

#include "import/CategoryImport.h"
#include "import/ui/ImportWindow.h"

#include <memory>

class QLabel;

// Files items or descriptions under categories from one table of a source file. The table is read when
// the window is created (its row count sizes the progress bar); "Начать" checks its columns and applies
// the rows on a worker thread with its own catalogue connection. The counters are shown at the end.
class CategoryImportWindow : public ImportWindow {
    Q_OBJECT
public:
    CategoryImportWindow(Catalogue& catalogue, CategoryImportKind kind, const QString& sourcePath,
                         const QString& table, QWidget* parent = nullptr);
    ~CategoryImportWindow() override;

    const CategoryImportReport& report() const { return m_report; }

protected:
    std::function<void()> prepareRun() override;
    void runFinished() override;

private:
    // Reads the table; a failure shows "Ошибка чтения таблицы ".
    bool readSource();
    bool checkStructure();

    CategoryImportKind m_kind;
    QString m_sourcePath;
    QString m_table;
    std::unique_ptr<SourceTable> m_source; // null until read
    QLabel* m_applied;
    QLabel* m_notApplied;
    QLabel* m_sum;
    CategoryImportReport m_report;
};
