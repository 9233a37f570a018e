/*
 * Marks the frame closed and emits closed() once, when a close is accepted, before its deferred
 * deletion.
 */
#include "MdiChildFrame.h"

#include <QCloseEvent>

MdiChildFrame::MdiChildFrame(QWidget* parent) : QMdiSubWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
}

void MdiChildFrame::closeEvent(QCloseEvent* event) {
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted() && !m_closed) {
        m_closed = true;
        Q_EMIT closed();
    }
}
