/*
 * Captures and restores where the price window stands. viewState records the mode, the current
 * category, the current item's id and its row. restoreViewState sets the mode and category, then
 * selects the row by the item's id, or else by the old row number clamped to the rows now shown.
 * When the flat list is still loading its keys, the row is chosen only after they arrive.
 */
#include "price/ui/PriceWindow.h"

#include "platform/ui/DataGrid.h"
#include "platform/ui/LazySqlModel.h"
#include "platform/ui/QueryRowsModel.h"

#include <QTreeWidget>

namespace {

const QString kTreeModeKey = QStringLiteral("treeMode");
const QString kCategoryKey = QStringLiteral("category");
const QString kItemKey = QStringLiteral("item");
const QString kRowKey = QStringLiteral("row");

// The row of the item, else the row of that number within the rows now shown; -1 when there is none.
int rowOf(const DataGrid& grid, const QVariant& item, int row) {
    int found = -1;
    if (!item.isNull()) {
        if (const auto* lazy = qobject_cast<const LazySqlModel*>(grid.model()))
            found = lazy->rowOfKey(item.toLongLong());
        else if (const auto* rows = qobject_cast<const QueryRowsModel*>(grid.model()))
            found = rows->locate(QStringLiteral("ID"), item);
    }
    // Example: an item not found, old row 40 and 25 rows shown select row 24. An empty grid gives
    // qMin(40, -1) = -1, so no row is chosen.
    if (found < 0 && row >= 0)
        found = qMin(row, grid.rowCount() - 1);
    return found;
}

} // namespace

QVariantMap PriceWindow::viewState() const {
    QVariantMap state;
    state.insert(kTreeModeKey, m_treeMode);
    if (m_treeMode && m_tree->currentItem())
        state.insert(kCategoryKey, m_tree->currentItem()->data(0, Qt::UserRole));
    state.insert(kItemKey, m_priceGrid->currentRowValue(QStringLiteral("ID")));
    state.insert(kRowKey, m_priceGrid->currentRow());
    return state;
}

void PriceWindow::restoreViewState(const QVariantMap& state) {
    // A state without the mode key restores tree mode.
    if (state.value(kTreeModeKey, true).toBool()) {
        showTreeMode();
        locateCategory(state.value(kCategoryKey));
    } else {
        showListMode();
    }
    const QVariant item = state.value(kItemKey);
    const int row = state.value(kRowKey, -1).toInt();
    const auto goToRow = [this, item, row] {
        const int target = rowOf(*m_priceGrid, item, row);
        if (target >= 0)
            m_priceGrid->setCurrentRow(target);
    };
    // The flat list reads its keys in the background: the item's row is known once they are in.
    auto* lazy = qobject_cast<LazySqlModel*>(m_priceGrid->model());
    if (lazy && lazy->isLoading())
        connect(lazy, &LazySqlModel::keysLoaded, this, goToRow, Qt::SingleShotConnection);
    else
        goToRow();
}
