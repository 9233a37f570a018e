/*
 * Keeps the price window's layout across sessions and reacts to its window events. Grid layouts
 * and splitters go to the catalogue's settings store. Placement and the clipboard check box go to
 * the per-user store, under a section keyed by the catalogue's home folder. saveSettings runs from
 * closeEvent, and showEvent restores placement and splitters on the first show only. event()
 * connects the MDI subwindow's activation once, so activation refreshes the basket whether the
 * window is an MDI child or top-level. eventFilter passes Enter from the tree to the price grid
 * and rebuilds the current item when the grid view gains focus.
 */
#include "price/ui/PriceWindow.h"

#include "catalogue/Catalogue.h"
#include "catalogue/WindowPlacement.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/PriceSplitters.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Placement.h"
#include "price/ui/HotSpotSplitter.h"
#include "price/PriceStatements.h"
#include "price/ui/PriceWindowParts.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTableView>
#include <QTreeWidget>
#include <algorithm>
#include <optional>

// ---- settings

HotSpotSplitter* PriceWindow::splitter(int index) const {
    // Maps the 1-based splitter number used in the settings to its member; any other number yields
    // null, so the loops below run only from 1 to kSplitterCount.
    switch (index) {
    case 1:
        return m_split1;
    case 2:
        return m_split2;
    case 3:
        return m_split3;
    default:
        return nullptr;
    }
}

void PriceWindow::applySplitterSettings() {
    const auto store = settingsStore(m_catalogue);
    for (int i = 1; i <= kSplitterCount; ++i) {
        HotSpotSplitter* s = splitter(i);
        const SplitterSetting setting = readSplitter(*store, i, s->position());
        s->setPosition(setting.hotSpotPosition);
        s->setHotSpotOpen(setting.hotSpotOpen);
        // An open hot spot restores the stored percent, while a closed one restores the stored
        // hot-spot position, so each state reads only one of the two values.
        if (setting.hotSpotOpen)
            s->setPercent(setting.percent);
        else
            s->setHotSpotPosition(setting.hotSpotPosition);
    }
}

void PriceWindow::saveSettings() {
    const auto store = settingsStore(m_catalogue);
    m_priceGrid->saveLayout(*store, layoutSection(), QStringLiteral("dxDBGrid1"));
    m_remainsGrid->saveLayout(*store, layoutSection(), QStringLiteral("dxDBGrid2"));
    m_analogGrid->saveLayout(*store, layoutSection(), QStringLiteral("dxDBGrid3"));
    m_basketPanel->saveLayout(*store, layoutSection(), QStringLiteral("BasketView_new"));
    for (int i = 1; i <= kSplitterCount; ++i)
        writeSplitter(*store, i, splitter(i)->percent(), splitter(i)->hotSpotPosition());
    // The catalogue store is synced before the per-user store is opened, so each file is written
    // as a whole.
    store->sync();

    // A per-user section per home folder lets each catalogue keep its own window placement and
    // check-box state.
    IniStore user(userStoreFilePath());
    const QString section = priceWindowUserSection(m_catalogue.homeFolder());
    savePlacement(this, user, section);
    user.writeBool(section, kCheckBoxKey, m_clipboardCapture->isChecked());
    user.sync();
}

// ---- events

bool PriceWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        // ParentChange can arrive more than once. The flag keeps the connection single, so one
        // activation never calls onWindowActivated twice. The flag is set only once a
        // QMdiSubWindow parent exists.
        if (!m_activationHooked) {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
                m_activationHooked = true;
                connect(sub, &QMdiSubWindow::aboutToActivate, this, &PriceWindow::onWindowActivated);
            }
        }
        break;
    case QEvent::WindowActivate:
        // Only a top-level window acts on WindowActivate; as an MDI child it is refreshed through
        // aboutToActivate instead.
        if (isWindow())
            onWindowActivated();
        break;
    default:
        break;
    }
    // Every event still reaches QWidget::event, so this handler never consumes one.
    return QWidget::event(event);
}

void PriceWindow::onWindowActivated() {
    refreshBasketCount();
    refreshBasketPanel();
}

void PriceWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show restores the placement; later shows keep wherever the window is.
    if (!m_shownOnce) {
        m_shownOnce = true;
        IniStore user(userStoreFilePath());
        const QString section = priceWindowUserSection(m_catalogue.homeFolder());
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            // The stored placement, unless the main window has just cascaded the window from the others.
            const QPoint pos = sub->pos();
            // Checked before restoring, while the other subwindows still stand where the main
            // window put them.
            const bool cascaded = cascadedByMainWindow(sub);
            restorePlacement(this, user, section);
            // A maximised subwindow keeps its maximised geometry and is not moved back.
            if (cascaded && !sub->isMaximized())
                sub->move(pos);
            // The restored geometry may come from a larger main window, so it is fitted again.
            fitIntoMdiArea();
        } else if (isWindow()) {
            restorePlacement(this, user, section);
        }
        // Once more now that the splitters have their sizes.
        applySplitterSettings();
    }
}

bool PriceWindow::cascadedByMainWindow(QMdiSubWindow* sub) const {
    QMdiArea* area = sub->mdiArea();
    if (!area)
        return false;
    QList<ChildWindow> others;
    bool activeMaximised = false;
    // StackingOrder lists the topmost window last, so walking it backwards meets the topmost
    // visible other window first, and that window alone sets activeMaximised.
    const QList<QMdiSubWindow*> stacking = area->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
        if (*it == sub || (*it)->isHidden())
            continue;
        if (others.isEmpty())
            activeMaximised = (*it)->isMaximized();
        others << ChildWindow{(*it)->widget() ? (*it)->widget()->objectName() : QString(), (*it)->pos(), 0};
    }
    // True exactly when newPriceWindowPosition finds a cascade position among the collected
    // windows.
    return newPriceWindowPosition(others, activeMaximised).has_value();
}

void PriceWindow::fitIntoMdiArea() {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area || sub->isMaximized())
        return;
    // The design size may exceed a small main window: keep the whole frame reachable.
    const QRect avail = area->viewport()->rect();
    QRect g = sub->geometry();
    g.setSize(g.size().boundedTo(avail.size()));
    // Example: a 800x600 viewport and a 900x400 frame at (300, 250) give width 800 and left
    // clamped to [0, 0] = 0; top is clamped to [0, 200], so it stays 200.
    g.moveLeft(std::clamp(g.left(), 0, std::max(0, avail.right() - g.width() + 1)));
    g.moveTop(std::clamp(g.top(), 0, std::max(0, avail.bottom() - g.height() + 1)));
    // The geometry is set only when it changed, which avoids a needless move and resize.
    if (g != sub->geometry())
        sub->setGeometry(g);
}

void PriceWindow::closeEvent(QCloseEvent* event) {
    // Settings are saved on each close event, before QWidget's own handling.
    saveSettings();
    QWidget::closeEvent(event);
}

bool PriceWindow::eventFilter(QObject* watched, QEvent* event) {
    if (m_tree && watched == m_tree && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Return or Enter in the category tree moves focus to the price grid and is consumed, so
        // the tree never handles that key itself.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_priceGrid->setFocus(Qt::TabFocusReason);
            return true;
        }
    } else if (m_priceGrid && watched == m_priceGrid->view() && event->type() == QEvent::FocusIn) {
        // Focus entering the grid view rebuilds the current item; the event still goes on to the
        // base filter.
        rebuildCurrentItem();
    }
    return QWidget::eventFilter(watched, event);
}
