/*
 * Builds and runs the price window. Across the top is a tool bar of named commands. In the middle,
 * the category tree sits beside the price grid above the basket panel, with the remains and analog
 * grids to the right. A status bar with a clock sits along the bottom. Commands are QActions kept
 * in m_commands by object name, and the tool bar and context menus look them up, so the
 * constructor must make them before the layout and menus. Layout restore, column captions and the
 * clipboard check box are set after every widget exists. A one-second timer redraws the clock, and
 * whenever the minute changes it also rereads the last-update time.
 */
#include "price/ui/PriceWindow.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ui/ShellServices.h"
#include "orders/ui/AnalogStockWindow.h"
#include "platform/db/Error.h"
#include "platform/desktop/Prompts.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/text/RussianFormat.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/LazySqlModel.h"
#include "platform/ui/QueryRowsModel.h"
#include "price/BasketPanel.h"
#include "price/PriceChangeMarks.h"
#include "price/ui/HotSpotSplitter.h"
#include "price/ui/PriceColours.h"
#include "price/ui/PriceFilterDialog.h"
#include "price/ui/PriceIcons.h"
#include "price/PriceReads.h"
#include "price/PriceStatements.h"
#include "price/ui/PriceWindowParts.h"
#include "update/UpdateFiles.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Прайс ТС \"Дальверт плюс\"");
// Design sizes: the window's starting size, each tool button's fixed size and the tree pane's
// starting width.
constexpr QSize kWindowSize(1094, 668);
constexpr QSize kToolButtonSize(47, 46);
constexpr int kTreeDesignWidth = 260;
// Field names handed to fillVisibleFieldsMenu each time the price grid's menu opens.
const QStringList kNoVisibilityEntry = {QStringLiteral("SPEC_PRICE"), QStringLiteral("Группа товаров"),
                                        QStringLiteral("Процент скидки")};

// Wraps one widget in a titled group box with 2-pixel margins. The name becomes the box's object
// name.
QGroupBox* group(const QString& title, const QString& name, QWidget* content) {
    auto* box = new QGroupBox(title);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(content);
    return box;
}

} // namespace

// The caller owns the store, which reads the settings file under the catalogue's home folder.
std::unique_ptr<IniStore> settingsStore(const Catalogue& catalogue) {
    return std::make_unique<IniStore>(settingsFilePath(catalogue.homeFolder()));
}

