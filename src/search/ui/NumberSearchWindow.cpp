#include "search/ui/NumberSearchWindow.h"

#include "search/ui/SearchRowStyle.h"
#include "crossref/ui/AnalogListPanel.h"
#include "platform/ui/EscapeCloses.h"

#include "search/SearchHistory.h"
#include "crossref/AnalogList.h"
#include "search/SearchStatements.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Item.h"
#include "catalogue/ui/ShellServices.h"
#include "catalogue/WindowPlacement.h"
#include "orders/ui/AnalogStockWindow.h"
#include "orders/ui/PutIntoBasket.h"
#include "orders/QuantityInput.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/LazySqlModel.h"
#include "platform/ui/Placement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Поиск");
const QString kSettingsSection = QStringLiteral("TfrmSearch");
// Pause in typing after which the results are listed.
constexpr int kTypingPauseMs = 300;
constexpr int kDefaultHeight = 520;

QList<GridColumn> itemColumns() {
    return {GridColumn{.field = QStringLiteral("num"),
                       .caption = QStringLiteral("Номер"),
                       .width = 110,
                       .widthSample = partNumberWidthSample()},
            GridColumn{
                .field = QStringLiteral("name"), .caption = QStringLiteral("Производитель"), .width = 150}};
}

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

bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

NumberSearchWindow::NumberSearchWindow(ShellServices& shell, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_catalogue(shell.catalogue()) {
    setObjectName(QStringLiteral("TfrmSearch"));
    QString caption = kCaption;
    if (const int tag = m_shell.nextWindowNumber(); tag != 0) {
        setProperty(kWindowNumberProperty, tag);
        caption += QStringLiteral(" [%1]").arg(tag);
    }
    setWindowTitle(caption);
    buildLayout();
    m_catalogue.numberOrder->current(m_catalogue.connection); // read ahead of the first search

    addEscapeCloses(this);
}

NumberSearchWindow::~NumberSearchWindow() = default;

void NumberSearchWindow::buildLayout() {
    // Rows are read as they are shown: a short text can match thousands of items.
    m_itemsModel = new LazySqlModel(m_catalogue.connection, this);
    m_itemsModel->setKeyLoading(LazySqlModel::KeyLoading::Blocking);

    m_numberEdit = new QLineEdit;
    m_numberEdit->setObjectName(QStringLiteral("Num"));
    m_numberEdit->setToolTip(QStringLiteral("Введите номер"));
    m_numberEdit->installEventFilter(this);
    connect(m_numberEdit, &QLineEdit::textChanged, this, &NumberSearchWindow::onNumberEdited);

    m_searchButton = new QPushButton(kCaption);
    m_searchButton->setObjectName(QStringLiteral("searchBtn"));
    m_searchButton->setToolTip(kCaption);
    connect(m_searchButton, &QPushButton::clicked, this, &NumberSearchWindow::search);

    m_ignoreSeparators = new QCheckBox(QStringLiteral("Без учёта разделителей"));
    m_ignoreSeparators->setObjectName(QStringLiteral("ignoreSeparators"));
    m_ignoreSeparators->setToolTip(
        QStringLiteral("Искать номер без учёта регистра, пробелов, дефисов, точек и косых черт; "
                       "русские буквы, похожие на латинские, считаются латинскими"));
    m_ignoreSeparators->setChecked(numberSearchIgnoresSeparators(m_catalogue.homeFolder()));
    connect(m_ignoreSeparators, &QCheckBox::toggled, this, [this](bool on) {
        setNumberSearchIgnoresSeparators(m_catalogue.homeFolder(), on);
        if (!on)
            m_typingTimer->stop();
    });

    m_typingTimer = new QTimer(this);
    m_typingTimer->setSingleShot(true);
    m_typingTimer->setInterval(kTypingPauseMs);
    connect(m_typingTimer, &QTimer::timeout, this, &NumberSearchWindow::searchAsTyped);
    // Only what the user types: a number set by the program is searched by the program.
    connect(m_numberEdit, &QLineEdit::textEdited, this, &NumberSearchWindow::onNumberTyped);

    m_itemGrid = new DataGrid;
    m_itemGrid->setObjectName(QStringLiteral("Items"));
    m_itemGrid->setColumns(itemColumns());
    m_itemGrid->setHeaderSorting(false);
    m_itemGrid->setIncrementalSearch(false);
    m_itemGrid->setRowStyleRule(searchRowStyle);
    m_itemGrid->setModel(m_itemsModel);
    m_analogs = new AnalogListPanel({.columns = analogColumns(),
                                     .rowStyle = searchRowStyle,
                                     .incrementalSearch = false,
                                     .splitterName = {}});
    for (DataGrid* grid : {m_itemGrid, directGrid(), conditionalGrid()})
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_analogs, &AnalogListPanel::showChosen, this,
            [this](AnalogsShown shown) { setShowAnalogs(shown.direct, shown.conditional); });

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
    AnalogStockWindow::addToolBarCommand(m_toolBar, this, m_shell, [this] { return m_currentItem.get(); });

    m_statusBar = new QStatusBar;
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    const int widths[3] = {150, 200, 50};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel;
        m_panels[i]->setMinimumWidth(widths[i]);
        m_statusBar->addWidget(m_panels[i], i == 2 ? 1 : 0);
    }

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
    const int itemsWidth = m_itemGrid->columnsWidth();
    const int analogsWidth =
        std::max(m_analogs->directGrid()->columnsWidth(), m_analogs->conditionalGrid()->columnsWidth());
    splitter->setSizes({itemsWidth, analogsWidth});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addWidget(m_statusBar);
    m_defaultSize = QSize(itemsWidth + analogsWidth + splitter->handleWidth() + 8, kDefaultHeight);
    resize(m_defaultSize);

    // The suggestion list floats over the grids, under Num.
    m_historyList = new QListWidget(this);
    m_historyList->setObjectName(QStringLiteral("ListBox"));
    m_historyList->resize(123, 80);
    m_historyList->hide();
    m_historyList->installEventFilter(this);
    connect(m_historyList, &QListWidget::itemDoubleClicked, this, &NumberSearchWindow::chooseFromHistory);

    for (QWidget* w : {static_cast<QWidget*>(m_itemGrid->view()), static_cast<QWidget*>(directGrid()->view()),
                       static_cast<QWidget*>(conditionalGrid()->view()), static_cast<QWidget*>(m_toolBar)})
        w->installEventFilter(this);

    connect(m_itemGrid, &DataGrid::currentRowChanged, this, &NumberSearchWindow::onItemRowChanged);
    // A click on the row already shown only refreshes when an analog click took currentItem.
    connect(m_itemGrid->view(), &QAbstractItemView::clicked, this, [this] {
        if (!m_currentItem || m_currentItem->id != m_itemGrid->currentRowValue(QStringLiteral("id")).toInt())
            refresh();
    });
    connect(m_itemGrid->view()->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] {
        if (m_itemsOpen)
            onItemRowChanged();
    });
    connect(m_itemGrid, &DataGrid::rowActivated, this, [this] {
        if (gridHasRows(m_itemGrid))
            addCurrentToBasket();
    });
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
    menu->addAction(AnalogStockWindow::commandText(), this,
                    [this] { AnalogStockWindow::showFor(m_shell, m_currentItem.get(), this); })
        ->setObjectName(name + QStringLiteral("AnalogStock"));

    m_analogs->addShowMenu(menu, itemNames.mid(1, 4));

    QAction* copy =
        menu->addAction(QStringLiteral("Копировать номер"), this, [this, grid] { copyNumber(grid); });
    copy->setObjectName(itemNames.at(5));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid->addAction(copy);

    connect(grid->view(), &QWidget::customContextMenuRequested, this,
            [menu, grid](const QPoint& pos) { menu->popup(grid->view()->viewport()->mapToGlobal(pos)); });
    return menu;
}

