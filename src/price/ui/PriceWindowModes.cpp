/*
 * Switches the price window between tree mode (the category tree plus the chosen category's items)
 * and list mode (one flat list), each with or without a filter. m_treeMode, m_filterOn, m_treeSql,
 * m_itemSql and their parameters change together. The unfiltered list is the shared lazy price
 * list, counted on a worker thread. The filtered list uses m_filterModel, and tree mode reads
 * items through m_categoryModel. Header sorting is turned off in tree mode and by applying a
 * filter, and cancelling a filter in list mode turns it back on.
 */
#include "price/ui/PriceWindow.h"

#include "catalogue/Catalogue.h"
#include "platform/db/Error.h"
#include "platform/desktop/Prompts.h"
#include "platform/text/Rounding.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DisplayFormat.h"
#include "platform/ui/LazySqlModel.h"
#include "platform/ui/QueryRowsModel.h"
#include "platform/worker/Worker.h"
#include "price/PriceReads.h"
#include "price/PriceStatements.h"
#include "price/ui/PriceFilterDialog.h"
#include "price/ui/PriceWindowParts.h"
#include "price/ui/SharedPriceList.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QSplitter>
#include <QTreeWidget>
#include <sqlite3.h>

namespace {

// The width in pixels given to the tree pane each time tree mode is shown.
constexpr int kTreeShownWidth = 270;

} // namespace

// ---- modes and queries

void PriceWindow::openCategoryTree() {
    // With signals blocked, the rebuild never triggers a load per current-item change; the one
    // load runs at the end.
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    m_treeNodes.clear();
    // Nodes are linked only after all are read, so a child read before its parent still finds it
    // in m_treeNodes.
    std::vector<std::pair<QTreeWidgetItem*, int>> parents;
    QTreeWidgetItem* first = nullptr;
    int rows = 0;
    try {
        for (const CategoryRow& category :
             readCategoryTree(m_catalogue.connection, m_treeSql, m_treeParams)) {
            auto* node = new QTreeWidgetItem(QStringList(category.name));
            node->setData(0, Qt::UserRole, category.id);
            m_treeNodes.insert(category.id, node);
            parents.emplace_back(node, category.parentId);
            if (!first)
                first = node;
            ++rows;
        }
    } catch (const db::Error& e) {
        showDbError(e);
    }
    // Rows come ordered by parent and order; a node whose parent is not in the result stands at the top.
    for (const auto& [node, parentId] : parents) {
        // A parent id of 0 or one not read places the node at the top level. So does a node naming
        // itself as its parent, instead of becoming its own child.
        QTreeWidgetItem* parent = parentId != 0 ? m_treeNodes.value(parentId) : nullptr;
        if (parent && parent != node)
            parent->addChild(node);
        else
            m_tree->addTopLevelItem(node);
    }
    // The footer counts the tree nodes read.
    m_treeFooter->setText(formatDisplay(rows, kFormatCount));
    if (m_tree->topLevelItemCount() > 0)
        m_tree->topLevelItem(0)->setExpanded(true);
    // The first node read becomes current, or none for an empty tree. The blocker is still active
    // here, so the items are loaded explicitly.
    m_tree->setCurrentItem(first);
    loadCategoryItems();
}

void PriceWindow::loadCategoryItems() {
    QTreeWidgetItem* node = m_tree->currentItem();
    // A copy of the item parameters, with ID bound to the current category, or null when none is
    // current.
    QVariantMap params = m_itemParams;
    params.insert(QStringLiteral("ID"), node ? node->data(0, Qt::UserRole) : QVariant());
    try {
        m_categoryModel->open(m_catalogue.connection, m_itemSql, params);
    } catch (const db::Error& e) {
        showDbError(e);
    }
}

void PriceWindow::onTreeCurrentChanged() {
    if (m_treeMode)
        loadCategoryItems();
}

// Returns false for a null or unknown id, and the current item is then left unchanged.
bool PriceWindow::locateCategory(const QVariant& id) {
    if (id.isNull())
        return false;
    QTreeWidgetItem* node = m_treeNodes.value(id.toInt());
    if (!node)
        return false;
    m_tree->setCurrentItem(node);
    return true;
}

void PriceWindow::showPriceList() {
    // The shared model is taken once per window and kept.
    if (!m_priceList)
        m_priceList = sharedPriceList(m_catalogue);
    try {
        openPriceList(*m_priceList);
    } catch (const db::Error& e) {
        showDbError(e);
    }
    // The grid gets the model even when opening it failed.
    m_priceGrid->setModel(m_priceList.get());
    countPriceList();
}

