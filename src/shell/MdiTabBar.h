#pragma once

#include <QList>
#include <QTabBar>

class QMdiArea;
class QMdiSubWindow;

// The tab strip under the MDI area: one tab per child window that was added to it, captioned like the
// window. Choosing a tab brings its window forward; the current tab follows the active window; a window's
// tab goes away when the window is destroyed or, for an MdiChildFrame, as soon as it has closed.
class MdiTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit MdiTabBar(QMdiArea* area, QWidget* parent = nullptr);

    // Adds a tab for sub; false when sub is null or already has one.
    bool addWindow(QMdiSubWindow* sub);
    // The window of a tab; nullptr for an index out of range.
    QMdiSubWindow* windowAt(int index) const;
    // The tab of a window, -1 when it has none.
    int indexOf(const QMdiSubWindow* sub) const;

private:
    void windowGone(QObject* sub);
    void followActiveWindow(QMdiSubWindow* sub);
    void tabChosen(int index);

    QMdiArea* m_area;
    // Index-aligned with the tabs. An entry is removed when its window closes or is destroyed, so every
    // pointer here is alive.
    QList<QMdiSubWindow*> m_windows;
    bool m_syncing = false;
};
