/*
 * Searches by producer and then category. Picking a producer rebuilds the category tree with only
 * the categories that producer has, and clears the items, analogs and status. Picking a category
 * opens that producer's items in it through the base class's openItems. From there
 * TreeSearchWindow handles the items, analogs, basket and placement. Enter moves focus from the
 * producer tree to the category tree and then to the items. m_producer holds the chosen producer's
 * name for the items query.
 */
#include "search/ui/ProducerSearchWindow.h"

#include "search/SearchStatements.h"

#include "catalogue/Catalogue.h"
#include "catalogue/IdLists.h"
#include "platform/ui/DataGrid.h"

#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>

ProducerSearchWindow::ProducerSearchWindow(ShellServices& shell, QWidget* parent)
    : TreeSearchWindow(shell, QStringLiteral("TfrmSearchProd"), QStringLiteral("Поиск по изготовителям")) {
    // The base constructor takes no parent, so the parent is set once the base is built.
    setParent(parent);
    m_producerTree = makeTree(QStringLiteral("ProdTree"), QStringLiteral("Изготовители"));
    m_categoryTree = makeTree(QStringLiteral("MenuTree"), QStringLiteral("Категории"));
    {
        const QSignalBlocker blocker(m_producerTree);
        fillTreeWidget(m_producerTree, m_catalogue.producerTree);
        // The first producer is current from the start, matching the categories shown.
        if (m_producerTree->topLevelItemCount() > 0) {
            m_producerTree->setCurrentItem(m_producerTree->topLevelItem(0));
            m_producer = m_producerTree->topLevelItem(0)->data(0, kNameRole).toString();
        }
    }
    // The initial categories come from the catalogue's own tree, not from producerStep's query,
    // because the handlers are not connected yet.
    fillTreeWidget(m_categoryTree, m_catalogue.producerCategoryTree());
    if (m_categoryTree->topLevelItemCount() > 0)
        m_categoryTree->topLevelItem(0)->setExpanded(true);

    // These are connected only after both trees are filled, so the initial fill and current item
    // trigger neither step.
    connect(m_producerTree, &QTreeWidget::currentItemChanged, this, &ProducerSearchWindow::producerStep);
    connect(m_categoryTree, &QTreeWidget::currentItemChanged, this, &ProducerSearchWindow::categoryStep);
    m_producerTree->installEventFilter(this);
    m_categoryTree->installEventFilter(this);
    for (QWidget* w : {static_cast<QWidget*>(m_producerTree), static_cast<QWidget*>(m_categoryTree)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        // Both trees open the single popup built by the base class at the cursor.
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& pos) { m_popup->popup(w->mapToGlobal(pos)); });
    }

    auto* lists = new QSplitter(Qt::Vertical);
    lists->addWidget(m_producerTree);
    lists->addWidget(titled(QStringLiteral("Категории:"), m_categoryTree));
    buildLayout(lists);
}

// Returns the node's shown caption, while m_producer holds the kNameRole value; with no current
// node it returns an empty string. refresh uses this caption for the item's producer and the first
// status panel.
QString ProducerSearchWindow::currentProducer() const {
    QTreeWidgetItem* node = m_producerTree->currentItem();
    return node ? node->text(0) : QString();
}

void ProducerSearchWindow::producerStep() {
    QTreeWidgetItem* node = m_producerTree->currentItem();
    if (!node)
        return;
    m_producer = node->data(0, kNameRole).toString();
    // The resulting id set filters which category nodes fillTree builds.
    const IdSet set =
        producerCategories(m_catalogue.connection, m_producer, QStringLiteral("id"),
                           QStringLiteral("parent_id"), QStringLiteral("itree"), QStringLiteral("cid"));
    TreeNodes nodes;
    fillTree(m_catalogue.connection, nodes, nullptr, 1, set, QStringLiteral("name"),
             QStringLiteral("parent_id"), QStringLiteral("id"), QStringLiteral("itree"), 1);
    {
        // The blocker stops clear and refill from firing categoryStep on each change of the
        // current node, and turning updates off avoids repainting the tree halfway through.
        const QSignalBlocker blocker(m_categoryTree);
        m_categoryTree->setUpdatesEnabled(false);
        m_categoryTree->clear();
        fillTreeWidget(m_categoryTree, nodes);
        if (m_categoryTree->topLevelItemCount() > 0)
            m_categoryTree->topLevelItem(0)->setExpanded(true);
        m_categoryTree->setUpdatesEnabled(true);
    }
    // The items, analogs and status belonged to the previous producer, so all three are emptied.
    closeItems();
    closeAnalogs();
    clearStatus();
}

void ProducerSearchWindow::categoryStep() {
    // Clearing comes first, so a tree with no current node leaves the window empty.
    clearStatus();
    closeAnalogs();
    closeItems();
    QTreeWidgetItem* node = m_categoryTree->currentItem();
    if (!node)
        return;
    // NAME is the chosen producer's name and CID is the category id stored in Qt::UserRole.
    openItems(producerItemsSql(true), {{QStringLiteral("NAME"), m_producer},
                                       {QStringLiteral("CID"), node->data(0, Qt::UserRole).toInt()}});
}

// Enter is consumed in both trees. On the category tree it moves focus to the items and refreshes
// the analogs of the current row, or of row 0 if there is none. All other events go to the base
// filter, which reacts to key releases.
bool ProducerSearchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event)->key())) {
        if (watched == m_producerTree) {
            m_categoryTree->setFocus();
            return true;
        }
        if (watched == m_categoryTree) {
            m_itemGrid->view()->setFocus();
            refresh();
            return true;
        }
    }
    return TreeSearchWindow::eventFilter(watched, event);
}