// Shown literally: the rows arrive on demand, so the footer cannot count them. The count reads the whole
// price list (a fifth of a second at ten million rows), so it runs on a worker with its own connection and
// the total is shown when it comes, if the window still shows the price list.
void PriceWindow::countPriceList() {
    // The total goes in the footer of the item-number column.
    const auto showCount = [this](qint64 count) {
        m_priceGrid->setFooterText(m_priceGrid->columnIndex(kNumField),
                                   QStringLiteral("Всего: ") + QString::number(count));
    };
    const QString path = m_catalogue.connection.path();
    // An empty path or ":memory:" names a database that another connection cannot open, so the
    // count runs here on the window's own connection.
    if (path.isEmpty() || path == QLatin1String(":memory:")) {
        try {
            showCount(priceListCount(m_catalogue.connection));
        } catch (const db::Error& e) {
            showDbError(e);
        }
        return;
    }
    // The worker and its finished handler are created once and reused for every later count.
    if (!m_priceListCounter) {
        m_priceListCounter = new Worker(this);
        connect(m_priceListCounter, &Worker::finished, this, [this, showCount] {
            const QVariant result = m_priceListCounter->result();
            // An invalid result comes from a cancelled count. A count that arrives after the
            // window left the unfiltered list is dropped. A string result is an error message, and
            // anything else is the count.
            if (!result.isValid() || priceViewState(m_treeMode, m_filterOn).source != PriceSource::PriceList)
                return;
            if (result.typeId() == QMetaType::QString)
                showError(result.toString(), QString());
            else
                showCount(result.toLongLong());
        });
    }
    // A count still running is cancelled; its hook interrupts that count's query.
    m_priceListCounter->requestCancel();
    m_priceListCounter->start(
        [path](WorkerContext& context) {
            try {
                db::Connection conn;
                conn.open(path);
                sqlite3* handle = conn.handle();
                // sqlite3_interrupt makes the running statement fail, and that failure arrives
                // below as a db::Error.
                context.setCancelHook([handle] { sqlite3_interrupt(handle); });
                // Declared after conn, so it is destroyed first, also when an exception is thrown:
                // the hook is cleared before the handle it captures is closed.
                struct Unhook {
                    WorkerContext& context;
                    ~Unhook() { context.setCancelHook({}); }
                } unhook{context};
                context.setResult(priceListCount(conn));
            } catch (const db::Error& e) {
                // a cancelled count is no failure: a newer one follows
                if (!context.cancelRequested())
                    context.setResult(e.message());
            }
        },
        QStringLiteral("price list count"));
}

void PriceWindow::openFilteredList() {
    // The flat statement keyed by OI.ID, narrowed by the filter's condition and bound to its
    // parameters.
    LazySelect select =
        LazySelect::fromStatement(flatStatement(), QStringLiteral("OI.ID"), QStringLiteral("ID"));
    select.where = filteredListCondition(m_filterClause);
    select.params = m_filterParams;
    try {
        m_filterModel->setSelect(select);
    } catch (const db::Error& e) {
        showDbError(e);
    }
}

void PriceWindow::showListMode() {
    // Nothing happens when the window is already in list mode.
    if (!m_treeMode)
        return;
    m_treeMode = false;
    {
        const QSignalBlocker block(m_tree);
        m_tree->clear();
        m_treeNodes.clear();
    }
    m_categoryModel->clear();
    m_priceGrid->clearFooterText(m_priceGrid->columnIndex(kNumField));
    // A filtered list also points m_itemSql and m_itemParams at the list statement.
    if (m_filterOn) {
        m_itemSql = filteredListStatement(m_filterClause);
        m_itemParams = m_filterParams;
        m_priceGrid->setModel(m_filterModel);
        openFilteredList();
    } else {
        showPriceList();
    }
    // Whether header sorting is on follows priceViewState for the new mode and filter.
    m_priceGrid->setHeaderSorting(priceViewState(m_treeMode, m_filterOn).headerSorting);
    m_treePane->hide();
}

