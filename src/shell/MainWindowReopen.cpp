/*
 * Snapshots the main window's MDI children and later recreates the ones that have closed, with
 * their number, placement, maximized and active state and view state. describeChildren records
 * each visible child that is still open, in creation order. destroyClosedChildren deletes at once
 * the recorded frames that have closed but still exist. reopenChildren hands each recorded child
 * that is gone to reopenChild. reopenChild picks a factory or single-instance opener by the
 * recorded class name, restores placement and view, and the child that was active is activated
 * again.
 */
#include "MainWindow.h"

#include "catalogue/ui/RestorableView.h"
#include "shell/MdiChildFrame.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// These are compared with the object name that describeChildren recorded. A child whose name
// matches none of them is not reopened.
const QString kPriceClass = QStringLiteral("TF_Price");
const QString kNumberSearchClass = QStringLiteral("TfrmSearch");
const QString kCategorySearchClass = QStringLiteral("TfrmSearchCat");
const QString kProducerSearchClass = QStringLiteral("TfrmSearchProd");
const QString kBasketClass = QStringLiteral("TfrmBasketBrowse");
const QString kJournalClass = QStringLiteral("TF_StatOrder");
const QString kCrossEditorClass = QStringLiteral("TfrmEditCrossData");
const QString kCategoryEditorClass = QStringLiteral("TfrmEditCat");

// Gone means either the frame was destroyed, so the QPointer is null, or it is an MdiChildFrame
// whose close was accepted and that is waiting for deletion.
bool isGone(const QPointer<QMdiSubWindow>& frame) {
    const auto* own = qobject_cast<const MdiChildFrame*>(frame.data());
    return !frame || (own && own->isClosed());
}

} // namespace

QList<MainWindow::ClosedChild> MainWindow::describeChildren() const {
    QList<ClosedChild> out;
    QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        QWidget* w = sub->widget();
        // Hidden children and children already closed are left out of the record.
        if (!w || sub->isHidden() || isGone(sub))
            continue;
        ClosedChild child;
        child.frame = sub;
        child.windowClass = w->objectName();
        // A widget without a number property records 0.
        child.number = w->property(kWindowNumberProperty).toInt();
        child.maximized = sub->isMaximized();
        child.geometry = sub->geometry();
        child.active = sub == active;
        child.areaFiller = sub == m_areaFiller;
        if (const auto* view = dynamic_cast<const RestorableView*>(w))
            child.view = view->viewState();
        out << child;
    }
    return out;
}

void MainWindow::destroyClosedChildren(const QList<ClosedChild>& children) {
    for (const ClosedChild& child : children) {
        // A frame that still exists but has closed is deleted now rather than at its deferred
        // deletion. Its QPointer then goes null, so isGone stays true for the reopen.
        if (child.frame && isGone(child.frame)) {
            const std::unique_ptr<QMdiSubWindow> doomed(child.frame.data());
        }
    }
}

void MainWindow::reopenChildren(const QList<ClosedChild>& children) {
    QWidget* activeAgain = nullptr;
    for (const ClosedChild& child : children) {
        // Children that are still open are left as they are.
        if (!isGone(child.frame))
            continue;
        QWidget* w = reopenChild(child);
        if (w && child.active)
            activeAgain = w;
    }
    // Activation waits until every recorded child is back, so the one that was active before ends
    // up active whatever the order.
    if (activeAgain)
        activateChild(activeAgain);
}

QWidget* MainWindow::reopenChild(const ClosedChild& child) {
    const auto withTab = [&](const ShellWindows::Child& create, bool numbered) -> QWidget* {
        if (!create)
            return nullptr;
        if (numbered)
            m_nextWindowNumber = child.number;
        QWidget* w = create(*this);
        if (!w)
            return nullptr;
        if (numbered && !w->property(kWindowNumberProperty).isValid())
            w->setProperty(kWindowNumberProperty, child.number);
        addChild(w);
        addTab(w);
        return w;
    };
    const auto numbered = [&](const ShellWindows::Child& create) { return withTab(create, true); };
    QWidget* w = nullptr;
    if (child.windowClass == kPriceClass)
        w = withTab(m_windows.price, false);
    else if (child.windowClass == kNumberSearchClass)
        w = numbered(m_windows.search);
    else if (child.windowClass == kCategorySearchClass)
        w = numbered(m_windows.searchCat);
    else if (child.windowClass == kProducerSearchClass)
        w = numbered(m_windows.searchProd);
    else if (child.windowClass == kBasketClass)
        w = showBasketWindow();
    else if (child.windowClass == kJournalClass)
        w = showOrderJournal();
    else if (child.windowClass == kCrossEditorClass)
        w = openSingleInstance(m_crossEditor, m_windows.editCross, false);
    else if (child.windowClass == kCategoryEditorClass)
        w = openSingleInstance(m_categoryEditor, m_windows.editCat, false);
    // An unknown class, an empty factory or a factory that returns nullptr reopens nothing.
    if (!w)
        return nullptr;
    // Shown first: a window's first show puts it at its stored placement, which the old geometry overrides.
    if (QMdiSubWindow* sub = subWindowOf(w)) {
        sub->show();
        if (child.maximized) {
            sub->showMaximized();
        } else {
            sub->setGeometry(child.geometry);
        }
        if (child.areaFiller) {
            // The reopened frame takes over as the area filler, together with the geometry it now
            // has.
            m_areaFiller = sub;
            m_areaFillerGeometry = sub->geometry();
        }
    }
    // An empty recorded state leaves the view as it opened.
    if (auto* view = dynamic_cast<RestorableView*>(w); view && !child.view.isEmpty())
        view->restoreViewState(child.view);
    return w;
}
