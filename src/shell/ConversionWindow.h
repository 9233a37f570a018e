#pragma once

#include "platform/worker/Worker.h"

#include <QProgressDialog>

// The window of the delivered database's conversion at start (DB/DataBase.mdb into DB/DataBase.db): the
// conversion runs on a worker thread while the window shows the table and the rows written so far.
class ConversionWindow : public QProgressDialog {
    Q_OBJECT
public:
    explicit ConversionWindow(const QString& home, QWidget* parent = nullptr);
    ~ConversionWindow() override;

    // Shows the window and starts the worker.
    void start();
    bool isFinished() const { return m_finished; }
    // The failure's message; empty after a conversion that succeeded.
    QString failure() const { return m_failure; }

    // Starts, waits for the end while the window repaints, and reports a failure with an error message.
    // Returns whether DB/DataBase.db was made.
    bool run();

Q_SIGNALS:
    // Each text the window shows, as it shows it.
    void progressShown(const QString& text);
    void conversionFinished(bool ok);

protected:
    // The conversion cannot be stopped half-way: Esc and closing the window do nothing.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showProgress(const QString& table, qint64 done, qint64 total);
    void finish();

    QString m_home;
    QString m_failure;
    bool m_started = false;
    bool m_finished = false;
    Worker m_worker; // last: waited for before the members its work uses go
};
