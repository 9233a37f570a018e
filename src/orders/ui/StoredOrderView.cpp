/*
 * Helpers for the windows that list stored order entries above the lines of the selected entry.
 * setUpStoredOrderGrid prepares each grid over its QueryRowsModel, storedLineColumns describes the
 * lines grid, and entriesOverLines stacks the two grids. showOrderLines refills the lines model
 * whenever the current entry's key changes. closeBasketWindowForEntry runs before an entry's lines
 * are moved into the basket, so an open basket window is emptied and closed first.
 */
#include "orders/ui/StoredOrderView.h"

#include "catalogue/ui/ShellServices.h"
#include "catalogue/StandardError.h"
#include "orders/ui/BasketWindow.h"
#include "orders/OrderRows.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DisplayFormat.h"
#include "platform/ui/QueryRowsModel.h"

#include <QMdiSubWindow>
#include <QSplitter>

void setUpStoredOrderGrid(DataGrid* grid, QueryRowsModel* model) {
    grid->setHeaderSorting(false);
    grid->setFooterVisible(false);
    grid->setModel(model);
}

QList<GridColumn> storedLineColumns(const StoredLineColumnLook& look) {
    return {
        {.field = QStringLiteral("NUM"), .caption = look.numberCaption, .width = 110},
        {.field = QStringLiteral("QTY"),
         .caption = look.quantityCaption,
         .width = look.quantityWidth,
         .format = kFormatInteger},
        {.field = QStringLiteral("PRICE"),
         .caption = QStringLiteral("Цена"),
         .width = 80,
         .format = kFormatMoney},
        {.field = QStringLiteral("PRODUCER"), .caption = QStringLiteral("Производитель"), .width = 110},
        {.field = QStringLiteral("DESCR"), .caption = QStringLiteral("Описание"), .width = look.descrWidth},
        {.field = QStringLiteral("INFO"), .caption = QStringLiteral("Примечание"), .width = look.infoWidth},
    };
}

QSplitter* entriesOverLines(DataGrid* entries, DataGrid* lines, QWidget* parent) {
    auto* splitter = new QSplitter(Qt::Vertical, parent);
    splitter->addWidget(entries);
    splitter->addWidget(lines);
    splitter->setChildrenCollapsible(false);
    return splitter;
}

// rows is taken by value so that its row list can be moved into the model instead of copied.
void showOrderRows(QueryRowsModel* model, OrderRows rows) {
    model->setRows(rows.fields, std::move(rows.rows));
}

// A null key, as when no entry is current, clears the grid without a query. A failed read also
// clears it, so the grid never keeps the previous entry's lines after an error.
void showOrderLines(db::Connection& conn, const QVariant& key, QueryRowsModel* model) {
    if (key.isNull()) {
        model->clear();
        return;
    }
    try {
        showOrderRows(model, readLinesOfOrder(conn, key));
    } catch (const std::exception& e) {
        model->clear();
        showStandardError(e);
    }
}

// True tells the caller it may go on filling the basket; with no basket window open there is
// nothing to clear, so the answer is true at once.
bool closeBasketWindowForEntry(ShellServices& shell, bool storePlacement) {
    auto* window = qobject_cast<BasketWindow*>(shell.basketWindow());
    if (!window)
        return true;
    // A window that is sending is left untouched, and the caller must stop.
    if (window->isSending())
        return false;
    window->deleteAll();
    if (storePlacement)
        window->setPlacementStored(true);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        sub->close();
    else
        window->close();
    return true;
}
