#pragma once

#include "CrossImport.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class Catalogue;

// The cross-reference import of one table of a source file. "Начать" reads the table and imports it on
// a worker thread with its own catalogue connection; the counters and the progress bar follow it, and
// "Остановить" stops it between rows. One run per opening.
class CrossImportWindow : public QDialog {
    Q_OBJECT
public:
    CrossImportWindow(Catalogue& catalogue, const QString& sourcePath, const QString& table,
                      QWidget* parent = nullptr);
    ~CrossImportWindow() override;

    void start();
    bool isRunning() const;
    const CrossImportReport& report() const { return m_report; }

Q_SIGNALS:
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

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
    QLabel* m_timeCaption;
    QLabel* m_time;
    QProgressBar* m_progress;
    QPushButton* m_start;
    QPushButton* m_stop;
    QPushButton* m_close;
    QThread* m_worker = nullptr;
    CancelFlag m_cancel{false};
    bool m_closeWhenDone = false;
    CrossImportReport m_report;
    QString m_readError;
};
