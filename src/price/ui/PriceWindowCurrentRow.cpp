/*
 * Keeps the window's current item in step with the price grid and drives the side grids and the
 * basket from it. On a row change, `onPriceRowChanged` rebuilds the item from the row's ID,
 * number, NAME and DESCR, then opens the remains and the direct analogs for that id. A database
 * error there clears both side grids and shows the error. Putting into the basket goes through
 * `m_currentItem`: `addCurrentToBasket` takes it from the price row, `addAnalogToBasket` from the
 * analog row. `putCurrentIntoBasket` then refreshes the panel and the count only when the basket
 * changed. The other actions read the current row of the grid they are given.
 */
#include "price/ui/PriceWindow.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ui/ShellServices.h"
#include "crossref/AnalogList.h"
#include "orders/Basket.h"
#include "orders/ui/AnalogStockWindow.h"
#include "orders/ui/BranchRemainsWindow.h"
#include "orders/ui/PutIntoBasket.h"
#include "platform/db/Error.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/QueryRowsModel.h"
#include "price/BasketPanel.h"
#include "price/ui/HotSpotSplitter.h"
#include "price/PriceStatements.h"
#include "price/ui/PriceWindowParts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <optional>

// ---- current row

void PriceWindow::closeSideGrids() {
    // Both side grids are emptied together, so neither keeps showing the previous item's data.
    m_remainsModel->clear();
    m_analogModel->clear();
}

void PriceWindow::rebuildCurrentItem() {
    const int row = m_priceGrid->currentRow();
    // With no current row or an empty grid there is no item, and the callers treat the null
    // pointer as "nothing selected".
    if (row < 0 || m_priceGrid->rowCount() == 0) {
        m_currentItem.reset();
        return;
    }
    const QVariant id = m_priceGrid->value(row, QStringLiteral("ID"));
    if (id.isNull()) {
        m_currentItem.reset();
        return;
    }
    // A new `Item` replaces the old one each time, which also drops an analog left there by
    // `addAnalogToBasket`.
    m_currentItem =
        std::make_unique<Item>(id.toInt(), m_priceGrid->value(row, kNumField).toString(),
                               m_priceGrid->value(row, QStringLiteral("NAME")).toString(),
                               m_priceGrid->value(row, QStringLiteral("DESCR")).toString(), QString());
}

void PriceWindow::onPriceRowChanged() {
    rebuildCurrentItem();
    if (!m_currentItem) {
        closeSideGrids();
        return;
    }
    const int id = m_currentItem->id;
    try {
        // Remains open before the analogs are read. If reading the analogs throws, the handler
        // below clears both grids, so the remains of an item never stand beside stale analogs.
        m_remainsModel->open(m_catalogue.connection, remainsStatement(), {{QStringLiteral("id"), id}});
        const IdSet analogs = readDirectAnalogs(m_catalogue.connection, id);
        // With no direct analogs the grid is cleared instead of building `analogsStatement` over
        // an empty set.
        if (analogs.empty())
            m_analogModel->clear();
        else
            m_analogModel->open(m_catalogue.connection, analogsStatement(analogs));
    } catch (const db::Error& e) {
        closeSideGrids();
        showDbError(e);
    }
}

void PriceWindow::copyNumber(DataGrid* grid) {
    // Without a current row the clipboard is left as it was.
    if (grid->currentRow() < 0)
        return;
    QGuiApplication::clipboard()->setText(grid->currentRowValue(kNumField).toString());
}

void PriceWindow::showRemains(DataGrid* grid) {
    const int row = grid->currentRow();
    if (row < 0)
        return;
    try {
        // The window is a child of this one and takes ID, OST, PRICE, DESCR and the number from
        // the given grid's row, so any grid with those fields can open it. A `db::Error` thrown
        // while building it is shown below.
        auto* remains = new BranchRemainsWindow(m_catalogue, grid->value(row, QStringLiteral("ID")).toInt(),
                                                grid->value(row, QStringLiteral("OST")).toString(),
                                                grid->value(row, QStringLiteral("PRICE")).toDouble(),
                                                grid->value(row, QStringLiteral("DESCR")).toString(),
                                                grid->value(row, kNumField).toString(), this);
        remains->show();
    } catch (const db::Error& e) {
        showDbError(e);
    }
}

