#pragma once

#include "import/DescrImport.h"
#include "import/ui/ImportWindow.h"

class QLabel;

// The description import of one table of a source file. "Начать" reads the table and imports it on a
// worker thread with its own catalogue connection; the counters and the progress bar follow it.
class DescrImportWindow : public ImportWindow {
    Q_OBJECT
public:
    DescrImportWindow(Catalogue& catalogue, const QString& sourcePath, const QString& table,
                      QWidget* parent = nullptr);

    const DescrImportReport& report() const { return m_report; }

protected:
    std::function<void()> prepareRun() override;
    void runFinished() override;

private:
    void showProgress(int done, int all, const DescrImportCounters& counters);

    QString m_sourcePath;
    QString m_table;
    QLabel* m_producers;
    QLabel* m_descriptions;
    QLabel* m_items;
    QLabel* m_changed;
    QLabel* m_skipped;
    QLabel* m_corrupt;
    QLabel* m_total;
    DescrImportReport m_report;
};
