#pragma once

#include "import/CrossImport.h"
#include "import/ui/ImportWindow.h"

class QLabel;

// The cross-reference import of one table of a source file. "Начать" reads the table and imports it on
// a worker thread with its own catalogue connection; the counters and the progress bar follow it.
class CrossImportWindow : public ImportWindow {
    Q_OBJECT
public:
    CrossImportWindow(Catalogue& catalogue, const QString& sourcePath, const QString& table,
                      QWidget* parent = nullptr);

    const CrossImportReport& report() const { return m_report; }

protected:
    std::function<void()> prepareRun() override;
    void runFinished() override;

private:
    void showProgress(int done, int all, const CrossImportCounters& counters);

    QString m_sourcePath;
    QString m_table;
    QLabel* m_producers;
    QLabel* m_items;
    QLabel* m_pairs;
    QLabel* m_skipped;
    QLabel* m_corrupt;
    QLabel* m_total;
    CrossImportReport m_report;
};