PriceWindow::PriceWindow(ShellServices& shell, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_catalogue(shell.catalogue()) {
    setObjectName(QStringLiteral("TF_Price"));
    setWindowTitle(kCaption);
    resize(kWindowSize);

    m_categoryModel = new QueryRowsModel(this);
    // The only model bound to the database connection; the others are row lists that are filled
    // later.
    m_filterModel = new LazySqlModel(m_catalogue.connection, this);
    m_filterModel->setPrefixNarrowing(QStringLiteral("NUM"), numberPrefixKeys);
    m_remainsModel = new QueryRowsModel(this);
    m_analogModel = new QueryRowsModel(this);
    m_basketModel = new QueryRowsModel(this);
    // The basket model gets its fields with no rows, so the basket panel has columns before the
    // first refresh.
    m_basketModel->setRows(basketPanelFields(), {});

    // Order matters. createToolBar and createMenus fetch commands by name, so createCommands comes
    // first. createPanes creates the grids and the status bar that createGrids and createStatusBar
    // then set up.
    createCommands();
    createLayout();
    createGrids();
    createMenus();
    createStatusBar();

    m_filter = new PriceFilterDialog(m_catalogue, this);
    m_find = new PriceFindDialog(m_catalogue, this);

    // The store lives until the end of the constructor and serves all four restores from one
    // section.
    const auto store = settingsStore(m_catalogue);
    // A header state whose default alignment wraps is refused on restore: one line while it is read.
    m_priceGrid->restoreLayout(*store, layoutSection(), QStringLiteral("dxDBGrid1"));
    m_remainsGrid->restoreLayout(*store, layoutSection(), QStringLiteral("dxDBGrid2"));
    m_analogGrid->restoreLayout(*store, layoutSection(), QStringLiteral("dxDBGrid3"));
    m_basketPanel->restoreLayout(*store, layoutSection(), QStringLiteral("BasketView_new"));
    {
        // Runs after the restore. The OST_DEP column's caption gets the branch name appended, for
        // example "<caption> <branchName>".
        const int ostDep = m_priceGrid->columnIndex(QStringLiteral("dxDBGrid1OST_DEP"));
        m_priceGrid->setColumnCaption(ostDep, m_priceGrid->column(ostDep).caption + QLatin1Char(' ') +
                                                  m_catalogue.branchName);
    }
    IniStore user(userStoreFilePath());
    // The check box state lives in the user store, in a section keyed by the catalogue's home
    // folder. It starts unchecked when nothing is stored.
    m_clipboardCapture->setChecked(
        user.readBool(priceWindowUserSection(m_catalogue.homeFolder()), kCheckBoxKey, false));

    // Starts in tree mode with no filter. Both statements are set before openCategoryTree runs.
    m_treeMode = true;
    m_filterOn = false;
    m_itemSql = categoryItemsStatement();
    m_treeSql = categoryTreeStatement();
    openCategoryTree();

    // These run last, when every panel, model and label they touch already exists.
    refreshBasketCount();
    refreshBasketPanel();
    applySplitterSettings();
    updateFilterPanel();
    updateClock();
}

PriceWindow::~PriceWindow() {
    // This window's reference may be the shared list's last, which goes before the grid (a child) does.
    if (m_priceGrid)
        m_priceGrid->setModel(nullptr);
}

// The settings section shared by all the restored grid layouts.
QString PriceWindow::layoutSection() {
    return QStringLiteral("TF_Price");
}

// ---- construction

QAction* PriceWindow::addCommand(const char* name, const QString& text, const QString& hint,
                                 const QKeySequence& shortcut) {
    // The window owns each action and adds it to itself. With WidgetWithChildrenShortcut, a
    // shortcut fires only while focus is inside this window.
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        action->setToolTip(hint);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addAction(action);
    m_commands.insert(action->objectName(), action);
    return action;
}

// Returns null for a name that was never registered.
QAction* PriceWindow::command(const QString& name) const {
    return m_commands.value(name);
}

void PriceWindow::createCommands() {
    createToolBarCommands();
    createGridCommands();
    createKeyOnlyCommands();
}

// The commands the tool bar shows (with their icons), also in the menus.
void PriceWindow::createToolBarCommands() {
    // 32 pixels, the same as the tool bar's icon size, so the pictures are not rescaled.
    const int icon = 32;
    // Enter adds to the basket through the price grid itself; the menu only shows the key.
    QAction* a = addCommand("Act_BuskAdd", QStringLiteral("В корзину"), QStringLiteral("В корзину..."));
    a->setIcon(priceIcon(PriceIcon::BasketAdd, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::addCurrentToBasket);

    a = addCommand("Act_ViewBasket", QStringLiteral("Просмотр корзины"), QStringLiteral("Просмотр корзины"));
    a->setIcon(priceIcon(PriceIcon::BasketView, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::showBasketWindow);

    a = addCommand("Act_Tree", QStringLiteral("Показывать с деревом"),
                   QStringLiteral("Показывать с деревом"));
    a->setIcon(priceIcon(PriceIcon::Tree, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::showTreeMode);
    a = addCommand("Act_List", QStringLiteral("Показывать списком"), QStringLiteral("Показывать списком"));
    a->setIcon(priceIcon(PriceIcon::List, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::showListMode);

    a = addCommand("Act_Filtr", QStringLiteral("Выборка"), QStringLiteral("Выборка"),
                   QKeySequence(Qt::Key_F5));
    a->setIcon(priceIcon(PriceIcon::Filter, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::editFilter);
    a = addCommand("Act_DisFiltr", QStringLiteral("Отменить условия выборки"),
                   QStringLiteral("Отменить условия выборки"), QKeySequence(Qt::CTRL | Qt::Key_F5));
    a->setIcon(priceIcon(PriceIcon::FilterOff, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::cancelFilter);

    a = addCommand("Act_Find", QStringLiteral("Поиск"), QStringLiteral("Поиск"), QKeySequence(Qt::Key_F7));
    a->setIcon(priceIcon(PriceIcon::Find, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::find);
    a = addCommand("Act_ExpToExcel", QStringLiteral("Экспорт прайса в Excel"),
                   QStringLiteral("Экспорт прайса в Excel"));
    a->setIcon(priceIcon(PriceIcon::Export, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::exportPriceList);
}

// The commands of the price grid's and the analog grid's menus and keys.
void PriceWindow::createGridCommands() {
    // The plain names act on the price grid. The Cross names repeat the same actions on the analog
    // grid, passing that grid to the shared slots.
    QAction* a = addCommand("Act_CrossToBask", QStringLiteral("В корзину"));
    connect(a, &QAction::triggered, this, &PriceWindow::addAnalogToBasket);
    a = addCommand("Act_FindNext", QString(), {}, QKeySequence(Qt::SHIFT | Qt::Key_F7));
    connect(a, &QAction::triggered, this, &PriceWindow::findNext);
    // Ctrl+F opens the same find as F7.
    a = addCommand("Act_FindF", QString(), {}, QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(a, &QAction::triggered, this, &PriceWindow::find);
    a = addCommand("Act_CopyNum", QStringLiteral("Копировать номер"), {}, QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(a, &QAction::triggered, this, [this] { copyNumber(m_priceGrid); });
    a = addCommand("Act_CrossView", QStringLiteral("Кроссировки..."), QString(),
                   QKeySequence(Qt::ALT | Qt::Key_R));
    connect(a, &QAction::triggered, this, [this] { openCrossView(m_priceGrid); });
    // A bare Space shortcut; it is limited to focus within this window.
    a = addCommand("Act_Rems", QStringLiteral("Остаток по филиалам..."),
                   QStringLiteral("Остаток по филиалам"), QKeySequence(Qt::Key_Space));
    connect(a, &QAction::triggered, this, [this] { showRemains(m_priceGrid); });
    a = addCommand("Act_AnalogStock", AnalogStockWindow::commandText(), QStringLiteral("Наличие с заменами"),
                   AnalogStockWindow::commandKey());
    connect(a, &QAction::triggered, this, [this] { showAnalogStock(m_priceGrid); });
    a = addCommand("Act_CrossCrossView", QStringLiteral("Кроссировки..."));
    connect(a, &QAction::triggered, this, [this] { openCrossView(m_analogGrid); });
    a = addCommand("Act_CrossRems", QStringLiteral("Остаток по филиалам..."));
    connect(a, &QAction::triggered, this, [this] { showRemains(m_analogGrid); });
    a = addCommand("Act_CrossAnalogStock", AnalogStockWindow::commandText());
    connect(a, &QAction::triggered, this, [this] { showAnalogStock(m_analogGrid); });
    a = addCommand("Act_CrossCopyNum", QStringLiteral("Копировать номер"));
    connect(a, &QAction::triggered, this, [this] { copyNumber(m_analogGrid); });
}

// Keys without a menu entry: Esc closes, the keypad's * switches between the tree and the list.
void PriceWindow::createKeyOnlyCommands() {
    // These actions are never registered in m_commands, so command() cannot find them.
    auto* close = new QAction(this);
    close->setObjectName(QStringLiteral("closeWindow"));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);

    auto* toggle = new QAction(this);
    toggle->setObjectName(QStringLiteral("toggleMode"));
    toggle->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk));
    toggle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Switches by the current m_treeMode, so each press flips the mode.
    connect(toggle, &QAction::triggered, this, [this] {
        if (m_treeMode)
            showListMode();
        else
            showTreeMode();
    });
    addAction(toggle);
}

void PriceWindow::createLayout() {
    createToolBar();
    createTreePane();
    createPanes();
}

void PriceWindow::createToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Every tool button gets the same fixed size. If the widget for an action is not a
    // QToolButton, its size is left alone.
    const auto addButton = [this](const char* name) {
        QAction* a = command(QString::fromLatin1(name));
        m_toolBar->addAction(a);
        if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(a)))
            button->setFixedSize(kToolButtonSize);
    };
    addButton("Act_BuskAdd");
    addButton("Act_ViewBasket");
    m_toolBar->addSeparator();
    addButton("Act_Tree");
    addButton("Act_List");
    m_toolBar->addSeparator();
    addButton("Act_Find");
    addButton("Act_Filtr");
    addButton("Act_DisFiltr");
    m_toolBar->addSeparator();
    addButton("Act_ExpToExcel");

    const QString countHint = QStringLiteral("Количество позиций в корзине");
    m_basketCaption = new QLabel(QStringLiteral("Корзина:  "), this);
    m_basketCaption->setObjectName(QStringLiteral("Label1"));
    m_basketCaption->setToolTip(countHint);
    // Shows "0" until refreshBasketCount sets the real count at the end of construction.
    m_basketCount = new QLabel(QStringLiteral("0"), this);
    m_basketCount->setObjectName(QStringLiteral("lBasketCount"));
    m_basketCount->setToolTip(countHint);
    QFont bold = m_basketCount->font();
    bold.setBold(true);
    m_basketCount->setFont(bold);
    m_basketCount->setMinimumWidth(40);
    m_clipboardCapture = new QCheckBox(QStringLiteral("Перехватывать буфер"), this);
    m_clipboardCapture->setObjectName(QStringLiteral("cbBuf"));
    m_toolBar->addSeparator();
    m_toolBar->addWidget(m_basketCaption);
    m_toolBar->addWidget(m_basketCount);
    m_toolBar->addSeparator();
    m_toolBar->addWidget(m_clipboardCapture);
}

// The category tree with its footer, shown left of the price grid in the tree mode.
void PriceWindow::createTreePane() {
    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("dxDBTreeList1"));
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabels({QStringLiteral("Название")});
    m_tree->setToolTip(QStringLiteral("Дерево категорий товаров"));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The tree's events pass through this window's eventFilter.
    m_tree->installEventFilter(this);
    m_treeFooter = new QLabel;
    m_treeFooter->setObjectName(QStringLiteral("dxDBTreeList1Footer"));
    m_treeFooter->setFrameShape(QFrame::StyledPanel);
    m_treePane = new QWidget;
    m_treePane->setObjectName(QStringLiteral("TreePanel"));
    auto* treeLayout = new QVBoxLayout(m_treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    treeLayout->addWidget(m_tree, 1);
    treeLayout->addWidget(m_treeFooter);
}

// The grids in their splitters: the tree and the price list over the basket, beside the remains over the
// analogs; the tool bar above and the status bar below.
void PriceWindow::createPanes() {
    // Object names double as the keys that restoreLayout reads for each grid.
    m_priceGrid = new DataGrid;
    m_priceGrid->setObjectName(QStringLiteral("dxDBGrid1"));
    m_remainsGrid = new DataGrid;
    m_remainsGrid->setObjectName(QStringLiteral("dxDBGrid2"));
    m_analogGrid = new DataGrid;
    m_analogGrid->setObjectName(QStringLiteral("dxDBGrid3"));
    m_basketPanel = new DataGrid;
    m_basketPanel->setObjectName(QStringLiteral("BasketView_new"));

    m_treeSplitter = new QSplitter(Qt::Horizontal);
    m_treeSplitter->setObjectName(QStringLiteral("TreeSplitter"));
    m_treeSplitter->addWidget(m_treePane);
    m_treeSplitter->addWidget(m_priceGrid);
    // Stretch factor 1 on the grid sends extra width to the price list when the window grows, not
    // to the tree.
    m_treeSplitter->setStretchFactor(1, 1);
    m_treeSplitter->setSizes({kTreeDesignWidth, kWindowSize.width()});

    QGroupBox* basketBox =
        group(QStringLiteral("Содержимое корзины"), QStringLiteral("gbBasket"), m_basketPanel);
    basketBox->setToolTip(QStringLiteral("Открыть содержание корзины"));
    // Vertical split: the tree and price list above, the basket box below. HotSpotSplitter reports
    // clicks on its handle's hot spot.
    m_split1 = new HotSpotSplitter(Qt::Vertical);
    m_split1->setObjectName(QStringLiteral("RzSplitter1"));
    m_split1->addWidget(m_treeSplitter);
    m_split1->addWidget(basketBox);

    m_split3 = new HotSpotSplitter(Qt::Vertical);
    m_split3->setObjectName(QStringLiteral("RzSplitter3"));
    m_split3->addWidget(group(QStringLiteral("Остаток:"), QStringLiteral("gbRemains"), m_remainsGrid));
    m_split3->addWidget(
        group(QStringLiteral("Безусловные замены:"), QStringLiteral("gbAnalogs"), m_analogGrid));

    m_split2 = new HotSpotSplitter(Qt::Horizontal);
    m_split2->setObjectName(QStringLiteral("RzSplitter2"));
    m_split2->addWidget(m_split1);
    m_split2->addWidget(m_split3);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_split2, 1);
    layout->addWidget(m_statusBar);

    // The basket contents are reloaded only when the hot spot opens the panel, not when it closes
    // it.
    connect(m_split1, &HotSpotSplitter::hotSpotClicked, this, [this](bool open) {
        if (open)
            refreshBasketPanel();
    });
}

void PriceWindow::createGrids() {
    m_priceGrid->setHeaderLines(2); // before the columns: their widths follow the wrapped captions
    QList<GridColumn> columns = priceColumns();
    // The group column sizes itself on the longest discount group name. That sample is empty if
    // the query fails.
    for (GridColumn& c : columns) {
        if (c.field == QLatin1String("GR_DESCR"))
            c.widthSample = longestDiscountGroupName();
    }
    m_priceGrid->setColumns(columns);
    // The description gives way in tree mode, so that prices, group and stock stay in view.
    m_priceGrid->setStretchColumn(QStringLiteral("dxDBGrid1DESCR"));
    m_priceGrid->setFooterVisible(true);
    m_priceGrid->setHeaderSorting(false);
    m_priceGrid->view()->setToolTip(QStringLiteral("Введите символ для быстрого поиска"));
    m_priceGrid->setRowStyleRule(priceRowStyle);
    // Price change marks are loaded once, when the window is built.
    m_priceMarks = std::make_unique<PriceChangeMarks>(m_catalogue.connection);
    m_priceMarks->reload();
    // Marks only the PRICE cell. A row with a null ID or no mark entry gets an empty mark. A rise
    // shows the up arrow and anything else the down arrow, each with the mark's tooltip.
    m_priceGrid->setCellMarkRule([this](const GridRow& row, const QString& field) -> CellMark {
        if (field != QLatin1String("PRICE"))
            return {};
        const QVariant id = row.value(QStringLiteral("ID"));
        const PriceChangeMarks::Mark* mark = id.isNull() ? nullptr : m_priceMarks->find(id.toLongLong());
        if (!mark)
            return {};
        // Built on first use and kept; the arrows use fixed colours, so they need not follow the
        // palette.
        static const QIcon up(priceIcon(PriceIcon::PriceUp, 12));
        static const QIcon down(priceIcon(PriceIcon::PriceDown, 12));
        return {mark->rose() ? up : down, m_priceMarks->toolTip(*mark)};
    });
    // The price grid begins on the category model, the tree mode's source.
    m_priceGrid->setModel(m_categoryModel);
    m_priceGrid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_priceGrid->view()->installEventFilter(this);
    connect(m_priceGrid, &DataGrid::currentRowChanged, this, &PriceWindow::onPriceRowChanged);
    // Enter or a double click on a price row adds it to the basket.
    connect(m_priceGrid, &DataGrid::rowActivated, this, &PriceWindow::addCurrentToBasket);
    connect(m_priceGrid, &DataGrid::sortRequested, this, &PriceWindow::onSortRequested);

    m_remainsGrid->setColumns(remainsColumns());
    m_remainsGrid->setFooterVisible(false);
    m_remainsGrid->setHeaderSorting(false);
    m_remainsGrid->setRowStyleRule(remainsRowStyle);
    m_remainsGrid->setModel(m_remainsModel);

    m_analogGrid->setColumns(analogColumns());
    m_analogGrid->setFooterVisible(true);
    m_analogGrid->setHeaderSorting(false);
    m_analogGrid->setRowStyleRule(analogRowStyle);
    m_analogGrid->setModel(m_analogModel);
    m_analogGrid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_analogGrid, &DataGrid::rowActivated, this, &PriceWindow::addAnalogToBasket);

    m_basketPanel->setColumns(basketColumns());
    m_basketPanel->setFooterVisible(true);
    m_basketPanel->setHeaderSorting(false);
    m_basketPanel->setModel(m_basketModel);
    m_basketPanel->view()->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(m_tree, &QTreeWidget::currentItemChanged, this, &PriceWindow::onTreeCurrentChanged);
}

void PriceWindow::createMenus() {
    m_pricePopup = new QMenu(this);
    m_pricePopup->setObjectName(QStringLiteral("PopupMenu1"));
    m_pricePopup->addAction(command(QStringLiteral("Act_CopyNum")));
    // The tab puts "Enter" in the shortcut column without binding the key, which the grid's
    // rowActivated already handles.
    QAction* add = m_pricePopup->addAction(QStringLiteral("В корзину\tEnter"));
    add->setObjectName(QStringLiteral("miBuskAdd"));
    connect(add, &QAction::triggered, this, &PriceWindow::addCurrentToBasket);
    m_pricePopup->addAction(command(QStringLiteral("Act_ViewBasket")));
    m_pricePopup->addAction(command(QStringLiteral("Act_CrossView")));
    m_pricePopup->addAction(command(QStringLiteral("Act_Rems")));
    m_pricePopup->addAction(command(QStringLiteral("Act_AnalogStock")));
    m_pricePopup->addSeparator();
    m_pricePopup->addAction(command(QStringLiteral("Act_Find")));
    m_pricePopup->addAction(command(QStringLiteral("Act_Filtr")));
    m_pricePopup->addAction(command(QStringLiteral("Act_DisFiltr")));
    m_pricePopup->addSeparator();
    m_pricePopup->addAction(command(QStringLiteral("Act_ExpToExcel")));
    m_visibleFields = m_pricePopup->addMenu(QStringLiteral("Видимые поля"));
    m_visibleFields->setObjectName(QStringLiteral("miVisibleFields"));
    // The submenu is rebuilt each time the menu is about to open, so it matches the current column
    // visibility.
    connect(m_pricePopup, &QMenu::aboutToShow, this,
            [this] { m_priceGrid->fillVisibleFieldsMenu(m_visibleFields, kNoVisibilityEntry); });

    m_treePopup = new QMenu(this);
    m_treePopup->setObjectName(QStringLiteral("PopupMenu2"));
    m_treePopup->addAction(command(QStringLiteral("Act_ViewBasket")));
    m_treePopup->addSeparator();
    QAction* expand = m_treePopup->addAction(QStringLiteral("Развернуть дерево"));
    expand->setObjectName(QStringLiteral("miExpandTree"));
    connect(expand, &QAction::triggered, m_tree, &QTreeWidget::expandAll);
    QAction* collapse = m_treePopup->addAction(QStringLiteral("Свернуть дерево"));
    collapse->setObjectName(QStringLiteral("miCollapseTree"));
    connect(collapse, &QAction::triggered, m_tree, &QTreeWidget::collapseAll);
    m_treePopup->addSeparator();
    m_treePopup->addAction(command(QStringLiteral("Act_ExpToExcel")));

    m_analogPopup = new QMenu(this);
    m_analogPopup->setObjectName(QStringLiteral("PopupMenu3"));
    m_analogPopup->addAction(command(QStringLiteral("Act_CrossToBask")));
    m_analogPopup->addAction(command(QStringLiteral("Act_CrossCrossView")));
    m_analogPopup->addAction(command(QStringLiteral("Act_CrossRems")));
    m_analogPopup->addAction(command(QStringLiteral("Act_CrossAnalogStock")));
    m_analogPopup->addAction(command(QStringLiteral("Act_CrossCopyNum")));

    // For a scroll area, customContextMenuRequested gives positions in viewport coordinates, so
    // each menu maps from the viewport.
    const auto popupAt = [](QMenu* menu, QWidget* over) {
        return [menu, over](const QPoint& pos) { menu->popup(over->mapToGlobal(pos)); };
    };
    connect(m_priceGrid->view(), &QWidget::customContextMenuRequested, this,
            popupAt(m_pricePopup, m_priceGrid->view()->viewport()));
    // The basket panel reuses the price grid's menu.
    connect(m_basketPanel->view(), &QWidget::customContextMenuRequested, this,
            popupAt(m_pricePopup, m_basketPanel->view()->viewport()));
    connect(m_tree, &QWidget::customContextMenuRequested, this, popupAt(m_treePopup, m_tree->viewport()));
    connect(m_analogGrid->view(), &QWidget::customContextMenuRequested, this,
            popupAt(m_analogPopup, m_analogGrid->view()->viewport()));
}

void PriceWindow::createStatusBar() {
    m_statusBar->setSizeGripEnabled(false);
    // Six panels with fixed widths. A panel with no hint is hidden. Panel 2 holds the clock, 3 the
    // filter mark and 4 the last update time.
    for (int i = 0; i < 6; ++i) {
        auto* panel = new QLabel(m_statusBar);
        panel->setObjectName(QStringLiteral("StatusPanel") + QString::number(i + 1));
        panel->setFixedWidth(kStatusPanelWidths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setToolTip(statusPanelHint(i));
        m_statusBar->addWidget(panel);
        panel->setVisible(!panel->toolTip().isEmpty());
        m_statusPanels[i] = panel;
    }
    // Panel 4 keeps its width as a minimum but may grow, so a long last-update text has room.
    m_statusPanels[4]->setMinimumWidth(kStatusPanelWidths[4]);
    m_statusPanels[4]->setMaximumWidth(QWIDGETSIZE_MAX);
    m_filterPanel = m_statusPanels[3];
    m_filterPanel->setAlignment(Qt::AlignCenter);
    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("Timer1"));
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &PriceWindow::updateClock);
    m_clock->start();
}

// ---- status bar

void PriceWindow::updateFilterPanel() {
    // Cleared first so that switching the filter off removes the picture.
    m_filterPanel->clear();
    if (m_filterOn)
        m_filterPanel->setPixmap(priceIcon(PriceIcon::Filter, 16));
}

void PriceWindow::updateClock() {
    const QDateTime now = QDateTime::currentDateTime();
    const QString text =
        formatDate(now.date()) + QStringLiteral("  ") + now.time().toString(QStringLiteral("hh:mm"));
    // The text changes only once a minute. From 10:15:01 to 10:15:59 this returns early, and at
    // 10:16:00 the panel and the last-update text are refreshed.
    if (text == m_statusPanels[2]->text())
        return;
    m_statusPanels[2]->setText(text);
    updateLastUpdatePanel(); // once a minute: an update pass may have run meanwhile
}

QString PriceWindow::longestDiscountGroupName() const {
    try {
        // A database error yields an empty name rather than stopping construction.
        return ::longestDiscountGroupName(m_catalogue.connection);
    } catch (const db::Error&) {
        return {};
    }
}

void PriceWindow::updateLastUpdatePanel() {
    try {
        // A failed read blanks the panel, and the next minute tries again.
        m_statusPanels[4]->setText(lastUpdateText(lastUpdateTime(m_catalogue.connection)));
    } catch (const db::Error&) {
        m_statusPanels[4]->clear();
    }
}

void PriceWindow::showDbError(const std::exception& e) {
    // A db::Error contributes its own message. Any other exception falls back to what(), read as
    // UTF-8.
    const auto* dbError = dynamic_cast<const db::Error*>(&e);
    showError(dbError ? dbError->message() : QString::fromUtf8(e.what()), QString());
}