QMenu* NumberSearchWindow::popupMenu(int index) const {
    return index >= 1 && index <= 3 ? m_popups[index - 1] : nullptr;
}

QString NumberSearchWindow::statusText(int panel) const {
    return panel >= 0 && panel < 3 ? m_panels[panel]->text() : QString();
}

DataGrid* NumberSearchWindow::directGrid() const {
    return m_analogs->directGrid();
}

DataGrid* NumberSearchWindow::conditionalGrid() const {
    return m_analogs->conditionalGrid();
}

bool NumberSearchWindow::directOpen() const {
    return m_analogs->isOpen(directGrid());
}

bool NumberSearchWindow::conditionalOpen() const {
    return m_analogs->isOpen(conditionalGrid());
}

bool NumberSearchWindow::gridOpen(const DataGrid* grid) const {
    return grid == m_itemGrid ? m_itemsOpen : m_analogs->isOpen(grid);
}

bool NumberSearchWindow::gridHasRows(const DataGrid* grid) const {
    return gridOpen(grid) && grid->rowCount() > 0;
}

// ---- operations

void NumberSearchWindow::openWithNumber(const QString& number) {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // This window's own place is only where the area happened to put it, so it does not count.
    const NumberedWindowPlacement placement = newNumberedWindow(otherWindows(), objectName());
    setProperty(kWindowNumberProperty, placement.number);
    if (placement.pos && sub)
        sub->move(*placement.pos);
    setWindowTitle(kCaption + QStringLiteral(" [%1]").arg(placement.number));

    m_exactNext = true;
    m_numberEdit->setText(number);
    search();
    m_itemGrid->view()->setFocus();
    refresh();
    update();
}

