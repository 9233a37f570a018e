/*
 * Runs the search that goes from a category to its producers to their items. Choosing a tree node
 * runs categoryStep, which empties the producers, items, analogs and status, then opens the
 * producers of that category. A click or a key release on a producer runs producerStep, which
 * opens that producer's items, and Enter there moves focus to the items and refreshes the analogs
 * of the current item. m_producersOpen tells producerStep whether a category's producers are open,
 * so it does nothing before the first category has been opened.
 */
#include "search/ui/CategorySearchWindow.h"

#include "search/SearchStatements.h"

#include "catalogue/Catalogue.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/QueryRowsModel.h"

#include <QKeyEvent>
#include <QMenu>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>

// Builds the category tree sorted by its first column, with the first top-level node expanded. It
// builds the producers grid and gives both lists the shared popup menu, then hands the two lists,
// stacked in a vertical splitter, to buildLayout.
CategorySearchWindow::CategorySearchWindow(ShellServices& shell, QWidget* parent)
    : TreeSearchWindow(shell, QStringLiteral("TfrmSearchCat"), QStringLiteral("Поиск по категориям")) {
    setParent(parent);
    m_categoryTree = makeTree(QStringLiteral("MenuTree"), QStringLiteral("Категории товаров"));
    // fillTreeWidget puts each node's category id under Qt::UserRole, which categoryStep binds as
    // :CID.
    fillTreeWidget(m_categoryTree, m_catalogue.categoryTree);
    m_categoryTree->setSortingEnabled(true);
    m_categoryTree->sortByColumn(0, Qt::AscendingOrder);
    if (m_categoryTree->topLevelItemCount() > 0)
        m_categoryTree->topLevelItem(0)->setExpanded(true);
    // The filter lets Enter on the tree reach eventFilter and move on to the producers.
    m_categoryTree->installEventFilter(this);
    connect(m_categoryTree, &QTreeWidget::currentItemChanged, this, &CategorySearchWindow::categoryStep);

    m_producersModel = new QueryRowsModel(this);
    GridColumn name{.field = QStringLiteral("name"),
                    .caption = QStringLiteral("Название"),
                    .width = 150,
                    .background = QColor(192, 220, 192)};
    m_producers =
        makeGrid(QStringLiteral("Producers"),
                 {name, GridColumn{.field = QStringLiteral("descr"), .caption = QStringLiteral("Описание")}},
                 m_producersModel);
    m_producers->setRowStyleRule({});
    m_producers->setToolTip(QStringLiteral("Производители"));
    m_producers->view()->installEventFilter(this);
    connect(m_producers->view(), &QAbstractItemView::clicked, this, &CategorySearchWindow::producerStep);

    // Both lists show the base class's one popup menu at the clicked point, mapped to screen
    // coordinates.
    for (QWidget* w : {static_cast<QWidget*>(m_categoryTree), static_cast<QWidget*>(m_producers->view())}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& pos) { m_popup->popup(w->mapToGlobal(pos)); });
    }

    auto* lists = new QSplitter(Qt::Vertical);
    lists->addWidget(m_categoryTree);
    lists->addWidget(titled(QStringLiteral("Производители:"), m_producers));
    buildLayout(lists);
}

// Empty when no producer row is current; otherwise the name column of that row.
QString CategorySearchWindow::currentProducer() const {
    return m_producers->currentRow() >= 0 ? m_producers->currentRowValue(QStringLiteral("name")).toString()
                                          : QString();
}

// Everything below the tree is emptied before the null check, so losing the current node also
// leaves the producers, items and analogs closed.
void CategorySearchWindow::categoryStep() {
    clearStatus();
    m_producersModel->clear();
    m_producersOpen = false;
    closeItems();
    closeAnalogs();
    QTreeWidgetItem* node = m_categoryTree->currentItem();
    if (!node)
        return;
    // toInt gives 0 for a node without a category id.
    m_producersModel->open(m_catalogue.connection, categoryProducersSql(),
                           {{QStringLiteral("CID"), node->data(0, Qt::UserRole).toInt()}});
    m_producersOpen = true;
}

// A category without producers leaves the items closed, as categoryStep left them.
void CategorySearchWindow::producerStep() {
    if (!m_producersOpen || m_producers->rowCount() == 0)
        return;
    clearStatus();
    // With inCategory false the items are every item of that producer, not only those of the
    // chosen category.
    openItems(producerItemsSql(false), {{QStringLiteral("NAME"), currentProducer()}});
    // Analogs are closed after the items reopen, because they belong to an item of the previous
    // list.
    closeAnalogs();
    m_producers->update();
}

bool CategorySearchWindow::eventFilter(QObject* watched, QEvent* event) {
    // Enter on the tree moves focus to the producers and opens the current producer's items;
    // returning true keeps the tree from handling the key itself.
    if (watched == m_categoryTree && event->type() == QEvent::KeyPress &&
        isEnter(static_cast<QKeyEvent*>(event)->key())) {
        m_producers->view()->setFocus();
        producerStep();
        return true;
    }
    if (watched == m_producers->view()) {
        // Every key release reruns producerStep. Only Left and Enter presses are consumed, so an
        // arrow press still moves the row first, and the items follow the row landed on.
        if (event->type() == QEvent::KeyRelease) {
            producerStep();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Left) {
                m_categoryTree->setFocus();
                return true;
            }
            if (isEnter(key)) {
                // Enter moves focus to the items and shows the analogs of the current item row.
                m_itemGrid->view()->setFocus();
                refresh();
                return true;
            }
        }
    }
    return TreeSearchWindow::eventFilter(watched, event);
}
