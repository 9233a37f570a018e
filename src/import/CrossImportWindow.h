#pragma once

#include "CrossImport.h"
#include "ImportDialog.h"

class QLabel;
class QProgressBar;
class Catalogue;

// The cross-reference import of one table of a source file. "Начать" reads the table and imports it on
// a worker thread with its own catalogue connection; the counters and the progress bar follow it, and
// "Остановить" stops it between rows. One run per opening.
class CrossImportWindow : public ImportDialog {
    Q_OBJECT
public:
    CrossImportWindow(Catalogue& catalogue, const QString& sourcePath, const QString& table,
                      QWidget* parent = nullptr);

    void start();
    const CrossImportReport& report() const { return m_report; }

protected:
    void refreshCatalogue() override;

private:
    void showProgress(int done, int all, CrossImportCounters counters);
    void runFinished();

    Catalogue& m_catalogue;
    QString m_sourcePath;
    QString m_table;
    QLabel* m_producers;
    QLabel* m_items;
    QLabel* m_pairs;
    QLabel* m_skipped;
    QLabel* m_corrupt;
    QLabel* m_total;
    RunTimeLabels m_time;
    QProgressBar* m_progress;
    CrossImportReport m_report;
    QString m_readError;
};