// ---- basket

void PriceWindow::addCurrentToBasket() {
    // Rebuilt first, so the basket gets the row under the cursor even if an earlier analog put
    // replaced `m_currentItem`.
    rebuildCurrentItem();
    putCurrentIntoBasket(BasketSource::PriceRow);
}

void PriceWindow::openCrossView(DataGrid* grid) {
    if (grid->currentRow() < 0)
        return;
    const QString number = grid->currentRowValue(kNumField).toString();
    // Shows the MDI sub-window if it is hidden; with no sub-window it shows the window itself,
    // before the search opens.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && sub->isHidden())
        sub->show();
    else if (!sub && isHidden())
        show();
    m_shell.openSearchWithNumber(number);
}

void PriceWindow::showAnalogStock(DataGrid* grid) {
    const int row = grid->currentRow();
    // No row or an empty grid gives a null id, so `showFor` receives `nullptr`.
    const QVariant id =
        row >= 0 && grid->rowCount() > 0 ? grid->value(row, QStringLiteral("ID")) : QVariant();
    std::optional<Item> item;
    if (!id.isNull())
        item.emplace(id.toInt(), grid->value(row, kNumField).toString(),
                     grid->value(row, grid == m_analogGrid ? QStringLiteral("name2") : QStringLiteral("NAME"))
                         .toString(),
                     grid->value(row, QStringLiteral("DESCR")).toString(), QString());
    AnalogStockWindow::showFor(m_shell, item ? &*item : nullptr, this);
}

void PriceWindow::addAnalogToBasket() {
    const int row = m_analogGrid->currentRow();
    // With no analog row, `m_currentItem` stays as it was, and that item goes into the basket with
    // the `PriceAnalog` source.
    if (row >= 0 && m_analogModel->rowCount() > 0) {
        // The analog stays the window's current item until the next row change.
        m_currentItem =
            std::make_unique<Item>(m_analogGrid->value(row, QStringLiteral("ID")).toInt(),
                                   m_analogGrid->value(row, kNumField).toString(),
                                   m_analogGrid->value(row, QStringLiteral("name2")).toString(),
                                   m_analogGrid->value(row, QStringLiteral("DESCR")).toString(), QString());
    }
    putCurrentIntoBasket(BasketSource::PriceAnalog);
}

void PriceWindow::putCurrentIntoBasket(BasketSource source) {
    // A copy: the dialog's modal loop may rebuild the current item (the grid takes the focus back).
    const std::optional<Item> item =
        m_currentItem ? std::optional<Item>(*m_currentItem) : std::optional<Item>();
    bool changed = false;
    try {
        // On a database error the message is shown and `changed` stays false, so nothing below is
        // refreshed.
        changed = putIntoBasket(m_shell, m_catalogue, item ? &*item : nullptr, source, this);
    } catch (const db::Error& e) {
        showDbError(e);
    }
    // Both refreshes run only when `putIntoBasket` reports the basket changed.
    if (!changed)
        return;
    refreshBasketPanel();
    refreshBasketCount();
}

void PriceWindow::showBasketWindow() {
    m_shell.showBasketWindow();
}

void PriceWindow::refreshBasketCount() {
    // The count comes from the shell's basket, not from the panel, so it stays right even while
    // the panel is collapsed and not refreshed.
    m_basketCount->setText(QString::number(m_shell.basket().lineCount()));
}

void PriceWindow::refreshBasketPanel() {
    // While the panel's hot spot is closed, its rows stay as they were at the last refresh made
    // while it was open.
    if (!m_split1->isHotSpotOpen())
        return;
    std::vector<QueryRowsModel::Row> rows;
    try {
        for (const BasketPanelRow& line : basketPanelRows(m_shell.basket(), m_catalogue.connection)) {
            const QVariantList values = basketPanelValues(line);
            rows.emplace_back(values.cbegin(), values.cend());
        }
    } catch (const db::Error& e) {
        // Rows gathered before the error are still passed to `setRows` below; with an error on the
        // first line the panel becomes empty.
        showDbError(e);
    }
    m_basketModel->setRows(basketPanelFields(), std::move(rows));
}
