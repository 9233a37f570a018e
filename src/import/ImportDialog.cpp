/*
 * Supplies the behaviour every import window shares: the button wiring, a single worker thread and
 * deferred closing. runOnWorker starts a QThread, and its finished signal brings control back to
 * this thread in workerEnded, which runs the done callback and then emits finished. While the
 * worker runs, "Остановить", "Закрыть", Esc and the title bar only set the cancel flag, and the
 * closing ones also mark the window to close once workerEnded sees the run end. Small helpers
 * build the counter and run-time labels and throttle progress reports.
 */
#include "ImportDialog.h"

#include "ImportLog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>

ImportDialog::ImportDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlag(Qt::Tool);
    m_start = new QPushButton(QStringLiteral("Начать"), this);
    m_start->setObjectName(QStringLiteral("RzBitBtn1"));
    m_stop = new QPushButton(QStringLiteral("Остановить"), this);
    m_stop->setObjectName(QStringLiteral("stopButton"));
    m_stop->setEnabled(false);
    m_close = new QPushButton(QStringLiteral("Закрыть"), this);
    m_close->setObjectName(QStringLiteral("RzBtn"));
    // Stop only raises the flag, which the worker reads between rows; the button stays off until
    // the next run enables it.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_cancel = true;
        m_stop->setEnabled(false);
    });
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (isRunning()) {
            reject(); // stops the run and closes when it has ended
            return;
        }
        refreshCatalogue();
        accept();
    });
}

ImportDialog::~ImportDialog() {
    // Cancels a running worker and waits for it, so the thread has ended before the dialog and the
    // flag it reads go away.
    if (m_worker) {
        m_cancel = true;
        m_worker->wait();
    }
}

QHBoxLayout* ImportDialog::makeButtonRow() {
    auto* row = new QHBoxLayout;
    row->addWidget(m_start);
    row->addWidget(m_stop);
    row->addStretch();
    row->addWidget(m_close);
    return row;
}

void ImportDialog::runOnWorker(std::function<void()> work, std::function<void()> done, bool stoppable) {
    if (m_worker)
        return;
    m_stop->setEnabled(stoppable);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    m_worker = QThread::create(std::move(work));
    m_worker->setParent(this);
    // Passing this as the context object makes workerEnded run on the dialog's thread, not on the
    // worker's.
    connect(m_worker, &QThread::finished, this, [this, done = std::move(done)] { workerEnded(done); });
    m_worker->start();
}

void ImportDialog::workerEnded(const std::function<void()>& done) {
    // The pointer is cleared before done runs, so isRunning is false inside done; the event loop
    // frees the thread object later.
    m_worker->deleteLater();
    m_worker = nullptr;
    m_stop->setEnabled(false);
    QGuiApplication::restoreOverrideCursor();
    if (done)
        done();
    Q_EMIT finished();
    if (m_closeWhenDone) {
        refreshCatalogue();
        // Calls the base reject directly, because the override would now see no worker and refresh
        // the catalogue a second time.
        QDialog::reject();
    }
}

void ImportDialog::closeEvent(QCloseEvent* event) {
    if (isRunning()) {
        m_cancel = true;
        m_closeWhenDone = true;
        event->ignore();
        return;
    }
    refreshCatalogue();
    QDialog::closeEvent(event);
}

void ImportDialog::reject() {
    if (isRunning()) {
        m_cancel = true;
        m_closeWhenDone = true;
        return;
    }
    refreshCatalogue();
    QDialog::reject();
}

QLabel* makeCounterLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("0"), parent);
    label->setObjectName(objectName);
    label->setMinimumWidth(60);
    return label;
}

void RunTimeLabels::show(qint64 elapsedMs) {
    value->setText(runTimeText(elapsedMs));
    caption->show();
    value->show();
}

RunTimeLabels makeRunTimeLabels(const QString& captionObjectName, QWidget* parent) {
    RunTimeLabels labels{new QLabel(QStringLiteral("Время:"), parent), new QLabel(parent)};
    labels.caption->setObjectName(captionObjectName);
    labels.value->setObjectName(QStringLiteral("lab_time"));
    labels.caption->hide();
    labels.value->hide();
    return labels;
}

bool ProgressThrottle::due(int done, int all) {
    // With all = 1000 the step is 5: done = 7 passes only once 250 ms have gone by since the last
    // report, 10 and 1000 always pass, and the first call passes because the clock has not
    // started.
    const int step = std::max(1, all / 200);
    if (done % step != 0 && done != all && m_clock.isValid() && m_clock.elapsed() < 250)
        return false;
    m_clock.start();
    return true;
}
