#include "orders/ui/StoredOrderView.h"

#include "catalogue/ui/ShellServices.h"
#include "catalogue/StandardError.h"
#include "orders/ui/BasketWindow.h"
#include "orders/OrderRows.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/QueryRowsModel.h"

#include <QMdiSubWindow>

void setUpStoredOrderGrid(DataGrid* grid, QueryRowsModel* model) {
    grid->setHeaderSorting(false);
    grid->setFooterVisible(false);
    grid->setModel(model);
}

void showOrderRows(QueryRowsModel* model, OrderRows rows) {
    model->setRows(rows.fields, std::move(rows.rows));
}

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

bool closeBasketWindowForEntry(ShellServices& shell, bool storePlacement) {
    auto* window = qobject_cast<BasketWindow*>(shell.basketWindow());
    if (!window)
        return true;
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
