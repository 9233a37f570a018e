/*
 * Base for search windows driven by lists on the left. A subclass builds its lists, calls
 * buildLayout once, and fills the items grid through openItems. An items click or key release runs
 * refresh, which builds the current Item, reads its analog sets, opens the analog panel and sets
 * the status. Choosing an analog replaces the current item, and the basket and stock commands act
 * on whatever is current. buildLayout creates the status panels, so refresh and clearStatus must
 * not run before it. Placement is restored on the first show and saved on every close.
 */
#include "search/ui/TreeSearchWindow.h"

#include "search/ui/SearchRowStyle.h"
#include "crossref/ui/AnalogListPanel.h"
#include "platform/ui/EscapeCloses.h"

#include "catalogue/Catalogue.h"
#include "catalogue/IdLists.h"
#include "catalogue/Item.h"
#include "catalogue/ui/ShellServices.h"
#include "catalogue/WindowPlacement.h"
#include "orders/ui/AnalogStockWindow.h"
#include "orders/ui/PutIntoBasket.h"
#include "orders/QuantityInput.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Placement.h"
#include "platform/ui/QueryRowsModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

namespace {

// Minimum width of the subclass's lists pane.
constexpr int kListsWidth = 220;
constexpr int kDefaultHeight = 520;

// Analogs here show only the number and the producer; onAnalogClicked builds them without a
// description.
QList<GridColumn> analogColumns() {
    return {GridColumn{.field = QStringLiteral("num"),
                       .caption = QStringLiteral("Номер"),
                       .width = 110,
                       .widthSample = partNumberWidthSample()},
            GridColumn{
                .field = QStringLiteral("name2"), .caption = QStringLiteral("Производитель"), .width = 150}};
}

} // namespace

TreeSearchWindow::TreeSearchWindow(ShellServices& shell, const QString& windowClass, const QString& caption)
    : m_shell(shell), m_catalogue(shell.catalogue()) {
    setObjectName(windowClass);
    QString title = caption;
    // A window number of 0 leaves the title bare. Otherwise the number goes into the title, as in
    // "Поиск по изготовителям [2]", and into the property that the placement code in showEvent
    // reads.
    if (const int tag = m_shell.nextWindowNumber(); tag != 0) {
        setProperty(kWindowNumberProperty, tag);
        title += QStringLiteral(" [%1]").arg(tag);
    }
    setWindowTitle(title);

    // One model serves every items query; openItems and closeItems reuse it.
    m_itemsModel = new QueryRowsModel(this);
    m_itemGrid = makeGrid(
        QStringLiteral("Items"),
        {GridColumn{.field = QStringLiteral("num"),
                    .caption = QStringLiteral("Номер"),
                    .width = 110,
                    .widthSample = partNumberWidthSample()},
         GridColumn{.field = QStringLiteral("descr"), .caption = QStringLiteral("Описание"), .width = 200}},
        m_itemsModel);
    m_analogs = new AnalogListPanel({.columns = analogColumns(),
                                     .rowStyle = searchRowStyle,
                                     .incrementalSearch = false,
                                     .splitterName = {}});
    connect(m_analogs, &AnalogListPanel::showChosen, this,
            [this](AnalogsShown shown) { setShowAnalogs(shown.direct, shown.conditional); });

    // Any click on an items row refreshes, even a click on the row already shown.
    connect(m_itemGrid->view(), &QAbstractItemView::clicked, this, &TreeSearchWindow::refresh);
    connect(m_itemGrid, &DataGrid::rowActivated, this, [this] {
        if (gridHasRows(m_itemGrid))
            addCurrentToBasket();
    });
    for (DataGrid* grid : {directGrid(), conditionalGrid()}) {
        connect(grid->view(), &QAbstractItemView::clicked, this, [this, grid] { onAnalogClicked(grid); });
        // Activation does nothing on an empty analog grid; otherwise the analog becomes current
        // before it goes to the basket.
        connect(grid, &DataGrid::rowActivated, this, [this, grid] {
            if (m_analogs->hasRows(grid)) {
                onAnalogClicked(grid);
                addCurrentToBasket();
            }
        });
        // Key releases on these views are handled in eventFilter, so that keyboard moves follow
        // the current row.
        grid->view()->installEventFilter(this);
    }
    m_itemGrid->view()->installEventFilter(this);

    m_toolBar = new QToolBar;
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    QAction* add =
        m_toolBar->addAction(QStringLiteral("В корзину..."), this, &TreeSearchWindow::addCurrentToBasket);
    add->setObjectName(QStringLiteral("tbbAdd"));
    QAction* view =
        m_toolBar->addAction(QStringLiteral("Корзина"), this, [this] { m_shell.showBasketWindow(); });
    view->setObjectName(QStringLiteral("tbbView"));
    view->setToolTip(QStringLiteral("Просмотр корзины"));
    // The same stock action is added to the popup below, so the toolbar and the menu share it.
    QAction* stock =
        AnalogStockWindow::addToolBarCommand(m_toolBar, this, m_shell, [this] { return m_currentItem.get(); });

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    m_popup->addAction(QStringLiteral("Корзина"), this, [this] { m_shell.showBasketWindow(); })
        ->setObjectName(QStringLiteral("N1"));
    m_popup->addAction(stock);
    // The first name is empty, so the submenu itself gets no object name; its three entries get N3
    // to N5.
    m_analogs->addShowMenu(m_popup,
                           {QString(), QStringLiteral("N3"), QStringLiteral("N4"), QStringLiteral("N5")});
    m_toolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_toolBar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popup->popup(m_toolBar->mapToGlobal(pos)); });

    addEscapeCloses(this);
}