void NumberSearchWindow::search() {
    m_typingTimer->stop();
    m_historyList->hide();
    const QString text = m_numberEdit->text();
    addToHistory(m_history, text);
    clearStatus();
    closeAnalogs();
    if (text.size() < 2)
        return;
    const bool exact = m_exactNext;
    m_exactNext = false;
    openItems(text, exact);
}

QVariantMap NumberSearchWindow::viewState() const {
    QVariantMap state;
    state.insert(QStringLiteral("number"), m_numberEdit->text());
    state.insert(QStringLiteral("history"), m_history);
    state.insert(QStringLiteral("searched"), m_itemsOpen);
    if (m_itemsOpen && m_currentItem)
        state.insert(QStringLiteral("item"), m_currentItem->id);
    return state;
}

void NumberSearchWindow::restoreViewState(const QVariantMap& state) {
    m_history = state.value(QStringLiteral("history")).toStringList();
    {
        const QSignalBlocker quiet(m_numberEdit);
        m_numberEdit->setText(state.value(QStringLiteral("number")).toString());
    }
    if (!state.value(QStringLiteral("searched")).toBool())
        return;
    search();
    const QVariant item = state.value(QStringLiteral("item"));
    const auto goToItem = [this, item] {
        const int row = item.isNull() ? -1 : m_itemsModel->rowOfKey(item.toLongLong());
        if (row >= 0)
            m_itemGrid->setCurrentRow(row);
        refresh();
    };
    if (m_itemsModel->isLoading())
        connect(m_itemsModel, &LazySqlModel::keysLoaded, this, goToItem, Qt::SingleShotConnection);
    else
        goToItem();
}

void NumberSearchWindow::searchAsTyped() {
    m_typingTimer->stop();
    const QString text = m_numberEdit->text();
    if (!m_ignoreSeparators->isChecked() || !usesNumberKey(text))
        return;
    clearStatus();
    closeAnalogs();
    openItems(text, false);
}

void NumberSearchWindow::openItems(const QString& text, bool exact) {
    // The rows being replaced must not refresh the analogs.
    const QScopedValueRollback<bool> searching(m_searching, true);
    m_itemsModel->clear();
    m_itemsOpen = false;
    const bool byKey = !exact && m_ignoreSeparators->isChecked() && usesNumberKey(text);
    const LazySelect select = numberSearchSelect(text, exact, m_ignoreSeparators->isChecked());
    // The order in memory sorts a broad key search's hits without reading them; until it is read (or
    // after the catalogue changed) the statement does the same.
    std::optional<std::vector<qint64>> hits;
    if (byKey) {
        if (const auto order = m_catalogue.numberOrder->current(m_catalogue.connection))
            hits = orderedKeyHits(m_catalogue.connection, *order, text);
    }
    if (hits)
        m_itemsModel->setSelect(select, std::move(*hits));
    else
        m_itemsModel->setSelect(select);
    m_itemsOpen = true;
}

void NumberSearchWindow::refresh() {
    refreshWith(m_analogs->shown());
}

void NumberSearchWindow::refreshWith(AnalogsShown shown) {
    if (!gridHasRows(m_itemGrid))
        return;
    const int row = m_itemGrid->currentRow() < 0 ? 0 : m_itemGrid->currentRow();
    const auto field = [this, row](const char* name) {
        return m_itemGrid->value(row, QString::fromLatin1(name));
    };
    m_currentItem = std::make_unique<Item>(field("id").toInt(), field("num").toString(),
                                           field("name").toString(), field("descr").toString(), QString());

    const AnalogSets sets = readAnalogSets(m_catalogue.connection, m_currentItem->id);
    m_analogs->open(m_catalogue.connection, sets.direct, sets.conditional, shown);
    m_panels[0]->setText(field("name").toString());
    m_panels[1]->setText(field("num").toString());
    m_panels[2]->setText(QStringLiteral("Найдено замен: %1").arg(sets.closure.size()));
}

void NumberSearchWindow::setShowAnalogs(bool direct, bool conditional) {
    m_analogs->setShown({direct, conditional});
    refresh();
}

void NumberSearchWindow::addCurrentToBasket() {
    addToBasket();
}

void NumberSearchWindow::addToBasket() {
    putIntoBasket(m_shell, m_catalogue, m_currentItem.get(), BasketSource::Search, this);
    update();
}

void NumberSearchWindow::closeAnalogs() {
    m_analogs->close();
}

void NumberSearchWindow::clearStatus() {
    for (QLabel* panel : m_panels)
        panel->clear();
}

// ---- handlers

