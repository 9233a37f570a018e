#pragma once

#include "import/CategoryImport.h"
#include "import/ui/ImportWindow.h"

class QLabel;

// Files items or descriptions under categories from one table of a source file. The window checks at
// creation that the file holds the table; "Начать" streams it on a worker thread with its own catalogue
// connection: its columns are checked as soon as they are read, then the rows are applied batch by batch.
// The counters are shown at the end.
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
    // Whether the file holds the table; otherwise shows "Ошибка чтения таблицы ".
    bool findTable();
    // "Неверная структура таблицы " with the columns needed and those found.
    void structureError(const QStringList& found = {});

    CategoryImportKind m_kind;
    QString m_sourcePath;
    QString m_table;
    bool m_tableFound = false;
    QLabel* m_applied;
    QLabel* m_notApplied;
    QLabel* m_sum;
    CategoryImportReport m_report;
};
