/*
 * Shows a small application-modal notice while the database is compacted at exit. compact paints
 * the notice first, then runs compactWithBackup on a Worker. Meanwhile a local event loop that
 * skips user input keeps the notice repainting until the worker's finished signal quits it. The
 * failure text the worker collected is rethrown as AppError once the notice is hidden.
 */
#include "CompactionNotice.h"

#include "catalogue/DbMaintenance.h"
#include "catalogue/StandardError.h"
#include "platform/AppError.h"
#include "platform/worker/Worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QVBoxLayout>

CompactionNotice::CompactionNotice(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("TfrmCompactDB"));
    setWindowTitle(QString::fromUtf16(kApplicationTitle));
    setWindowModality(Qt::ApplicationModal);
    auto* text = new QLabel(QStringLiteral("Сжатие базы данных…"), this);
    text->setObjectName(QStringLiteral("Label1"));
    text->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(text);
    setMinimumWidth(280);
}

void CompactionNotice::compact(const QString& home) {
    show();
    raise();
    repaint();
    // Lets the pending show and paint events through before the work starts, so the notice is
    // actually on screen.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    Worker worker;
    QEventLoop loop;
    // Connected before start, so the finish signal cannot arrive before anything is listening for
    // it.
    connect(&worker, &Worker::finished, &loop, &QEventLoop::quit);
    worker.start([home](WorkerContext&) { compactWithBackup(home); }, QStringLiteral("compaction"));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Hidden before any throw, so an error box that follows is not covered by the notice.
    hide();
    if (!worker.failure().isEmpty())
        throw AppError(worker.failure());
}
