// The number search window's widgets: the search row, the grids, the tool and status bars, the history
// list and the context menus, and how they are wired to the window's handlers.
#include "search/ui/NumberSearchWindow.h"

#include "crossref/ui/AnalogListPanel.h"
#include "search/ui/SearchRowStyle.h"

#include "search/SearchStatements.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ui/ShellServices.h"
#include "orders/QuantityInput.h"
#include "orders/ui/AnalogStockWindow.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/LazySqlModel.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Pause in typing after which the results are listed.
constexpr int kTypingPauseMs = 300;
// Height of a new window; its width is worked out from the grid columns in arrangeWidgets.
constexpr int kDefaultHeight = 520;

// Items show the number first and then the producer; the number column is sized from
// partNumberWidthSample.
QList<GridColumn> itemColumns() {
    return {GridColumn{.field = QStringLiteral("num"),
                       .caption = QStringLiteral("Номер"),
                       .width = 110,
                       .widthSample = partNumberWidthSample()},
            GridColumn{
                .field = QStringLiteral("name"), .caption = QStringLiteral("Производитель"), .width = 150}};
}

// Analogs show the producer, then the number, then the description. The description column is the
// widest, at 250, since it carries the text.
QList<GridColumn> analogColumns() {
    return {
        GridColumn{
            .field = QStringLiteral("name2"), .caption = QStringLiteral("Производитель"), .width = 150},
        GridColumn{.field = QStringLiteral("num"),
                   .caption = QStringLiteral("Номер"),
                   .width = 110,
                   .widthSample = partNumberWidthSample()},
        GridColumn{.field = QStringLiteral("descr"), .caption = QStringLiteral("Описание"), .width = 250}};
}

} // namespace

// arrangeWidgets places the widgets made by the four steps before it, so it must follow them.
// connectGrids needs the grids and the toolbar to exist. buildPopups needs m_analogs for
// addShowMenu and the grids for the copy actions, so it comes last.
void NumberSearchWindow::buildLayout() {
    buildSearchRow();
    buildGrids();
    buildToolBar();
    buildStatusBar();
    arrangeWidgets();
    buildHistoryList();
    connectGrids();
    buildPopups();
}

void NumberSearchWindow::buildSearchRow() {
    m_numberEdit = new QLineEdit;
    m_numberEdit->setObjectName(QStringLiteral("Num"));
    m_numberEdit->setToolTip(QStringLiteral("Введите номер"));
    // The filter lets this window's eventFilter see Num's keys before the line edit handles them.
    m_numberEdit->installEventFilter(this);
    // textChanged fires for changes made by the program as well as by the user; textEdited,
    // connected below, fires only for the user's.
    connect(m_numberEdit, &QLineEdit::textChanged, this, &NumberSearchWindow::onNumberEdited);

    m_searchButton = new QPushButton(QString::fromUtf16(kCaption));
    m_searchButton->setObjectName(QStringLiteral("searchBtn"));
    m_searchButton->setToolTip(QString::fromUtf16(kCaption));
    connect(m_searchButton, &QPushButton::clicked, this, &NumberSearchWindow::search);

    m_ignoreSeparators = new QCheckBox(QStringLiteral("Без учёта разделителей"));
    m_ignoreSeparators->setObjectName(QStringLiteral("ignoreSeparators"));
    m_ignoreSeparators->setToolTip(
        QStringLiteral("Искать номер без учёта регистра, пробелов, дефисов, точек и косых черт; "
                       "русские буквы, похожие на латинские, считаются латинскими"));
    // The box starts from the setting stored in the catalogue's home folder. The toggled handler
    // is connected after setChecked, so this initial state is not written back.
    m_ignoreSeparators->setChecked(numberSearchIgnoresSeparators(m_catalogue.homeFolder()));
    connect(m_ignoreSeparators, &QCheckBox::toggled, this, [this](bool on) {
        setNumberSearchIgnoresSeparators(m_catalogue.homeFolder(), on);
        // Switching the option off stops a pending timer, so a search as typed that was already
        // scheduled does not fire afterwards.
        if (!on)
            m_typingTimer->stop();
    });

    // Single-shot: it fires once, 300 ms after it was last started, and then calls searchAsTyped.
    m_typingTimer = new QTimer(this);
    m_typingTimer->setSingleShot(true);
    m_typingTimer->setInterval(kTypingPauseMs);
    connect(m_typingTimer, &QTimer::timeout, this, &NumberSearchWindow::searchAsTyped);
    // Only what the user types: a number set by the program is searched by the program.
    connect(m_numberEdit, &QLineEdit::textEdited, this, &NumberSearchWindow::onNumberTyped);
}