void NumberSearchWindow::onNumberEdited(const QString& text) {
    const QStringList matches = matchHistory(m_history, text);
    m_historyList->clear();
    m_historyList->addItems(matches);
    if (matches.isEmpty()) {
        m_historyList->hide();
        return;
    }
    const QPoint under = m_numberEdit->mapTo(this, QPoint(0, m_numberEdit->height()));
    m_historyList->move(under);
    m_historyList->raise();
    m_historyList->show();
}

void NumberSearchWindow::onNumberTyped(const QString& text) {
    if (m_ignoreSeparators->isChecked() && usesNumberKey(text))
        m_typingTimer->start();
    else
        m_typingTimer->stop();
}

void NumberSearchWindow::onNumberKey(int key) {
    if (key == Qt::Key_Down) {
        if (m_historyList->isVisible()) {
            m_historyList->setFocus();
            m_historyList->setCurrentRow(0);
        } else {
            m_itemGrid->view()->setFocus();
            refresh();
        }
    } else if (isEnter(key)) {
        m_numberEdit->selectAll();
        search();
    }
}

void NumberSearchWindow::chooseFromHistory() {
    if (QListWidgetItem* item = m_historyList->currentItem())
        m_numberEdit->setText(item->text());
    m_historyList->hide();
    m_numberEdit->setFocus();
}

void NumberSearchWindow::onItemRowChanged() {
    if (m_searching || m_numberEdit->hasFocus() || m_searchButton->hasFocus())
        return;
    refresh();
}

bool NumberSearchWindow::onItemKey(QKeyEvent* event) {
    if (!gridHasRows(m_itemGrid))
        return false;
    // K, L and the semicolon key by their place on the keyboard, whatever the layout.
    const QString letter = event->text().toUpper();
    const int key = event->key();
    const auto once = [this](bool direct, bool conditional) { refreshWith({direct, conditional}); };
    if (key == Qt::Key_K || letter == QStringLiteral("Л")) {
        refresh();
        return true;
    }
    if (key == Qt::Key_L || letter == QStringLiteral("Д")) {
        once(true, false);
        return true;
    }
    if (key == Qt::Key_Semicolon || event->nativeVirtualKey() == 186 || letter == QStringLiteral("Ж")) {
        once(false, true);
        return true;
    }
    return false;
}

void NumberSearchWindow::onAnalogClicked(DataGrid* grid) {
    if (auto analog = m_analogs->currentItem(grid, true))
        m_currentItem = std::move(analog);
}

void NumberSearchWindow::copyNumber(DataGrid* grid) {
    if (gridOpen(grid) && grid->currentRow() >= 0)
        QApplication::clipboard()->setText(grid->currentRowValue(QStringLiteral("num")).toString());
}

bool NumberSearchWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == m_numberEdit) {
        if (type == QEvent::FocusIn) {
            m_currentItem.reset();
        } else if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Down || isEnter(key)) {
                onNumberKey(key);
                return true;
            }
        }
    } else if (watched == m_historyList) {
        if (type == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event)->key())) {
            chooseFromHistory();
            return true;
        }
    } else if (type == QEvent::FocusIn) {
        m_historyList->hide();
    } else if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_itemGrid->view())
            return onItemKey(key);
        if (watched == directGrid()->view() && !isEnter(key->key()))
            onAnalogClicked(directGrid());
        else if (watched == conditionalGrid()->view() && !isEnter(key->key()))
            onAnalogClicked(conditionalGrid());
    }
    return QWidget::eventFilter(watched, event);
}

// ---- placement

void NumberSearchWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        restoreSettings();
    }
}

void NumberSearchWindow::closeEvent(QCloseEvent* event) {
    saveSettings();
    QWidget::closeEvent(event);
}

// The stored position (never the size or state), except for a window just cascaded from the others of its
// class.
void NumberSearchWindow::restoreSettings() {
    IniStore store(settingsFilePath(m_catalogue.homeFolder()));
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || !sub->mdiArea()) {
        restorePlacement(this, store, kSettingsSection, true);
        return;
    }
    const QPoint pos = sub->pos();
    restorePlacement(this, store, kSettingsSection, true);
    if (newNumberedWindow(otherWindows(), objectName()).pos && !sub->isMaximized())
        sub->move(pos);
}

QList<ChildWindow> NumberSearchWindow::otherWindows() const {
    QList<ChildWindow> out;
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub || !sub->mdiArea())
        return out;
    for (QMdiSubWindow* other : sub->mdiArea()->subWindowList()) {
        if (QWidget* w = other->widget(); w && other != sub)
            out << ChildWindow{w->objectName(), other->pos(), w->property(kWindowNumberProperty).toInt()};
    }
    return out;
}

void NumberSearchWindow::saveSettings() {
    IniStore store(settingsFilePath(m_catalogue.homeFolder()));
    savePlacement(this, store, kSettingsSection, true);
    store.sync();
}
