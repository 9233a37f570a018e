/*
 * Shows a part with its analogs, prices and per-warehouse stock in one grid. The constructor
 * builds the layout, fills the header labels and reads the stock once with readAnalogStock. It
 * turns that stock into columns and rows, then sizes the window to the columns within the screen
 * or restores its stored place. Activating a row maps it back to an Item through itemAt and hands
 * it to putIntoBasket as an analog. Closing the window stores its place. showFor and
 * addToolBarCommand are how other windows open it.
 */
#include "orders/ui/AnalogStockWindow.h"

#include "catalogue/Catalogue.h"
#include "catalogue/StandardError.h"
#include "catalogue/ui/ShellServices.h"
#include "orders/RemainsStatements.h"
#include "orders/ui/ItemHeader.h"
#include "orders/ui/PutIntoBasket.h"
#include "platform/db/Error.h"
#include "platform/desktop/Prompts.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DisplayFormat.h"
#include "platform/ui/EscapeCloses.h"
#include "platform/ui/Placement.h"
#include "platform/ui/QueryRowsModel.h"
#include "platform/ui/WaitCursor.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Section of the second settings file that holds this window's place; it is written on close and
// read back in the constructor.
const QString kSection = QStringLiteral("AnalogStockWindow");
// Hidden field with the stock of the customer's own branch, read only by stockRowStyle.
const QString kOwnField = QStringLiteral("OWN_STOCK");

const QColor kStocked(0xF0, 0xFB, 0xFF);
const QColor kStockedCurrent(0xC0, 0xDC, 0xC0);

// The n-th warehouse's field, e.g. W0 or W1. The same name goes into both the column list and the
// field list.
QString warehouseField(int index) {
    return QStringLiteral("W%1").arg(index);
}

GridColumn textColumn(const QString& field, const QString& caption, int width) {
    // Each column is named after its field with the prefix AnalogStock, e.g. AnalogStockNUM.
    return {
        .name = QStringLiteral("AnalogStock") + field, .field = field, .caption = caption, .width = width};
}

GridColumn stockColumn(const QString& field, const QString& caption) {
    GridColumn c = textColumn(field, caption, 70);
    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// Rows whose own branch has stock as the remains window marks a stocked warehouse; the part itself bold;
// items off the price list (which the basket refuses) greyed.
RowStyle stockRowStyle(const GridRow& row, bool current) {
    RowStyle style;
    if (hasStock(row.value(kOwnField).toString()))
        style.background = current ? kStockedCurrent : kStocked;
    style.bold = row.value(QStringLiteral("KIND")).toInt() == int(AnalogKind::Part);
    // idPrice is null exactly for the rows that fillGrid marks as off the price list.
    if (row.value(QStringLiteral("idPrice")).isNull())
        style.foreground = Qt::gray;
    return style;
}

} // namespace

QString AnalogStockWindow::commandText() {
    return QStringLiteral("Наличие с заменами...");
}

QKeySequence AnalogStockWindow::commandKey() {
    return QKeySequence(Qt::Key_F6);
}

AnalogStockWindow::AnalogStockWindow(ShellServices& shell, const Item& part, QWidget* owner)
    : QWidget(owner, Qt::Window), m_shell(shell), m_catalogue(shell.catalogue()) {
    setObjectName(QStringLiteral("AnalogStockWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Наличие с заменами - ") + part.num);
    buildLayout();
    addEscapeCloses(this);

    // The labels are found by the names given to the header in buildLayout, so buildLayout must
    // run first.
    findChild<QLabel*>(QStringLiteral("lArt"))->setText(part.num);
    findChild<QLabel*>(QStringLiteral("lProducer"))->setText(part.name);
    findChild<QLabel*>(QStringLiteral("lDescr"))->setText(part.descr);

    // A failing statement throws out of the constructor, and showFor catches it.
    m_stock = readAnalogStock(m_catalogue.connection, part.id, m_catalogue.customerCode);
    fillGrid();
    m_status->setText(QStringLiteral("Найдено замен: ") + QString::number(m_stock.analogCount));

    // Wide enough for every warehouse column where the screen allows.
    QTableView* view = m_grid->view();
    const int gridWidth = view->horizontalHeader()->length() + view->verticalScrollBar()->sizeHint().width() +
                          2 * view->frameWidth() + 2 * layout()->contentsMargins().left() + 8;
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // E.g. a screen 1920 wide allows 1728; with no screen the limit is 1200.
    const int widest = screen ? screen->availableGeometry().width() * 9 / 10 : 1200;
    // The width stays between 600 and that limit: on that screen a grid of 2000 gets 1728 and one
    // of 450 gets 600. std::max keeps the upper bound from falling under 600, which std::clamp
    // requires.
    resize(std::clamp(gridWidth, 600, std::max(600, widest)), 420);
    IniStore store(secondSettingsFilePath(m_catalogue.homeFolder()));
    // A stored Left key means a place was saved; otherwise the window is centred over the owner's
    // top-level window.
    if (store.contains(kSection, QStringLiteral("Left")))
        restorePlacement(this, store, kSection, false);
    else if (owner)
        move(owner->window()->geometry().center() - rect().center());
}

