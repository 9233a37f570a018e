#pragma once

#include "ImportRun.h"

#include <QDialog>
#include <QElapsedTimer>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QThread;

// The frame every import window shares: the buttons "Начать", "Остановить" and "Закрыть", one worker
// thread at a time, and the closing rules: "Закрыть", Esc or the title bar while the worker runs stop it
// and close the window when it has ended (with the rejected result then).
class ImportDialog : public QDialog {
    Q_OBJECT
public:
    ~ImportDialog() override;

    bool isRunning() const { return m_worker != nullptr; }

Q_SIGNALS:
    // A worker's run has ended and its results are shown.
    void finished();

protected:
    explicit ImportDialog(QWidget* parent);

    // Runs work on a new thread with the busy cursor; done then runs on this thread, followed by the
    // finished signal. stoppable enables "Остановить", which sets cancelFlag().
    void runOnWorker(std::function<void()> work, std::function<void()> done, bool stoppable = true);
    CancelFlag& cancelFlag() { return m_cancel; }

    QPushButton* startButton() const { return m_start; }
    QPushButton* stopButton() const { return m_stop; }
    QPushButton* closeButton() const { return m_close; }
    // The three buttons in a row, "Закрыть" on the right.
    QHBoxLayout* makeButtonRow();

    // What the data module refreshes when the window closes.
    virtual void refreshCatalogue() = 0;

    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void workerEnded(const std::function<void()>& done);

    QPushButton* m_start;
    QPushButton* m_stop;
    QPushButton* m_close;
    QThread* m_worker = nullptr;
    CancelFlag m_cancel{false};
    bool m_closeWhenDone = false;
};

// A counter label ("0") with its object name.
QLabel* makeCounterLabel(const QString& objectName, QWidget* parent);

// The hidden "Время:" caption and run-time labels.
struct RunTimeLabels {
    QLabel* caption;
    QLabel* value;
    void show(qint64 elapsedMs);
};
RunTimeLabels makeRunTimeLabels(const QString& captionObjectName, QWidget* parent);

// Lets through about 200 reports of a run, and one at least every quarter second; the last row always.
class ProgressThrottle {
public:
    bool due(int done, int all);

private:
    QElapsedTimer m_clock;
};
