/*
 * Runs the find dialog's condition once against the database and keeps every hit's id with its
 * tree id. find jumps to the first hit and findNext advances one at a time. Past the last hit, a
 * message is shown and the hits are dropped. m_findOpen, m_findPos and m_findRows are the shared
 * state, and closeFindQuery resets all three.
 */
#include "price/ui/PriceWindow.h"

#include "catalogue/Catalogue.h"
#include "platform/db/Error.h"
#include "platform/desktop/Prompts.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/LazySqlModel.h"
#include "platform/ui/QueryRowsModel.h"
#include "platform/ui/WaitCursor.h"
#include "price/ui/PriceFilterDialog.h"
#include "price/PriceReads.h"

// ---- find

void PriceWindow::find() {
    // With the check box ticked, the clipboard may prefill the dialog's number.
    captureClipboard(m_find);
    if (m_find->exec() != PriceFilterDialog::kConditionResult)
        return;
    // Any earlier search's hits are dropped before the new one runs.
    closeFindQuery();
    try {
        const WaitCursor wait;
        for (const FoundPriceRow& found :
             findPriceRows(m_catalogue.connection, m_find->clause(), m_find->clauseParams()))
            m_findRows.push_back({found.id, found.treeId});
    } catch (const db::Error& e) {
        // A failure part way through drops the hits collected so far.
        closeFindQuery();
        showDbError(e);
        return;
    }
    m_findOpen = true;
    m_findPos = 0;
    // No hits reports the end at once and closes the search again.
    if (m_findRows.empty()) {
        reportFindEnd();
        return;
    }
    goToFound();
}

void PriceWindow::findNext() {
    if (!m_findOpen)
        return;
    ++m_findPos;
    if (m_findPos >= int(m_findRows.size())) {
        reportFindEnd();
        return;
    }
    goToFound();
}

void PriceWindow::reportFindEnd() {
    Prompts::instance().information(QStringLiteral("Больше нет записей, удовлетворяющих условию поиска!"));
    closeFindQuery();
}

void PriceWindow::closeFindQuery() {
    m_findOpen = false;
    m_findPos = -1;
    m_findRows.clear();
    // shrink_to_fit frees the memory a large hit list held.
    m_findRows.shrink_to_fit();
}

void PriceWindow::goToFound() {
    const auto [id, treeId] = m_findRows.at(std::size_t(m_findPos));
    // In tree mode the hit's category is selected first. A tree id of 0 is passed as null, so
    // locateCategory leaves the tree unchanged.
    if (m_treeMode)
        locateCategory(treeId != 0 ? QVariant(treeId) : QVariant());
    int row = -1;
    if (auto* lazy = qobject_cast<LazySqlModel*>(m_priceGrid->model()))
        row = lazy->rowOfKey(id);
    else if (auto* rows = qobject_cast<QueryRowsModel*>(m_priceGrid->model()))
        row = rows->locate(QStringLiteral("ID"), id);
    // A hit whose row is not in the current model leaves the grid's selection where it was.
    if (row >= 0)
        m_priceGrid->setCurrentRow(row);
}
