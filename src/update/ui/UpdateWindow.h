#pragma once

#include "update/UpdateRun.h"
#include "platform/ui/WaitCursor.h"
#include "platform/worker/Worker.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class Catalogue;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The data update: lists the distributor's server, fetches the changed update files, uploads the run log
// and applies the files, all on a worker thread while the window shows the progress. Modal, one run per
// opening; it closes only through "Закрыть", which is disabled while the run goes on.
class UpdateWindow : public QDialog {
    Q_OBJECT

public:
    // The window for the catalogue's parameters, or nullptr after an error box when the stored proxy
    // settings cannot be used.
    static std::unique_ptr<UpdateWindow> create(Catalogue& catalogue, QWidget* parent);

    UpdateWindow(Catalogue& catalogue, UpdateRunSettings settings, QWidget* parent = nullptr);
    ~UpdateWindow() override;

    bool running() const;

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Observer;

    void start();
    void listingFinished(const QString& error);
    void runFinished(const QString& error, const UpdateReport& report);
    void tick();
    void setDownloadText(const QString& text, bool bold);
    void setApplyText(const QString& text, bool bold);
    void showSkippedLines(const UpdateReport& report);
    void runOnWorker(Worker::Work work);
    void endWork();

    Catalogue& m_catalogue;
    UpdateRunSettings m_settings;
    std::unique_ptr<Observer> m_observer;
    std::unique_ptr<UpdateRun> m_run;
    Worker m_worker; // after what its work uses: the destructor waits for it first
    std::optional<WaitCursor> m_waitCursor;

    QLabel* m_downloadText = nullptr;
    QProgressBar* m_fileDownload = nullptr;
    QProgressBar* m_allDownload = nullptr;
    QLabel* m_applyText = nullptr;
    QProgressBar* m_fileApply = nullptr;
    QProgressBar* m_allApply = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_skippedLines = nullptr;
    // "Новых данных нет" beside the final text when the run applied nothing.
    QLabel* m_nothingNew = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QTimer* m_tick = nullptr;
};
