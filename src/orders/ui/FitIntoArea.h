#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

// Moves the MDI frame around w, and shrinks it when it must, so that it lies wholly inside its area:
// a new window placed by the area's cascade may otherwise hang below its bottom edge.
inline void fitIntoArea(QWidget* w) {
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    if (!sub || !sub->mdiArea() || sub->isMaximized())
        return;
    const QRect area = sub->mdiArea()->viewport()->rect();
    if (area.isEmpty() || area.contains(sub->geometry()))
        return;
    QRect g = sub->geometry();
    g.setSize(g.size().boundedTo(area.size()));
    g.moveLeft(qBound(0, g.left(), area.width() - g.width()));
    g.moveTop(qBound(0, g.top(), area.height() - g.height()));
    sub->setGeometry(g);
}