AnalogStockWindow::~AnalogStockWindow() = default;

QAction* AnalogStockWindow::addToolBarCommand(QToolBar* bar, QWidget* owner, ShellServices& shell,
                                              std::function<const Item*()> current) {
    const QString text = QStringLiteral("Наличие с заменами");
    // shell is captured by reference and must outlive the action. current() is asked only when the
    // command fires.
    QAction* command = bar->addAction(text, owner, [&shell, owner, current = std::move(current)] {
        showFor(shell, current(), owner);
    });
    command->setObjectName(QStringLiteral("tbbAnalogStock"));
    command->setToolTip(text);
    command->setShortcut(commandKey());
    // With this context, and the action added to owner, F6 works while any child of owner has
    // focus.
    command->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    owner->addAction(command);
    return command;
}

AnalogStockWindow* AnalogStockWindow::showFor(ShellServices& shell, const Item* part, QWidget* owner) {
    if (!part) {
        Prompts::instance().information(kNoItemSelected);
        return nullptr;
    }
    try {
        // The wait cursor ends when the try block is left, before the error box appears.
        WaitCursor wait;
        auto* window = new AnalogStockWindow(shell, *part, owner);
        window->show();
        window->activateWindow();
        return window;
    } catch (const db::Error& e) {
        showStandardError(e);
    }
    return nullptr;
}

void AnalogStockWindow::buildLayout() {
    QGridLayout* header =
        itemHeaderLayout({{QStringLiteral("№:"), QStringLiteral("lArt"), true},
                          {QStringLiteral("Производитель:"), QStringLiteral("lProducer")},
                          {QStringLiteral("Описание:"), QStringLiteral("lDescr"), false, true}},
                         this);

    m_model = new QueryRowsModel(this);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("AnalogStockGrid"));
    // Header sorting stays off because itemAt takes grid row n as m_stock.rows[n]; a sorted grid
    // would put a different item into the basket.
    m_grid->setHeaderSorting(false);
    m_grid->setFooterVisible(false);
    m_grid->setHeaderLines(2);
    m_grid->setRowStyleRule(stockRowStyle);
    // Enter and a double click both arrive as rowActivated with the row number.
    connect(m_grid, &DataGrid::rowActivated, this, &AnalogStockWindow::putRowIntoBasket);

    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    statusBar->setSizeGripEnabled(false);
    m_status = selectableLabel(QStringLiteral("StatusPanel0"), {}, statusBar);
    statusBar->addWidget(m_status, 1);

    auto* root = new QVBoxLayout(this);
    root->addLayout(header);
    root->addWidget(m_grid, 1);
    root->addWidget(statusBar);
}