TreeSearchWindow::~TreeSearchWindow() = default;

// The splitter takes ownership of lists. This also creates the status panels, so it must be called
// exactly once, after the subclass has built its lists.
void TreeSearchWindow::buildLayout(QWidget* lists) {
    auto* itemsPane = new QWidget;
    auto* itemsLayout = new QVBoxLayout(itemsPane);
    itemsLayout->setContentsMargins(0, 0, 0, 0);
    itemsLayout->addWidget(m_toolBar);
    itemsLayout->addWidget(titled(QStringLiteral("Детали:"), m_itemGrid), 1);

    // The lists and the analogs get what their columns need; the items, whose descriptions carry the
    // text, get the rest.
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(lists);
    splitter->addWidget(itemsPane);
    splitter->addWidget(m_analogs);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    // The lists get at least 220 pixels, or more if their size hint asks for it.
    const int listsWidth = std::max(kListsWidth, lists->sizeHint().width());
    // The items pane's hint can be wider than its columns because of the toolbar above the grid.
    const int itemsWidth = std::max(m_itemGrid->columnsWidth(), itemsPane->sizeHint().width());
    const int analogsWidth =
        std::max(m_analogs->directGrid()->columnsWidth(), m_analogs->conditionalGrid()->columnsWidth());
    splitter->setSizes({listsWidth, itemsWidth, analogsWidth});

    auto* status = new QStatusBar;
    status->setObjectName(QStringLiteral("StatusBar"));
    status->setSizeGripEnabled(false);
    const int widths[3] = {150, 200, 50};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setMinimumWidth(widths[i]);
        status->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(splitter, 1);
    layout->addWidget(status);
    // Three panes need two handles. For example, lists of 220, items of 310, analogs of 260 and
    // 5-pixel handles give 220 + 310 + 260 + 10 + 8 = 808.
    m_defaultSize =
        QSize(listsWidth + itemsWidth + analogsWidth + 2 * splitter->handleWidth() + 8, kDefaultHeight);
    resize(m_defaultSize);
}

// Appends to the tree without clearing it, so callers clear it first. The lambda is held in a
// std::function so that it can call itself for each node's children.
void TreeSearchWindow::fillTreeWidget(QTreeWidget* tree, const TreeNodes& nodes) {
    const std::function<void(QTreeWidgetItem*, const TreeNodes&)> add = [&](QTreeWidgetItem* parent,
                                                                            const TreeNodes& level) {
        for (const TreeNode& node : level) {
            auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
            item->setText(0, node.caption);
            // The id goes in Qt::UserRole and the name in kNameRole, while the caption is the
            // shown text.
            item->setData(0, Qt::UserRole, node.id);
            item->setData(0, kNameRole, node.name);
            add(item, node.children);
        }
    };
    add(nullptr, nodes);
}

