/*
 * Keeps a tab strip in step with the MDI area's windows in both directions. m_windows is
 * index-aligned with the tabs: addWindow appends to both and windowGone removes from both. A
 * frame's closed signal and its destroyed signal both lead to windowGone, and whichever comes
 * second finds nothing left. m_syncing is raised while the bar changes its own tabs, so tabChosen
 * ignores the currentChanged those changes emit and activates no window in return.
 */
#include "MdiTabBar.h"

#include "shell/MdiChildFrame.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopedValueRollback>

MdiTabBar::MdiTabBar(QMdiArea* area, QWidget* parent) : QTabBar(parent), m_area(area) {
    setObjectName(QStringLiteral("MDITab"));
    setShape(QTabBar::RoundedSouth);
    setDocumentMode(true);
    setExpanding(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideRight);
    setMouseTracking(true);
    connect(m_area, &QMdiArea::subWindowActivated, this, &MdiTabBar::followActiveWindow);
    connect(this, &QTabBar::currentChanged, this, &MdiTabBar::tabChosen);
    connect(this, &QTabBar::tabBarClicked, this, &MdiTabBar::tabChosen);
}

bool MdiTabBar::addWindow(QMdiSubWindow* sub) {
    auto* frame = qobject_cast<MdiChildFrame*>(sub);
    if (!sub || m_windows.contains(sub) || (frame && frame->isClosed()))
        return false;
    {
        // syncing makes tabChosen ignore the currentChanged that addTab emits when the first tab
        // becomes current.
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        m_windows.append(sub);
        const int index = addTab(sub->windowTitle());
        setTabToolTip(index, sub->windowTitle());
    }
    connect(sub, &QObject::destroyed, this, &MdiTabBar::windowGone);
    if (frame)
        connect(frame, &MdiChildFrame::closed, this, [this, frame] { windowGone(frame); });
    connect(sub, &QWidget::windowTitleChanged, this, [this, sub](const QString& title) {
        const int index = indexOf(sub);
        if (index < 0)
            return;
        setTabText(index, title);
        setTabToolTip(index, title);
    });
    // Moves the current tab onto the area's active window, which may be the one just added.
    followActiveWindow(m_area->activeSubWindow());
    return true;
}

QMdiSubWindow* MdiTabBar::windowAt(int index) const {
    return index >= 0 && index < m_windows.size() ? m_windows[index] : nullptr;
}

int MdiTabBar::indexOf(const QMdiSubWindow* sub) const {
    for (int i = 0; i < m_windows.size(); ++i) {
        if (m_windows[i] == sub)
            return i;
    }
    return -1;
}

void MdiTabBar::windowGone(QObject* sub) {
    // Only the address is compared: the window is already half destroyed.
    for (int i = 0; i < m_windows.size(); ++i) {
        // destroyed delivers a QObject*, so the stored pointer is widened to compare with it
        // instead of the argument being cast down. A second call for a window already removed
        // finds nothing.
        if (static_cast<QObject*>(m_windows[i]) != sub)
            continue;
        // removeTab can change the current tab, and syncing keeps that change from activating a
        // window.
        const QScopedValueRollback<bool> syncing(m_syncing, true);
        m_windows.removeAt(i);
        removeTab(i);
        break;
    }
}

void MdiTabBar::followActiveWindow(QMdiSubWindow* sub) {
    const int index = indexOf(sub);
    if (index < 0 || index == currentIndex())
        return;
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    setCurrentIndex(index);
}

void MdiTabBar::tabChosen(int index) {
    if (m_syncing)
        return;
    QMdiSubWindow* sub = windowAt(index);
    if (!sub)
        return;
    // A minimized window is restored first so that choosing its tab shows it.
    if (sub->isMinimized())
        sub->showNormal();
    m_area->setActiveSubWindow(sub);
}