void AnalogStockWindow::fillGrid() {
    GridColumn num = textColumn(QStringLiteral("NUM"), QStringLiteral("№"), 110);
    num.widthSample = partNumberWidthSample();
    GridColumn price = textColumn(QStringLiteral("PRICE"), QStringLiteral("Цена Розничная"), 80);
    price.format = kFormatMoney;
    GridColumn realPrice = textColumn(QStringLiteral("REAL_PRICE"), QStringLiteral("Цена со скидкой"), 80);
    realPrice.format = kFormatMoney;
    GridColumn kind = textColumn(QStringLiteral("KIND_TEXT"), QStringLiteral("Замена"), 125);
    kind.widthSample = analogKindText(AnalogKind::Part);
    QList<GridColumn> columns{
        kind,
        textColumn(QStringLiteral("NAME"), QStringLiteral("Производитель"), 110),
        num,
        textColumn(QStringLiteral("DESCR"), QStringLiteral("Описание"), 180),
        price,
        realPrice,
        stockColumn(QStringLiteral("OST_DEP"), QStringLiteral("Остаток ") + m_catalogue.branchName)};
    // These fields must follow the order of the values in each row built below. The warehouse
    // fields come last, in the same order as each row's warehouse texts. ID, KIND, idPrice and
    // OWN_STOCK have no column, and KIND, idPrice and OWN_STOCK feed stockRowStyle.
    QStringList fields{QStringLiteral("ID"),         QStringLiteral("KIND"),
                       QStringLiteral("KIND_TEXT"),  QStringLiteral("NAME"),
                       QStringLiteral("NUM"),        QStringLiteral("DESCR"),
                       QStringLiteral("idPrice"),    QStringLiteral("PRICE"),
                       QStringLiteral("REAL_PRICE"), kOwnField,
                       QStringLiteral("OST_DEP"),    QStringLiteral("OST")};
    for (int i = 0; i < m_stock.warehouses.size(); ++i) {
        columns << stockColumn(warehouseField(i), m_stock.warehouses.at(i));
        fields << warehouseField(i);
    }
    // The network total comes after every warehouse column, and the own branch comes before them.
    columns << stockColumn(QStringLiteral("OST"), QStringLiteral("Остаток Вся сеть"));

    std::vector<QueryRowsModel::Row> rows;
    rows.reserve(m_stock.rows.size());
    for (const AnalogStockRow& r : m_stock.rows) {
        // Off the price list, idPrice and both prices stay null, so the row is greyed and shows no
        // price.
        const QVariant priced = r.onPriceList ? QVariant(r.id) : QVariant();
        QueryRowsModel::Row row{r.id,
                                int(r.kind),
                                analogKindText(r.kind),
                                r.producer,
                                r.num,
                                r.descr,
                                priced,
                                r.onPriceList ? QVariant(r.price) : QVariant(),
                                r.onPriceList ? QVariant(r.realPrice) : QVariant(),
                                r.ownStock,
                                r.branchStock,
                                r.network};
        for (const QString& text : r.warehouses)
            row.push_back(text);
        rows.push_back(std::move(row));
    }
    m_model->setRows(fields, std::move(rows));
    m_grid->setColumns(columns);
    m_grid->setModel(m_model);
    // The first row is made current so that Enter works at once.
    if (m_grid->rowCount() > 0)
        m_grid->setCurrentRow(0);
}

std::unique_ptr<Item> AnalogStockWindow::itemAt(int row) const {
    // Checks against m_stock.rows, whose order the unsorted grid keeps.
    if (row < 0 || size_t(row) >= m_stock.rows.size())
        return nullptr;
    const AnalogStockRow& r = m_stock.rows[size_t(row)];
    // The basket item gets no note here.
    return std::make_unique<Item>(r.id, r.num, r.producer, r.descr, QString());
}

void AnalogStockWindow::putRowIntoBasket(int row) {
    const std::unique_ptr<Item> item = itemAt(row);
    try {
        // Passed as an analog with this window as parent, so the quantity dialog treats it like an
        // entry from the price window's analog grid.
        putIntoBasket(m_shell, m_catalogue, item.get(), BasketSource::PriceAnalog, this);
    } catch (const db::Error& e) {
        showStandardError(e);
    }
}

void AnalogStockWindow::closeEvent(QCloseEvent* event) {
    IniStore store(secondSettingsFilePath(m_catalogue.homeFolder()));
    // Saved to the same file and section the constructor reads. sync writes it out before the
    // window deletes itself.
    savePlacement(this, store, kSection, false);
    store.sync();
    QWidget::closeEvent(event);
}