void PriceWindow::showTreeMode() {
    if (m_treeMode)
        return;
    // The current row's category and item are read before the grid's model changes, so the same
    // item can be found again in tree mode.
    const QVariant cid = m_priceGrid->currentRowValue(QStringLiteral("CID"));
    const QVariant id = m_priceGrid->currentRowValue(QStringLiteral("ID"));

    m_treeMode = true;
    m_priceGrid->setModel(m_categoryModel);
    m_priceGrid->clearFooterText(m_priceGrid->columnIndex(kNumField));
    m_priceGrid->setHeaderSorting(false);
    // Column -1 clears the sort indicator.
    m_priceGrid->setSortIndicator(-1, Qt::AscendingOrder);
    // The filtered flat list is emptied, since tree mode reads through the category model.
    m_filterModel->clear();
    m_itemSql = m_filterOn ? filteredCategoryItemsStatement(m_filterClause) : categoryItemsStatement();
    m_itemParams = m_filterOn ? m_filterParams : QVariantMap();
    openCategoryTree();
    // The item's row is looked up only when its category was found and selected.
    if (locateCategory(cid)) {
        const int row = m_categoryModel->locate(QStringLiteral("ID"), id);
        if (row >= 0)
            m_priceGrid->setCurrentRow(row);
    }
    m_treePane->show();
    // Example: sizes 200 and 800 give a total of 1000, so the panes become 270 and 730. A total
    // below 270 leaves the second pane 0.
    QList<int> sizes = m_treeSplitter->sizes();
    if (sizes.size() == 2) {
        const int total = sizes[0] + sizes[1];
        m_treeSplitter->setSizes({kTreeShownWidth, qMax(0, total - kTreeShownWidth)});
    }
}

void PriceWindow::onSortRequested(int column, Qt::SortOrder order) {
    // Only the unfiltered list on the shared model sorts here, and the sort reorders that list in
    // every window that holds it.
    if (priceViewState(m_treeMode, m_filterOn).source != PriceSource::PriceList || !m_priceList)
        return;
    try {
        sortPriceList(*m_priceList, m_priceGrid->column(column).field, order == Qt::DescendingOrder);
    } catch (const db::Error&) {
        // A column the statement cannot order by leaves the list empty until the mode changes.
    }
}

// ---- filter

void PriceWindow::captureClipboard(PriceFilterDialog* dialog) {
    // Capture happens only while the clipboard check box is ticked.
    if (!m_clipboardCapture->isChecked())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text();
    // Text with a digit and at most 50 characters is taken as a number and cleared from the
    // clipboard, so it is used only once.
    if (hasDigit(text) && text.size() <= 50) {
        dialog->setNumberText(text);
        clipboard->clear();
    }
}

void PriceWindow::editFilter() {
    captureClipboard(m_filter);
    if (m_filter->exec() != PriceFilterDialog::kConditionResult)
        return;
    applyFilter(m_filter->clause(), m_filter->clauseParams());
}

void PriceWindow::applyFilter(const QString& clause, const QVariantMap& params) {
    m_filterClause = clause;
    m_filterParams = params;
    // Decided before the grid changes, since such a filter ends in list mode.
    const bool toList = filterNeedsListMode(clause);
    m_priceGrid->clearFooterText(m_priceGrid->columnIndex(kNumField));
    m_priceGrid->setHeaderSorting(false);
    m_priceGrid->setSortIndicator(-1, Qt::AscendingOrder);
    // In tree mode both the tree and item statements take the filter, so each later read is
    // filtered.
    if (m_treeMode) {
        m_itemSql = filteredCategoryItemsStatement(clause);
        m_itemParams = params;
        m_treeSql = filteredTreeStatement(clause);
        m_treeParams = params;
        // A number filter goes on to list mode at once, which reads neither the tree nor the category.
        if (toList)
            m_categoryModel->clear();
        else
            openCategoryTree();
    } else {
        m_itemSql = filteredListStatement(clause);
        m_itemParams = params;
        m_priceGrid->setModel(m_filterModel);
        openFilteredList();
    }
    // Set before updateFilterPanel and showListMode, which then open the filtered list rather than
    // the full one.
    m_filterOn = true;
    updateFilterPanel();
    // showListMode still sees tree mode here, so it performs the switch.
    if (toList)
        showListMode();
}

void PriceWindow::cancelFilter() {
    if (!m_filterOn)
        return;
    m_filterOn = false;
    // The full tree comes back with the full list, also for a tree filtered before a switch to list mode.
    m_treeSql = categoryTreeStatement();
    m_treeParams.clear();
    if (m_treeMode) {
        // The current category is remembered, so it can be selected again in the rebuilt full
        // tree.
        QTreeWidgetItem* current = m_tree->currentItem();
        const QVariant category = current ? current->data(0, Qt::UserRole) : QVariant();
        m_itemSql = categoryItemsStatement();
        m_itemParams.clear();
        openCategoryTree();
        locateCategory(category);
    } else {
        m_filterModel->clear();
        m_itemSql = flatStatement();
        m_itemParams.clear();
        showPriceList();
        // The unfiltered list sorts by header again.
        m_priceGrid->setHeaderSorting(true);
    }
    updateFilterPanel();
}