QString TreeSearchWindow::statusText(int panel) const {
    // Any panel index outside 0..2 gives an empty string.
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

DataGrid* TreeSearchWindow::directGrid() const {
    return m_analogs->directGrid();
}

DataGrid* TreeSearchWindow::conditionalGrid() const {
    return m_analogs->conditionalGrid();
}

bool TreeSearchWindow::gridHasRows(const DataGrid* grid) const {
    // The items grid counts only while its model is open; for the analog grids the panel is asked.
    return grid == m_itemGrid ? m_itemsOpen && grid->rowCount() > 0 : m_analogs->hasRows(grid);
}

void TreeSearchWindow::openItems(const QString& sql, const QVariantMap& params) {
    // The old query and flag are reset before the new one opens.
    closeItems();
    m_itemsModel->open(m_catalogue.connection, sql, params);
    m_itemsOpen = true;
}

void TreeSearchWindow::closeItems() {
    m_itemsModel->clear();
    m_itemsOpen = false;
}

void TreeSearchWindow::closeAnalogs() {
    m_analogs->close();
}

void TreeSearchWindow::clearStatus() {
    for (QLabel* panel : m_panels)
        panel->clear();
}

void TreeSearchWindow::refresh() {
    if (!gridHasRows(m_itemGrid))
        return;
    // With no current row, row 0 is used, so a refresh after opening shows the first item's
    // analogs.
    const int row = m_itemGrid->currentRow() < 0 ? 0 : m_itemGrid->currentRow();
    const QString producer = currentProducer();
    // The item takes its producer from the subclass's currentProducer and leaves its last field
    // empty. It replaces any analog chosen before.
    m_currentItem =
        std::make_unique<Item>(m_itemGrid->value(row, QStringLiteral("id")).toInt(),
                               m_itemGrid->value(row, QStringLiteral("num")).toString(), producer,
                               m_itemGrid->value(row, QStringLiteral("descr")).toString(), QString());
    const AnalogSets sets = readAnalogSets(m_catalogue.connection, m_currentItem->id);
    // The panel reopens with its current show flags, so both lists follow the last choice.
    m_analogs->open(m_catalogue.connection, sets.direct, sets.conditional, m_analogs->shown());
    m_panels[0]->setText(producer);
    m_panels[1]->setText(m_currentItem->num);
    // The third panel counts the closure set, which may hold more ids than the two lists show.
    m_panels[2]->setText(QStringLiteral("Найдено замен: %1").arg(sets.closure.size()));
}

void TreeSearchWindow::setShowAnalogs(bool direct, bool conditional) {
    // The flags are stored even when there are no items rows; in that case refresh returns and the
    // panel is not reopened.
    m_analogs->setShown({direct, conditional});
    refresh();
}

void TreeSearchWindow::addCurrentToBasket() {
    putIntoBasket(m_shell, m_catalogue, m_currentItem.get(), BasketSource::Search, this);
    // Repaints so that row colours reflect the basket change.
    update();
}

void TreeSearchWindow::onAnalogClicked(DataGrid* grid) {
    // An analog chosen here carries no description.
    auto analog = m_analogs->currentItem(grid, false);
    // With no current analog, the current item stays as it was.
    if (!analog)
        return;
    m_currentItem = std::move(analog);
    grid->update();
}

bool TreeSearchWindow::eventFilter(QObject* watched, QEvent* event) {
    // On a key release the current row has already moved, so refresh or onAnalogClicked reads the
    // new row. The event is never consumed here.
    if (event->type() == QEvent::KeyRelease) {
        if (watched == m_itemGrid->view())
            refresh();
        else if (watched == directGrid()->view())
            onAnalogClicked(directGrid());
        else if (watched == conditionalGrid()->view())
            onAnalogClicked(conditionalGrid());
    }
    return QWidget::eventFilter(watched, event);
}

void TreeSearchWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Placement runs only on the first show, not when the window is shown again.
    if (!m_placed) {
        m_placed = true;
        // The stored placement, except the position of a window just cascaded from the others of its class.
        IniStore store(settingsFilePath(m_catalogue.homeFolder()));
        // Inside an MDI area the parent is the sub-window. Outside one, sub is null, there are no
        // others, and only restorePlacement applies.
        auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
        QList<ChildWindow> others;
        if (sub && sub->mdiArea()) {
            for (QMdiSubWindow* other : sub->mdiArea()->subWindowList()) {
                if (QWidget* w = other->widget(); w && other != sub)
                    others << ChildWindow{w->objectName(), other->pos(),
                                          w->property(kWindowNumberProperty).toInt()};
            }
        }
        // The position is taken before restorePlacement moves the window, so it can be put back
        // afterwards.
        const QPoint pos = sub ? sub->pos() : QPoint();
        restorePlacement(this, store, objectName());
        // When the placement rules give this class a cascaded position, the stored position yields
        // to the one the window had before restoring. A maximized window is left alone.
        if (sub && newNumberedWindow(others, objectName()).pos && !sub->isMaximized())
            sub->move(pos);
    }
}

void TreeSearchWindow::closeEvent(QCloseEvent* event) {
    // The placement is written and synced to the settings file on every close, before the base
    // handles the event.
    IniStore store(settingsFilePath(m_catalogue.homeFolder()));
    savePlacement(this, store, objectName());
    store.sync();
    QWidget::closeEvent(event);
}

// Grids made here have no header sorting and no incremental search, use the search row colours,
// and show the given model.
DataGrid* TreeSearchWindow::makeGrid(const QString& name, const QList<GridColumn>& columns,
                                     QueryRowsModel* model) {
    auto* grid = new DataGrid;
    grid->setObjectName(name);
    grid->setColumns(columns);
    grid->setHeaderSorting(false);
    grid->setIncrementalSearch(false);
    grid->setRowStyleRule(searchRowStyle);
    grid->setModel(model);
    return grid;
}

QTreeWidget* TreeSearchWindow::makeTree(const QString& name, const QString& hint) {
    auto* tree = new QTreeWidget;
    tree->setObjectName(name);
    tree->setToolTip(hint);
    tree->setHeaderHidden(true);
    // Tree nodes cannot be edited; the hint is shown as a tooltip.
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return tree;
}

QWidget* TreeSearchWindow::titled(const QString& title, QWidget* content) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title));
    // The title label sits above the content, and the content takes all extra height.
    layout->addWidget(content, 1);
    return box;
}

bool TreeSearchWindow::isEnter(int key) {
    // Both the main Return key and the keypad Enter count.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