void NumberSearchWindow::buildGrids() {
    // Rows are read as they are shown: a short text can match thousands of items.
    m_itemsModel = new LazySqlModel(m_catalogue.connection, this);
    m_itemsModel->setKeyLoading(LazySqlModel::KeyLoading::Blocking);

    m_itemGrid = new DataGrid;
    m_itemGrid->setObjectName(QStringLiteral("Items"));
    m_itemGrid->setColumns(itemColumns());
    // Clicking a header does not sort, and typing in the grid does not jump to rows; the header
    // click is handled in connectGrids instead.
    m_itemGrid->setHeaderSorting(false);
    m_itemGrid->setIncrementalSearch(false);
    m_itemGrid->setRowStyleRule(searchRowStyle);
    m_itemGrid->setModel(m_itemsModel);
    // The analog panel gets the analog columns and the same row colours as the items grid;
    // splitterName is left empty.
    m_analogs = new AnalogListPanel({.columns = analogColumns(),
                                     .rowStyle = searchRowStyle,
                                     .incrementalSearch = false,
                                     .splitterName = {}});
    // Each of the three grid views emits customContextMenuRequested, and buildPopup turns that
    // signal into its own menu.
    for (DataGrid* grid : {m_itemGrid, directGrid(), conditionalGrid()})
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // A choice made in the panel's show submenu goes through setShowAnalogs, which stores the
    // choice and then reopens the lists.
    connect(m_analogs, &AnalogListPanel::showChosen, this,
            [this](AnalogsShown shown) { setShowAnalogs(shown.direct, shown.conditional); });
}

void NumberSearchWindow::buildToolBar() {
    m_toolBar = new QToolBar;
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    QAction* add =
        m_toolBar->addAction(QStringLiteral("В корзину..."), this, &NumberSearchWindow::addCurrentToBasket);
    add->setObjectName(QStringLiteral("tbbAdd"));
    add->setToolTip(QStringLiteral("В корзину..."));
    QAction* view =
        m_toolBar->addAction(QStringLiteral("Корзина"), this, [this] { m_shell.showBasketWindow(); });
    view->setObjectName(QStringLiteral("tbbView"));
    view->setToolTip(QStringLiteral("Просмотр корзины"));
    // The lambda reads m_currentItem only when the command runs, so the command acts on whichever
    // item or analog is current at that moment, and may get null.
    AnalogStockWindow::addToolBarCommand(m_toolBar, this, m_shell, [this] { return m_currentItem.get(); });
}

// There are three panels with minimum widths of 150, 200 and 50. Only the third has stretch factor
// 1, so it takes any width left over.
void NumberSearchWindow::buildStatusBar() {
    m_statusBar = new QStatusBar;
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    const int widths[3] = {150, 200, 50};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setMinimumWidth(widths[i]);
        m_statusBar->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }
}

void NumberSearchWindow::arrangeWidgets() {
    auto* top = new QHBoxLayout;
    top->addWidget(m_numberEdit, 1);
    top->addWidget(m_searchButton);
    top->addWidget(m_ignoreSeparators);
    top->addWidget(m_toolBar);

    // The search row spans the window, so that the items take only what their columns need and the
    // analogs, whose descriptions carry the text, get the rest.
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(m_itemGrid);
    splitter->addWidget(m_analogs);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The window width is built from these sums. For example, grids reporting 260 and 510 with a
    // 5-pixel splitter handle give 260 + 510 + 5 + 8 = 783.
    const int itemsWidth = m_itemGrid->columnsWidth();
    const int analogsWidth =
        std::max(m_analogs->directGrid()->columnsWidth(), m_analogs->conditionalGrid()->columnsWidth());
    splitter->setSizes({itemsWidth, analogsWidth});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_statusBar);
    // Of the extra 8 pixels, 4 are taken by the 2-pixel contents margins on the left and right.
    m_defaultSize = QSize(itemsWidth + analogsWidth + splitter->handleWidth() + 8, kDefaultHeight);
    resize(m_defaultSize);
}

// The list is a child of this window but belongs to no layout, so it can be positioned above the
// grids. It stays hidden until it is shown elsewhere.
void NumberSearchWindow::buildHistoryList() {
    // The suggestion list floats over the grids, under Num.
    m_historyList = new QListWidget(this);
    m_historyList->setObjectName(QStringLiteral("ListBox"));
    m_historyList->resize(123, 80);
    m_historyList->hide();
    // The filter lets this window handle keys in the list; a double-click takes the entry through
    // chooseFromHistory.
    m_historyList->installEventFilter(this);
    connect(m_historyList, &QListWidget::itemDoubleClicked, this, &NumberSearchWindow::chooseFromHistory);
}

void NumberSearchWindow::connectGrids() {
    // The filter covers the three grid views and the toolbar, so that this window's eventFilter
    // sees their events.
    for (QWidget* w : {static_cast<QWidget*>(m_itemGrid->view()), static_cast<QWidget*>(directGrid()->view()),
                       static_cast<QWidget*>(conditionalGrid()->view()), static_cast<QWidget*>(m_toolBar)})
        w->installEventFilter(this);

    connect(m_itemGrid, &DataGrid::currentRowChanged, this, &NumberSearchWindow::onItemRowChanged);
    // A click on the row already shown only refreshes when an analog click took currentItem.
    connect(m_itemGrid->view(), &QAbstractItemView::clicked, this, [this] {
        // When currentItem is empty, the comparison is skipped and the click always refreshes.
        if (!m_currentItem || m_currentItem->id != m_itemGrid->currentRowValue(QStringLiteral("id")).toInt())
            refresh();
    });
    // A header click re-runs the row handler only while the items model is open, so a closed grid
    // triggers nothing.
    connect(m_itemGrid->view()->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] {
        if (m_itemsOpen)
            onItemRowChanged();
    });
    // Activating a row adds to the basket only when items are open and the grid has at least one
    // row.
    connect(m_itemGrid, &DataGrid::rowActivated, this, [this] {
        if (gridHasRows(m_itemGrid))
            addCurrentToBasket();
    });
    // A click on a row, a click on a header and an activation all make that grid's current analog
    // the current item. Activation makes the analog current before its row check and only then
    // adds to the basket.
    for (DataGrid* grid : {directGrid(), conditionalGrid()}) {
        connect(grid->view(), &QAbstractItemView::clicked, this, [this, grid] { onAnalogClicked(grid); });
        connect(grid->view()->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, grid] { onAnalogClicked(grid); });
        connect(grid, &DataGrid::rowActivated, this, [this, grid] {
            onAnalogClicked(grid);
            if (gridHasRows(grid))
                addCurrentToBasket();
        });
    }
}

// Each grid gets its own menu. Every list holds six object names: the basket entry, the submenu,
// its three entries, and the copy entry.
void NumberSearchWindow::buildPopups() {
    m_popups[0] = buildPopup(QStringLiteral("PopupMenu1"),
                             {QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3"),
                              QStringLiteral("N4"), QStringLiteral("N5"), QStringLiteral("N7")},
                             m_itemGrid);
    m_popups[1] =
        buildPopup(QStringLiteral("PopupMenu2"),
                   {QStringLiteral("MenuItem1"), QStringLiteral("MenuItem2"), QStringLiteral("MenuItem3"),
                    QStringLiteral("MenuItem4"), QStringLiteral("MenuItem5"), QStringLiteral("MenuItem7")},
                   directGrid());
    m_popups[2] =
        buildPopup(QStringLiteral("PopupMenu3"),
                   {QStringLiteral("MenuItem8"), QStringLiteral("MenuItem9"), QStringLiteral("MenuItem10"),
                    QStringLiteral("MenuItem11"), QStringLiteral("MenuItem12"), QStringLiteral("MenuItem14")},
                   conditionalGrid());
}

// itemNames: basket entry, the "Показывать замены" submenu, its three entries, "Копировать номер".
QMenu* NumberSearchWindow::buildPopup(const QString& name, const QStringList& itemNames, DataGrid* grid) {
    auto* menu = new QMenu(this);
    menu->setObjectName(name);
    QAction* basket =
        menu->addAction(QStringLiteral("Корзина"), this, [this] { m_shell.showBasketWindow(); });
    basket->setObjectName(itemNames.at(0));
    // The stock entry's object name is derived from the menu name, so each of the three menus has
    // a different one.
    menu->addAction(AnalogStockWindow::commandText(), this,
                    [this] { AnalogStockWindow::showFor(m_shell, m_currentItem.get(), this); })
        ->setObjectName(name + QStringLiteral("AnalogStock"));

    // mid(1, 4) passes names 1 to 4, that is the submenu and its three entries.
    m_analogs->addShowMenu(menu, itemNames.mid(1, 4));

    QAction* copy =
        menu->addAction(QStringLiteral("Копировать номер"), this, [this, grid] { copyNumber(grid); });
    copy->setObjectName(itemNames.at(5));
    // With WidgetWithChildrenShortcut and the action added to its grid, Ctrl+C fires only while
    // focus is inside that grid. This way the three copy actions do not clash, and each copies
    // from its own grid.
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid->addAction(copy);

    // For item views, Qt reports the position in viewport coordinates, so it is mapped through the
    // viewport to place the menu at the cursor.
    connect(grid->view(), &QWidget::customContextMenuRequested, this,
            [menu, grid](const QPoint& pos) { menu->popup(grid->view()->viewport()->mapToGlobal(pos)); });
    return menu;
}
