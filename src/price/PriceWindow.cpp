/*
 * Runs the price window: a tool bar, a category tree beside the price grid, a basket panel under
 * them, a remains grid and an analogs grid to the right, and a status bar. The price grid shows
 * one of three models, picked by m_treeMode and m_filterOn: the category model (tree mode, items
 * of the tree's current node), the shared price list (list mode, no filter) or the lazy filtered
 * model (list mode, filter on). m_itemSql/m_itemParams and m_treeSql/m_treeParams hold the
 * statements and bound values of the current state, and each mode or filter change rewrites them
 * before reopening. Every change of the grid's current row rebuilds m_currentItem and reloads the
 * remains and analogs, and the basket commands read that item. Grid layouts and splitters are read
 * in the constructor and on the first show, and written on close.
 */
#include "PriceWindow.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ShellServices.h"
#include "catalogue/WindowPlacement.h"
#include "crossref/AnalogClosure.h"
#include "excel/SpreadsheetSession.h"
#include "orders/Basket.h"
#include "orders/BranchRemainsWindow.h"
#include "orders/PutIntoBasket.h"
#include "platform/db/Query.h"
#include "platform/desktop/Prompts.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/PriceSplitters.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/text/Rounding.h"
#include "platform/text/RussianFormat.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DisplayFormat.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/LazySqlModel.h"
#include "platform/ui/Placement.h"
#include "platform/ui/QueryRowsModel.h"
#include "platform/ui/WaitCursor.h"
#include "price/BasketPanel.h"
#include "price/HotSpotSplitter.h"
#include "price/PriceColours.h"
#include "price/PriceFilterDialog.h"
#include "price/PriceStatements.h"
#include "price/SharedPriceList.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <sqlite3.h>

namespace {

// Window title, set once in the constructor.
const QString kCaption = QStringLiteral("Прайс ТС \"Дальверт плюс\"");
// Also seeds the tree splitter's second size, so the grid starts with most of the width.
constexpr QSize kWindowSize(1094, 668);
constexpr QSize kToolButtonSize(47, 46);
// The tree pane's width when the window is built; showTreeMode uses kTreeShownWidth instead when
// it brings the pane back.
constexpr int kTreeDesignWidth = 260;
constexpr int kTreeShownWidth = 270;
// Key of the clipboard-capture check box in the user store, under the per-home-folder section of
// priceWindowUserSection.
const QString kCheckBoxKey = QStringLiteral("cbBuf.Checked");
// The part-number field: read by copy, remains, basket and cross views, and the column whose
// footer carries the row count or the "Всего: " total.
const QString kNumField = QStringLiteral("NUM");
// Handed to the price grid's visible-fields menu each time the price popup opens; it holds one
// field name and two captions, so the grid's own matching decides how each is used.
const QStringList kNoVisibilityEntry = {QStringLiteral("SPEC_PRICE"), QStringLiteral("Группа товаров"),
                                        QStringLiteral("Процент скидки")};

// Builds one grid column; an empty format and visible = true are the defaults, so callers give
// only what differs.
GridColumn column(const QString& name, const QString& field, const QString& caption, int width,
                  const QString& format = {}, bool visible = true) {
    GridColumn c;
    c.name = name;
    c.field = field;
    c.caption = caption;
    c.width = width;
    c.format = format;
    c.visible = visible;
    return c;
}

// Twelve price columns; their fields must be columns of the price statements, and their names
// (prefix dxDBGrid1) key the saved layout. DISC_VAL_NEW, SPEC_PRICE and CATNAME start hidden;
// CATNAME is shown only in the whole-list workbook.
QList<GridColumn> priceColumns() {
    // The footer of this column counts lines; showPriceList overwrites it with a literal total,
    // since the shared list reads its rows on demand.
    GridColumn num = column(QStringLiteral("dxDBGrid1NUM"), kNumField, QStringLiteral("№"), 110);
    num.summary = GridSummary::lineCount;
    num.summaryFormat = kFormatCount;
    // No caption and hidden by default, with its own text colour when shown.
    GridColumn specialPrice = column(QStringLiteral("dxDBGrid1SPEC_PRICE"), QStringLiteral("SPEC_PRICE"),
                                     QString(), 70, kFormatMoney, false);
    specialPrice.foreground = kSpecialPriceColumnText;
    return {
        num,
        column(QStringLiteral("dxDBGrid1NAME"), QStringLiteral("NAME"), QStringLiteral("Производитель"), 100),
        column(QStringLiteral("dxDBGrid1DESCR"), QStringLiteral("DESCR"), QStringLiteral("Описание"), 250),
        column(QStringLiteral("dxDBGrid1PRICE"), QStringLiteral("PRICE"), QStringLiteral("Цена Розничная"),
               75, kFormatMoney),
        column(QStringLiteral("dxDBGrid1REAL_PRICE"), QStringLiteral("REAL_PRICE"),
               QStringLiteral("Цена со скидкой"), 75, kFormatMoney),
        column(QStringLiteral("dxDBGrid1GR_DESCR"), QStringLiteral("GR_DESCR"),
               QStringLiteral("Группа скидок"), 100),
        column(QStringLiteral("dxDBGrid1DISC_VAL_NEW"), QStringLiteral("DISC_VAL_NEW"),
               QStringLiteral("Процент скидки"), 60, kFormatPercent, false),
        specialPrice,
        column(QStringLiteral("dxDBGrid1OST_DEP"), QStringLiteral("OST_DEP"), QStringLiteral("Остаток"), 70),
        column(QStringLiteral("dxDBGrid1OST"), QStringLiteral("OST"), QStringLiteral("Остаток Вся сеть"), 70),
        column(QStringLiteral("dxDBGrid1CatName"), QStringLiteral("CATNAME"),
               QStringLiteral("Группа товаров"), 200, {}, false),
        column(QStringLiteral("dxDBGrid1BONUS"), QStringLiteral("BONUS"), QStringLiteral("Акция"), 100)};
}

// Fields of remainsStatement: warehouse name and its remaining quantity.
QList<GridColumn> remainsColumns() {
    return {column(QStringLiteral("dxDBGrid2DEPART_NAME"), QStringLiteral("DEPART_NAME"),
                   QStringLiteral("Склад"), 120),
            column(QStringLiteral("dxDBGrid2VAL"), QStringLiteral("VAL"), QStringLiteral("Остаток"), 60)};
}

// The analogs grid; name2 is the producer field of analogsStatement and is what addAnalogToBasket
// reads as the producer. DESCR is hidden but still read by the remains and basket commands.
QList<GridColumn> analogColumns() {
    GridColumn num = column(QStringLiteral("dxDBGrid3NUM"), kNumField, QStringLiteral("№"), 90);
    num.summary = GridSummary::lineCount;
    num.summaryFormat = kFormatCount;
    return {num,
            column(QStringLiteral("dxDBGrid3DESCR"), QStringLiteral("DESCR"), QStringLiteral("Описание"), 150,
                   {}, false),
            column(QStringLiteral("dxDBGrid3name2"), QStringLiteral("name2"), QStringLiteral("Производитель"),
                   80),
            column(QStringLiteral("dxDBGrid3PRICE"), QStringLiteral("PRICE"), QStringLiteral("ЦенаРозн"), 60,
                   kFormatMoney),
            column(QStringLiteral("dxDBGrid3OST"), QStringLiteral("OST"), QStringLiteral("Ост"), 40)};
}

// Basket panel columns; QTY and both sums total in the footer, NUM counts lines as a plain
// integer. The field names must match basketPanelFields, which supplies the model's fields.
QList<GridColumn> basketColumns() {
    GridColumn num = column(QStringLiteral("BasketView_newNUM"), kNumField, QStringLiteral("Номер"), 110);
    num.summary = GridSummary::lineCount;
    num.summaryFormat = kFormatInteger;
    GridColumn qty = column(QStringLiteral("BasketView_newQTY"), QStringLiteral("QTY"),
                            QStringLiteral("К-во"), 50, kFormatInteger);
    qty.summary = GridSummary::Sum;
    GridColumn sumRozn = column(QStringLiteral("BasketView_newSumRozn"), QStringLiteral("SumRozn"),
                                QStringLiteral("Сумма розн"), 80, kFormatMoney);
    sumRozn.summary = GridSummary::Sum;
    GridColumn sumOtp = column(QStringLiteral("BasketView_newSumOtp"), QStringLiteral("SumOtp"),
                               QStringLiteral("Сумма скид"), 80, kFormatMoney);
    sumOtp.summary = GridSummary::Sum;
    return {num,
            column(QStringLiteral("BasketView_newProducer"), QStringLiteral("Producer"),
                   QStringLiteral("Производитель"), 100),
            qty,
            column(QStringLiteral("BasketView_newDESCR"), QStringLiteral("DESCR"), QStringLiteral("Описание"),
                   220),
            column(QStringLiteral("BasketView_newPrice"), QStringLiteral("Price"),
                   QStringLiteral("Цена розн"), 75, kFormatMoney),
            sumRozn,
            column(QStringLiteral("BasketView_newRealPrice"), QStringLiteral("RealPrice"),
                   QStringLiteral("Цена скид"), 75, kFormatMoney),
            sumOtp,
            column(QStringLiteral("BasketView_newInfo"), QStringLiteral("Info"), QStringLiteral("Примечание"),
                   150)};
}

// Pictures of the tool bar, drawn rather than shipped.
enum class Picture { BasketAdd, BasketView, Tree, List, Find, Filter, FilterOff, Export };

// Basket: a trapezoid from 35% of the height down, 15% narrower on each side at the bottom, with a
// handle arc over the top; drawArc takes 1/16 degrees, so 180 * 16 is a half circle.
void drawBasket(QPainter& p, const QRectF& r) {
    QPainterPath body;
    body.moveTo(r.left(), r.top() + r.height() * 0.35);
    body.lineTo(r.right(), r.top() + r.height() * 0.35);
    body.lineTo(r.right() - r.width() * 0.15, r.bottom());
    body.lineTo(r.left() + r.width() * 0.15, r.bottom());
    body.closeSubpath();
    p.setPen(QPen(QColor(90, 60, 20), 1.5));
    p.setBrush(QColor(214, 170, 90));
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(r.left() + r.width() * 0.25, r.top(), r.width() * 0.5, r.height() * 0.7), 0, 180 * 16);
}

// Funnel: a wide top edge narrowing to a spout 20% of the width wide from the centre down, its
// lower left corner 15% higher than the right.
void drawFunnel(QPainter& p, const QRectF& r, const QColor& colour) {
    QPainterPath funnel;
    funnel.moveTo(r.left(), r.top());
    funnel.lineTo(r.right(), r.top());
    funnel.lineTo(r.center().x() + r.width() * 0.1, r.center().y());
    funnel.lineTo(r.center().x() + r.width() * 0.1, r.bottom());
    funnel.lineTo(r.center().x() - r.width() * 0.1, r.bottom() - r.height() * 0.15);
    funnel.lineTo(r.center().x() - r.width() * 0.1, r.center().y());
    funnel.closeSubpath();
    p.setPen(QPen(colour.darker(160), 1.2));
    p.setBrush(colour);
    p.drawPath(funnel);
}

// Draws a picture into a transparent square of the given size with a 10% margin; for size 32 the
// drawing area runs from 3.2 to 28.8 on both axes.
QPixmap picture(Picture kind, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(pixmap.rect()).adjusted(size * 0.1, size * 0.1, -size * 0.1, -size * 0.1);
    const QPen dark(QColor(40, 40, 40), 1.5);
    switch (kind) {
    case Picture::BasketAdd:
    case Picture::BasketView:
        // The basket takes the lower 80%, leaving the top right corner for the mark: a green plus
        // for adding, a blue ring for viewing.
        drawBasket(p, r.adjusted(0, r.height() * 0.2, 0, 0));
        p.setPen(QPen(kind == Picture::BasketAdd ? QColor(0, 130, 0) : QColor(0, 70, 160), 2.5));
        if (kind == Picture::BasketAdd) {
            p.drawLine(QPointF(r.right() - r.width() * 0.2, r.top()),
                       QPointF(r.right() - r.width() * 0.2, r.top() + r.height() * 0.4));
            p.drawLine(QPointF(r.right() - r.width() * 0.4, r.top() + r.height() * 0.2),
                       QPointF(r.right(), r.top() + r.height() * 0.2));
        } else {
            p.drawEllipse(QRectF(r.right() - r.width() * 0.4, r.top(), r.width() * 0.3, r.height() * 0.3));
        }
        break;
    // Three branches spaced evenly between 4 px below the top and 4 px above the bottom; the first
    // is gold, the others blue.
    case Picture::Tree: {
        p.setPen(dark);
        const qreal x0 = r.left() + r.width() * 0.15;
        p.drawLine(QPointF(x0, r.top() + 4), QPointF(x0, r.bottom() - 4));
        for (int i = 0; i < 3; ++i) {
            const qreal y = r.top() + 4 + i * (r.height() - 8) / 2;
            p.drawLine(QPointF(x0, y), QPointF(x0 + r.width() * 0.2, y));
            p.fillRect(QRectF(x0 + r.width() * 0.25, y - 3, r.width() * 0.55, 6),
                       i == 0 ? QColor(220, 180, 60) : QColor(90, 140, 210));
        }
        break;
    }
    // Five bands, each a fifth of the height with a 3 px gap; the first drawn as a header in blue.
    case Picture::List:
        for (int i = 0; i < 5; ++i) {
            const qreal y = r.top() + i * r.height() / 5;
            p.fillRect(QRectF(r.left(), y + 1, r.width(), r.height() / 5 - 3),
                       i == 0 ? QColor(90, 140, 210) : QColor(200, 200, 200));
        }
        break;
    case Picture::Find:
        p.setPen(QPen(QColor(40, 40, 40), 3));
        p.drawEllipse(QRectF(r.left(), r.top(), r.width() * 0.6, r.height() * 0.6));
        p.drawLine(QPointF(r.left() + r.width() * 0.52, r.top() + r.height() * 0.52), r.bottomRight());
        break;
    // The off picture is the same funnel with a red cross over its lower right quarter.
    case Picture::Filter:
    case Picture::FilterOff:
        drawFunnel(p, r, QColor(70, 130, 210));
        if (kind == Picture::FilterOff) {
            p.setPen(QPen(QColor(200, 0, 0), 3));
            const QRectF x(r.center().x(), r.center().y(), r.width() / 2, r.height() / 2);
            p.drawLine(x.topLeft(), x.bottomRight());
            p.drawLine(x.topRight(), x.bottomLeft());
        }
        break;
    // A green square with a white X.
    case Picture::Export:
        p.setPen(QPen(QColor(20, 100, 40), 1.5));
        p.setBrush(QColor(40, 150, 70));
        p.drawRect(r);
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(r.topLeft() + QPointF(r.width() * 0.25, r.height() * 0.2),
                   r.bottomRight() - QPointF(r.width() * 0.25, r.height() * 0.2));
        p.drawLine(r.topRight() + QPointF(-r.width() * 0.25, r.height() * 0.2),
                   r.bottomLeft() + QPointF(r.width() * 0.25, -r.height() * 0.2));
        break;
    }
    return pixmap;
}

// Wraps content in a titled group box with 2 px margins; the box takes ownership of content
// through its layout.
QGroupBox* group(const QString& title, const QString& name, QWidget* content) {
    auto* box = new QGroupBox(title);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(content);
    return box;
}

// A fresh store over the catalogue's settings file per call; each caller keeps it only for the
// length of its read or write.
std::unique_ptr<IniStore> settingsStore(const Catalogue& catalogue) {
    return std::make_unique<IniStore>(settingsFilePath(catalogue.homeFolder()));
}

} // namespace

// Order matters: the models exist before createGrids binds them, the commands before createLayout
// and createMenus look them up by name, and createLayout makes the status bar that createStatusBar
// fills.
PriceWindow::PriceWindow(ShellServices& shell, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_catalogue(shell.catalogue()) {
    setObjectName(QStringLiteral("TF_Price"));
    setWindowTitle(kCaption);
    resize(kWindowSize);

    m_categoryModel = new QueryRowsModel(this);
    m_filterModel = new LazySqlModel(m_catalogue.connection, this);
    m_remainsModel = new QueryRowsModel(this);
    m_analogModel = new QueryRowsModel(this);
    m_basketModel = new QueryRowsModel(this);
    // The basket grid gets its fields with no rows, so its columns bind before the first read.
    m_basketModel->setRows(basketPanelFields(), {});

    createCommands();
    createLayout();
    createGrids();
    createMenus();
    createStatusBar();

    m_filter = new PriceFilterDialog(m_catalogue, this);
    m_find = new PriceFindDialog(m_catalogue, this);

    const auto store = settingsStore(m_catalogue);
    // A header state whose default alignment wraps is refused on restore: one line while it is read.
    m_priceGrid->restoreLayout(*store, layoutSection(), QStringLiteral("dxDBGrid1"));
    m_remainsGrid->restoreLayout(*store, layoutSection(), QStringLiteral("dxDBGrid2"));
    m_analogGrid->restoreLayout(*store, layoutSection(), QStringLiteral("dxDBGrid3"));
    m_basketPanel->restoreLayout(*store, layoutSection(), QStringLiteral("BasketView_new"));
    {
        // Looked up by name after the layout is restored, so a reordered layout still finds the
        // column; the branch name is appended to whatever caption the restore left.
        const int ostDep = m_priceGrid->columnIndex(QStringLiteral("dxDBGrid1OST_DEP"));
        m_priceGrid->setColumnCaption(ostDep, m_priceGrid->column(ostDep).caption + QLatin1Char(' ') +
                                                  m_catalogue.branchName);
    }
    // The check box lives in the user store, not the catalogue's settings file, under the section
    // of this home folder; unchecked when the key is missing.
    IniStore user(userStoreFilePath());
    m_clipboardCapture->setChecked(
        user.readBool(priceWindowUserSection(m_catalogue.homeFolder()), kCheckBoxKey, false));

    // Starting state is tree mode without a filter; openCategoryTree then loads the items of the
    // first category.
    m_treeMode = true;
    m_filterOn = false;
    m_itemSql = categoryItemsStatement();
    m_treeSql = categoryTreeStatement();
    openCategoryTree();

    // Runs before applySplitterSettings, so the basket panel is read only if the hot spot is open
    // by default; later openings reload it through hotSpotClicked.
    refreshBasketCount();
    refreshBasketPanel();
    applySplitterSettings();
    updateFilterPanel();
    // Fills the clock panel now, not a second later on the first tick.
    updateClock();
}

PriceWindow::~PriceWindow() {
    // This window's reference may be the shared list's last, which goes before the grid (a child) does.
    if (m_priceGrid)
        m_priceGrid->setModel(nullptr);
}

// One settings section for all four grids; each grid's own prefix keeps their keys apart.
QString PriceWindow::layoutSection() {
    return QStringLiteral("TF_Price");
}

// ---- construction

QAction* PriceWindow::addCommand(const char* name, const QString& text, const QString& hint,
                                 const QKeySequence& shortcut) {
    // The action belongs to the window and is added to it, so with WidgetWithChildrenShortcut its
    // key works whenever focus is anywhere inside the window, menus or not. It is also filed under
    // its object name for command().
    auto* action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        action->setToolTip(hint);
    // An empty key sequence sets no shortcut and leaves the context alone.
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    addAction(action);
    // A second command of the same name would replace the first in the map.
    m_commands.insert(action->objectName(), action);
    return action;
}

// Returns null for a name never registered.
QAction* PriceWindow::command(const QString& name) const {
    return m_commands.value(name);
}

void PriceWindow::createCommands() {
    // Icon size in pixels, matching the tool bar's 32x32.
    const int icon = 32;
    // Enter adds to the basket through the price grid itself; the menu only shows the key.
    QAction* a = addCommand("Act_BuskAdd", QStringLiteral("В корзину"), QStringLiteral("В корзину..."));
    a->setIcon(picture(Picture::BasketAdd, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::addCurrentToBasket);

    a = addCommand("Act_ViewBasket", QStringLiteral("Просмотр корзины"), QStringLiteral("Просмотр корзины"));
    a->setIcon(picture(Picture::BasketView, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::showBasketWindow);

    a = addCommand("Act_Tree", QStringLiteral("Показывать с деревом"),
                   QStringLiteral("Показывать с деревом"));
    a->setIcon(picture(Picture::Tree, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::showTreeMode);
    a = addCommand("Act_List", QStringLiteral("Показывать списком"), QStringLiteral("Показывать списком"));
    a->setIcon(picture(Picture::List, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::showListMode);

    a = addCommand("Act_Filtr", QStringLiteral("Выборка"), QStringLiteral("Выборка"),
                   QKeySequence(Qt::Key_F5));
    a->setIcon(picture(Picture::Filter, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::editFilter);
    a = addCommand("Act_DisFiltr", QStringLiteral("Отменить условия выборки"),
                   QStringLiteral("Отменить условия выборки"), QKeySequence(Qt::CTRL | Qt::Key_F5));
    a->setIcon(picture(Picture::FilterOff, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::cancelFilter);

    // No icon and no key: reached from the analogs popup, and through the analogs grid's row
    // activation.
    a = addCommand("Act_CrossToBask", QStringLiteral("В корзину"));
    connect(a, &QAction::triggered, this, &PriceWindow::addAnalogToBasket);

    a = addCommand("Act_Find", QStringLiteral("Поиск"), QStringLiteral("Поиск"), QKeySequence(Qt::Key_F7));
    a->setIcon(picture(Picture::Find, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::find);
    // No text: these two exist only for their keys. Ctrl+F opens the same find as F7.
    a = addCommand("Act_FindNext", QString(), {}, QKeySequence(Qt::SHIFT | Qt::Key_F7));
    connect(a, &QAction::triggered, this, &PriceWindow::findNext);
    a = addCommand("Act_FindF", QString(), {}, QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(a, &QAction::triggered, this, &PriceWindow::find);
    // Whichever child has focus, this key copies the price grid's number; the analogs popup has
    // its own copy command.
    a = addCommand("Act_CopyNum", QStringLiteral("Копировать номер"), {}, QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(a, &QAction::triggered, this, [this] { copyNumber(m_priceGrid); });
    a = addCommand("Act_CrossView", QStringLiteral("Кроссировки..."), QString(),
                   QKeySequence(Qt::ALT | Qt::Key_R));
    connect(a, &QAction::triggered, this, [this] { openCrossView(m_priceGrid); });
    // Space opens the branch remains window of the price grid's current row.
    a = addCommand("Act_Rems", QStringLiteral("Остаток по филиалам..."),
                   QStringLiteral("Остаток по филиалам"), QKeySequence(Qt::Key_Space));
    connect(a, &QAction::triggered, this, [this] { showRemains(m_priceGrid); });
    a = addCommand("Act_ExpToExcel", QStringLiteral("Экспорт прайса в Excel"),
                   QStringLiteral("Экспорт прайса в Excel"));
    a->setIcon(picture(Picture::Export, icon));
    connect(a, &QAction::triggered, this, &PriceWindow::exportPriceList);
    // Analogs-grid twins of the cross view, remains and copy commands, without keys so they don't
    // clash with the price grid's.
    a = addCommand("Act_CrossCrossView", QStringLiteral("Кроссировки..."));
    connect(a, &QAction::triggered, this, [this] { openCrossView(m_analogGrid); });
    a = addCommand("Act_CrossRems", QStringLiteral("Остаток по филиалам..."));
    connect(a, &QAction::triggered, this, [this] { showRemains(m_analogGrid); });
    a = addCommand("Act_CrossCopyNum", QStringLiteral("Копировать номер"));
    connect(a, &QAction::triggered, this, [this] { copyNumber(m_analogGrid); });

    // Escape closes the window, which saves its settings through closeEvent.
    auto* close = new QAction(this);
    close->setObjectName(QStringLiteral("closeWindow"));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);

    // Only the keypad's asterisk matches, as the modifier is part of the sequence; it flips
    // between tree and list mode.
    auto* toggle = new QAction(this);
    toggle->setObjectName(QStringLiteral("toggleMode"));
    toggle->setShortcut(QKeySequence(Qt::KeypadModifier | Qt::Key_Asterisk));
    toggle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(toggle, &QAction::triggered, this, [this] {
        if (m_treeMode)
            showListMode();
        else
            showTreeMode();
    });
    addAction(toggle);
}

// Nesting: RzSplitter2 splits [RzSplitter1: tree splitter (tree pane | price grid) over the basket
// box] from [RzSplitter3: remains over analogs].
void PriceWindow::createLayout() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setIconSize(QSize(32, 32));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Assumes each name was registered by createCommands; the tool button is fixed to 47x46.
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

    // Caption and count share one hint, so hovering either explains the number.
    const QString countHint = QStringLiteral("Количество позиций в корзине");
    m_basketCaption = new QLabel(QStringLiteral("Корзина:  "), this);
    m_basketCaption->setObjectName(QStringLiteral("Label1"));
    m_basketCaption->setToolTip(countHint);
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

    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("dxDBTreeList1"));
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabels({QStringLiteral("Название")});
    m_tree->setToolTip(QStringLiteral("Дерево категорий товаров"));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets Enter on the tree move focus to the price grid (see eventFilter).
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
    m_treeSplitter->setStretchFactor(1, 1);
    // The second size is only a share; the splitter fits both to its real width, so the tree
    // starts near kTreeDesignWidth.
    m_treeSplitter->setSizes({kTreeDesignWidth, kWindowSize.width()});

    QGroupBox* basketBox =
        group(QStringLiteral("Содержимое корзины"), QStringLiteral("gbBasket"), m_basketPanel);
    basketBox->setToolTip(QStringLiteral("Открыть содержание корзины"));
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

    // refreshBasketPanel skips reading while the hot spot is closed, so opening it has to reload
    // the basket.
    connect(m_split1, &HotSpotSplitter::hotSpotClicked, this, [this](bool open) {
        if (open)
            refreshBasketPanel();
    });
}

// The price grid starts on the category model with header sorting off; only priceViewState turns
// sorting on, in list mode.
void PriceWindow::createGrids() {
    m_priceGrid->setColumns(priceColumns());
    m_priceGrid->setHeaderLines(2);
    m_priceGrid->setFooterVisible(true);
    m_priceGrid->setHeaderSorting(false);
    m_priceGrid->view()->setToolTip(QStringLiteral("Введите символ для быстрого поиска"));
    m_priceGrid->setRowStyleRule(priceRowStyle);
    m_priceGrid->setModel(m_categoryModel);
    m_priceGrid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view's FocusIn rebuilds the current item (see eventFilter).
    m_priceGrid->view()->installEventFilter(this);
    connect(m_priceGrid, &DataGrid::currentRowChanged, this, &PriceWindow::onPriceRowChanged);
    // Enter or double click on a price row puts it in the basket.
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
    // Activating an analog puts that analog in the basket.
    connect(m_analogGrid, &DataGrid::rowActivated, this, &PriceWindow::addAnalogToBasket);

    m_basketPanel->setColumns(basketColumns());
    m_basketPanel->setFooterVisible(true);
    m_basketPanel->setHeaderSorting(false);
    m_basketPanel->setModel(m_basketModel);
    m_basketPanel->view()->setContextMenuPolicy(Qt::CustomContextMenu);

    // Tree moves reload the category items, but only in tree mode.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &PriceWindow::onTreeCurrentChanged);
}

// The price popup serves both the price grid and the basket panel; its commands act on the price
// grid either way.
void PriceWindow::createMenus() {
    m_pricePopup = new QMenu(this);
    m_pricePopup->setObjectName(QStringLiteral("PopupMenu1"));
    m_pricePopup->addAction(command(QStringLiteral("Act_CopyNum")));
    // The tab text only shows Enter; the key itself is handled by the grid's row activation.
    QAction* add = m_pricePopup->addAction(QStringLiteral("В корзину\tEnter"));
    add->setObjectName(QStringLiteral("miBuskAdd"));
    connect(add, &QAction::triggered, this, &PriceWindow::addCurrentToBasket);
    m_pricePopup->addAction(command(QStringLiteral("Act_ViewBasket")));
    m_pricePopup->addAction(command(QStringLiteral("Act_CrossView")));
    m_pricePopup->addAction(command(QStringLiteral("Act_Rems")));
    m_pricePopup->addSeparator();
    m_pricePopup->addAction(command(QStringLiteral("Act_Find")));
    m_pricePopup->addAction(command(QStringLiteral("Act_Filtr")));
    m_pricePopup->addAction(command(QStringLiteral("Act_DisFiltr")));
    m_pricePopup->addSeparator();
    m_pricePopup->addAction(command(QStringLiteral("Act_ExpToExcel")));
    m_visibleFields = m_pricePopup->addMenu(QStringLiteral("Видимые поля"));
    m_visibleFields->setObjectName(QStringLiteral("miVisibleFields"));
    // Refilled on every opening, so the menu follows columns shown or hidden since.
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
    m_analogPopup->addAction(command(QStringLiteral("Act_CrossCopyNum")));

    // For a scroll area the requested position is in viewport coordinates, hence mapping through
    // the viewport.
    const auto popupAt = [](QMenu* menu, QWidget* over) {
        return [menu, over](const QPoint& pos) { menu->popup(over->mapToGlobal(pos)); };
    };
    connect(m_priceGrid->view(), &QWidget::customContextMenuRequested, this,
            popupAt(m_pricePopup, m_priceGrid->view()->viewport()));
    connect(m_basketPanel->view(), &QWidget::customContextMenuRequested, this,
            popupAt(m_pricePopup, m_basketPanel->view()->viewport()));
    connect(m_tree, &QWidget::customContextMenuRequested, this, popupAt(m_treePopup, m_tree->viewport()));
    connect(m_analogGrid->view(), &QWidget::customContextMenuRequested, this,
            popupAt(m_analogPopup, m_analogGrid->view()->viewport()));
}

// Six framed panels of fixed width; they let mouse events through so moves reach the status bar's
// filter, which picks a tooltip by x position.
void PriceWindow::createStatusBar() {
    m_statusBar->setSizeGripEnabled(false);
    m_statusBar->setMouseTracking(true);
    m_statusBar->installEventFilter(this);
    for (int i = 0; i < 6; ++i) {
        auto* panel = new QLabel(m_statusBar);
        panel->setObjectName(QStringLiteral("StatusPanel") + QString::number(i + 1));
        panel->setFixedWidth(kStatusPanelWidths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_statusBar->addWidget(panel);
        m_statusPanels[i] = panel;
    }
    // The fourth, 25 px panel carries the filter indicator; the third shows the clock.
    m_filterPanel = m_statusPanels[3];
    m_filterPanel->setAlignment(Qt::AlignCenter);
    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("Timer1"));
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &PriceWindow::updateClock);
    m_clock->start();
}

// ---- modes and queries

void PriceWindow::openCategoryTree() {
    // Blocked so that clearing and refilling the tree doesn't reload items for each passing
    // current node; loadCategoryItems runs once at the end.
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    m_treeNodes.clear();
    std::vector<std::pair<QTreeWidgetItem*, int>> parents;
    QTreeWidgetItem* first = nullptr;
    int rows = 0;
    try {
        // Parameters are bound by name from m_treeParams: empty for the full tree, the filter
        // values for a filtered one.
        db::Query q(m_catalogue.connection, m_treeSql);
        for (auto it = m_treeParams.cbegin(); it != m_treeParams.cend(); ++it)
            q.setParam(it.key(), it.value());
        q.open();
        for (; !q.eof(); q.next()) {
            const int id = q.field(QStringLiteral("ID")).asInt();
            // A repeated ID keeps its first row.
            if (m_treeNodes.contains(id))
                continue;
            auto* node = new QTreeWidgetItem(QStringList(q.field(QStringLiteral("NAME")).asString()));
            node->setData(0, Qt::UserRole, id);
            m_treeNodes.insert(id, node);
            // Links wait until all rows are read, so a child may come before its parent.
            parents.emplace_back(node, q.field(QStringLiteral("PARENT_ID")).asInt());
            if (!first)
                first = node;
            ++rows;
        }
    } catch (const db::Error& e) {
        // On error the nodes read so far are still linked and shown.
        showDbError(e);
    }
    // Rows come ordered by parent and order; a node whose parent is not in the result stands at the top.
    for (const auto& [node, parentId] : parents) {
        // Parent 0, a missing parent or the node itself puts the node at the top.
        QTreeWidgetItem* parent = parentId != 0 ? m_treeNodes.value(parentId) : nullptr;
        if (parent && parent != node)
            parent->addChild(node);
        else
            m_tree->addTopLevelItem(node);
    }
    // The footer counts distinct nodes.
    m_treeFooter->setText(formatDisplay(rows, kFormatCount));
    if (m_tree->topLevelItemCount() > 0)
        m_tree->topLevelItem(0)->setExpanded(true);
    // The first row read becomes current, which need not be the first top-level node; with no rows
    // it is null.
    m_tree->setCurrentItem(first);
    loadCategoryItems();
}

// Binds the category under the name ID on top of a copy of m_itemParams; the filter's own names
// (:F1..) don't collide with it. No current node binds a null ID.
void PriceWindow::loadCategoryItems() {
    QTreeWidgetItem* node = m_tree->currentItem();
    QVariantMap params = m_itemParams;
    params.insert(QStringLiteral("ID"), node ? node->data(0, Qt::UserRole) : QVariant());
    try {
        m_categoryModel->open(m_catalogue.connection, m_itemSql, params);
    } catch (const db::Error& e) {
        showDbError(e);
    }
}

// In list mode the tree is empty, so nothing needs loading.
void PriceWindow::onTreeCurrentChanged() {
    if (m_treeMode)
        loadCategoryItems();
}

// False for a null id or one absent from the current tree, e.g. a category a filtered tree
// dropped. Setting the current node is not blocked here, so in tree mode its signal loads that
// category's items at once.
bool PriceWindow::locateCategory(const QVariant& id) {
    if (id.isNull())
        return false;
    QTreeWidgetItem* node = m_treeNodes.value(id.toInt());
    if (!node)
        return false;
    m_tree->setCurrentItem(node);
    return true;
}

// The shared list is obtained once and held by this window from then on.
void PriceWindow::showPriceList() {
    if (!m_priceList)
        m_priceList = sharedPriceList(m_catalogue);
    try {
        // An open error is shown, and the grid still switches to the list.
        openPriceList(m_catalogue, *m_priceList);
    } catch (const db::Error& e) {
        showDbError(e);
    }
    m_priceGrid->setModel(m_priceList.get());
    qint64 count = 0;
    try {
        // A failed count leaves 0, so the footer then reads "Всего: 0".
        count = m_catalogue.connection.scalar(priceCountStatement()).toLongLong();
    } catch (const db::Error& e) {
        showDbError(e);
    }
    // Shown literally: the rows arrive on demand, so the footer cannot count them.
    m_priceGrid->setFooterText(m_priceGrid->columnIndex(kNumField),
                               QStringLiteral("Всего: ") + QString::number(count));
}

// Keyed by OI.ID, which the select exposes as ID for rowOfKey. For a clause " AND (X = :F1" the
// condition becomes " (X = :F1)".
void PriceWindow::openFilteredList() {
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

// Does nothing when already in list mode.
void PriceWindow::showListMode() {
    if (!m_treeMode)
        return;
    m_treeMode = false;
    {
        // Cleared under a blocker so the emptied tree triggers no load.
        const QSignalBlocker block(m_tree);
        m_tree->clear();
        m_treeNodes.clear();
    }
    m_categoryModel->clear();
    // Drops the literal total a former shared-list view may have left.
    m_priceGrid->clearFooterText(m_priceGrid->columnIndex(kNumField));
    if (m_filterOn) {
        // m_itemSql records the filtered statement; the lazy model itself builds its select from
        // flatStatement plus the condition.
        m_itemSql = filteredListStatement(m_filterClause);
        m_itemParams = m_filterParams;
        m_priceGrid->setModel(m_filterModel);
        openFilteredList();
    } else {
        showPriceList();
    }
    // Sorting follows the state table: on over the shared list, off over the filtered one.
    m_priceGrid->setHeaderSorting(priceViewState(m_treeMode, m_filterOn).headerSorting);
    m_treePane->hide();
}

// Does nothing when already in tree mode.
void PriceWindow::showTreeMode() {
    if (m_treeMode)
        return;
    // Read before the model is swapped, while they still belong to the list row: its category and
    // its ID.
    const QVariant cid = m_priceGrid->currentRowValue(QStringLiteral("CID"));
    const QVariant id = m_priceGrid->currentRowValue(QStringLiteral("ID"));

    // Set before the tree is rebuilt, so locateCategory's signal loads that category's items.
    m_treeMode = true;
    m_priceGrid->setModel(m_categoryModel);
    m_priceGrid->clearFooterText(m_priceGrid->columnIndex(kNumField));
    m_priceGrid->setHeaderSorting(false);
    m_priceGrid->setSortIndicator(-1, Qt::AscendingOrder);
    // Frees the filtered rows; a later list mode reopens them.
    m_filterModel->clear();
    m_itemSql = m_filterOn ? filteredCategoryItemsStatement(m_filterClause) : categoryItemsStatement();
    m_itemParams = m_filterOn ? m_filterParams : QVariantMap();
    openCategoryTree();
    // Returns the user to the list row: its category first, then the row within the category's
    // items; either missing leaves the first category or row.
    if (locateCategory(cid)) {
        const int row = m_categoryModel->locate(QStringLiteral("ID"), id);
        if (row >= 0)
            m_priceGrid->setCurrentRow(row);
    }
    m_treePane->show();
    QList<int> sizes = m_treeSplitter->sizes();
    if (sizes.size() == 2) {
        const int total = sizes[0] + sizes[1];
        // Gives the pane 270 px and the rest to the grid, keeping the total; e.g. sizes 0 and 1000
        // become 270 and 730.
        m_treeSplitter->setSizes({kTreeShownWidth, qMax(0, total - kTreeShownWidth)});
    }
}

// Header sorting acts only over the shared price list, and only once this window holds it.
void PriceWindow::onSortRequested(int column, Qt::SortOrder order) {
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
    // Only when the check box is on. Text with a digit and at most 50 characters, e.g. "12-345",
    // goes into the dialog's number field, and the clipboard is cleared so the same text isn't
    // taken again; "abc" or a 51-character text stays.
    if (!m_clipboardCapture->isChecked())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text();
    if (hasDigit(text) && text.size() <= 50) {
        dialog->setNumberText(text);
        clipboard->clear();
    }
}

void PriceWindow::editFilter() {
    captureClipboard(m_filter);
    // Any other dialog result leaves the current filter as it is.
    if (m_filter->exec() != PriceFilterDialog::kConditionResult)
        return;
    applyFilter(m_filter->clause(), m_filter->clauseParams());
}

// Stores the clause and its values for later mode changes; the grid's sort indicator and literal
// total are cleared since the rows change.
void PriceWindow::applyFilter(const QString& clause, const QVariantMap& params) {
    m_filterClause = clause;
    m_filterParams = params;
    const bool toList = filterNeedsListMode(clause);
    m_priceGrid->clearFooterText(m_priceGrid->columnIndex(kNumField));
    m_priceGrid->setHeaderSorting(false);
    m_priceGrid->setSortIndicator(-1, Qt::AscendingOrder);
    // In tree mode both the tree and its items take the clause.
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
        // In list mode the lazy model takes the clause; a number filter already stands here, so
        // the later showListMode does nothing.
        m_itemSql = filteredListStatement(clause);
        m_itemParams = params;
        m_priceGrid->setModel(m_filterModel);
        openFilteredList();
    }
    // Set before showListMode, which then takes its filtered branch.
    m_filterOn = true;
    updateFilterPanel();
    if (toList)
        showListMode();
}

// Does nothing without a filter.
void PriceWindow::cancelFilter() {
    if (!m_filterOn)
        return;
    m_filterOn = false;
    if (m_treeMode) {
        // The current category is kept so the user stays on it in the full tree; if it can't be
        // found, the first category stays current.
        QTreeWidgetItem* current = m_tree->currentItem();
        const QVariant category = current ? current->data(0, Qt::UserRole) : QVariant();
        m_itemSql = categoryItemsStatement();
        m_itemParams.clear();
        // The full tree comes back with the full list.
        m_treeSql = categoryTreeStatement();
        m_treeParams.clear();
        openCategoryTree();
        locateCategory(category);
    } else {
        // List mode returns to the shared list, where header sorting is allowed again.
        m_filterModel->clear();
        m_itemSql = flatStatement();
        m_itemParams.clear();
        showPriceList();
        m_priceGrid->setHeaderSorting(true);
    }
    updateFilterPanel();
}

// ---- find

void PriceWindow::find() {
    // The find dialog also takes a captured number.
    captureClipboard(m_find);
    if (m_find->exec() != PriceFilterDialog::kConditionResult)
        return;
    // Results of an earlier find are dropped before the new query runs.
    closeFindQuery();
    try {
        // Lives only inside the try block, so the cursor is back to normal before any error
        // prompt.
        const WaitCursor wait;
        const QString sql = findStatement(m_find->clause());
        db::StatementLease stmt(m_catalogue.connection, sql);
        db::bindParams(m_catalogue.connection, stmt.get(), m_find->clauseParams(), sql);
        // Only the two keys per row are kept: a broad condition may match the whole price list.
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
            m_findRows.push_back({sqlite3_column_int(stmt.get(), 0), sqlite3_column_int(stmt.get(), 1)});
        // A step ending in anything but DONE goes to the connection's fail with the statement
        // text.
        if (rc != SQLITE_DONE)
            m_catalogue.connection.fail(sql);
    } catch (const db::Error& e) {
        // A failure mid-read drops the partial results.
        closeFindQuery();
        showDbError(e);
        return;
    }
    m_findOpen = true;
    m_findPos = 0;
    // No match: the end message shows at once and the find closes again.
    if (m_findRows.empty()) {
        reportFindEnd();
        return;
    }
    goToFound();
}

// Advances through the stored matches; e.g. with 3 rows, positions 0, 1, 2 are visited and the
// next press shows the end message.
void PriceWindow::findNext() {
    if (!m_findOpen)
        return;
    ++m_findPos;
    // Past the end the find is closed, so further presses do nothing until a new find.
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

// Returns the memory too, as a broad find may have kept a key pair for every price row.
void PriceWindow::closeFindQuery() {
    m_findOpen = false;
    m_findPos = -1;
    m_findRows.clear();
    m_findRows.shrink_to_fit();
}

// In tree mode the row's category becomes current first (its signal loads the items); category 0
// means none.
void PriceWindow::goToFound() {
    const auto [id, treeId] = m_findRows.at(std::size_t(m_findPos));
    if (m_treeMode)
        locateCategory(treeId != 0 ? QVariant(treeId) : QVariant());
    int row = -1;
    // The lazy model finds the row by its key, the row model by the ID column; a model of neither
    // kind, or an id not in it, leaves the current row as it was.
    if (auto* lazy = qobject_cast<LazySqlModel*>(m_priceGrid->model()))
        row = lazy->rowOfKey(id);
    else if (auto* rows = qobject_cast<QueryRowsModel*>(m_priceGrid->model()))
        row = rows->locate(QStringLiteral("ID"), id);
    if (row >= 0)
        m_priceGrid->setCurrentRow(row);
}

// No current row copies nothing.
void PriceWindow::copyNumber(DataGrid* grid) {
    if (grid->currentRow() < 0)
        return;
    QGuiApplication::clipboard()->setText(grid->currentRowValue(kNumField).toString());
}

// Each call opens a new remains window, a child of this one, from the grid's current row; a
// database error from its construction is shown instead.
void PriceWindow::showRemains(DataGrid* grid) {
    const int row = grid->currentRow();
    if (row < 0)
        return;
    try {
        auto* remains = new BranchRemainsWindow(m_catalogue, grid->value(row, QStringLiteral("ID")).toInt(),
                                                grid->value(row, QStringLiteral("OST")).toString(),
                                                grid->value(row, QStringLiteral("PRICE")).toDouble(),
                                                grid->value(row, QStringLiteral("DESCR")).toString(),
                                                grid->value(row, kNumField).toString(), this);
        remains->show();
    } catch (const db::Error& e) {
        showDbError(e);
    }
}

// ---- workbook export

namespace {

// The summary below the data: the footer's own text already begins with "Всего: ".
QString totalText(int rows) {
    // E.g. 150 rows give "Всего: 150".
    return QStringLiteral("Всего: ") + QString::number(rows);
}

} // namespace

// The workbook always goes to the same file in the catalogue's home folder, replacing the last
// one.
void PriceWindow::exportPriceList() {
    const QString path = QDir(m_catalogue.homeFolder()).filePath(QStringLiteral("Прайс.xlsx"));
    if (m_treeMode) {
        // Only tree mode asks: Yes exports the whole list, No only the current category's rows,
        // Cancel nothing.
        const Prompts::Answer answer =
            Prompts::instance().question(QStringLiteral("Экспортировать весь прайс?"),
                                         QStringLiteral("Вопрос"), Prompts::Buttons::YesNoCancel);
        if (answer == Prompts::Answer::Cancel)
            return;
        if (answer == Prompts::Answer::No) {
            exportCategory(path);
            return;
        }
    }
    WaitCursor wait;
    std::unique_ptr<xlsx::Workbook> book;
    int rows = 0;
    try {
        book = std::make_unique<xlsx::Workbook>(path);
        if (m_treeMode) {
            // The whole list is read again through exportAllStatement, with the category name
            // column added.
            rows = writeStatementRows(wholeListFields(), m_catalogue.connection.path(), exportAllStatement(),
                                      {}, *book);
        } else if (auto* lazy = qobject_cast<LazySqlModel*>(m_priceGrid->model())) {
            // A lazy model holds only fetched rows, so its statement and values are run again to
            // write every row.
            rows = writeStatementRows(exportFields(*m_priceGrid), m_catalogue.connection.path(),
                                      lazy->select().rowsSql(), lazy->select().params, *book);
        } else {
            // Otherwise the rows come from the grid's model as it stands.
            rows = writeModelRows(exportFields(*m_priceGrid), *m_priceGrid->model(), *book);
        }
    } catch (const xlsx::Error& e) {
        // A locked file asks the user to close it; other workbook errors show the error text.
        if (e.kind() == xlsx::Error::Kind::Locked)
            Prompts::instance().warning(QStringLiteral("Закройте файл ") + path);
        else
            Prompts::instance().error(QStringLiteral("Ошибка создания Excel-файла!\n") +
                                      QString::fromUtf8(e.what()));
        return;
    } catch (const db::Error& e) {
        Prompts::instance().error(QStringLiteral("Ошибка создания Excel-файла!\n") + e.message());
        return;
    }
    SpreadsheetSession xl;
    // If the workbook can't be opened, nothing more is written or shown.
    if (!xl.openBook(std::move(book)))
        return;
    // The total goes rows + 2 down in the first column, e.g. row 152 after 150 rows.
    xl.setCellValue(rows + 2, 1, totalText(rows));
    xl.setVisible(true);
}

// Writes the current category's rows from the grid's model; any failure, locked file included,
// gets one general message.
void PriceWindow::exportCategory(const QString& path) {
    WaitCursor wait;
    const QTreeWidgetItem* category = m_tree->currentItem();
    std::unique_ptr<xlsx::Workbook> book;
    int rows = 0;
    try {
        book = std::make_unique<xlsx::Workbook>(path);
        rows = writeModelRows(exportFields(*m_priceGrid), *m_priceGrid->model(), *book);
    } catch (const std::exception&) {
        Prompts::instance().error(QStringLiteral("Ошибка создания Excel-файла!"));
        return;
    }
    SpreadsheetSession xl;
    if (!xl.openBook(std::move(book)))
        return;
    // The category line goes rows + 3 down in the second column; with no current node only the
    // caption is written.
    xl.setCellValue(rows + 3, 2, QStringLiteral("Категория: ") + (category ? category->text(0) : QString()));
    xl.setVisible(true);
}

QList<ExportField> PriceWindow::wholeListFields() const {
    // The price grid's layout, with the category shown and wider price and group columns.
    DataGrid layout;
    // A throw-away grid takes the price grid's saved layout, so the workbook keeps the user's
    // column order, widths and visibility.
    layout.setColumns(priceColumns());
    layout.restoreLayout(m_priceGrid->saveLayout());
    layout.setColumnVisible(layout.columnIndex(QStringLiteral("CATNAME")), true);
    QList<ExportField> fields = exportFields(layout);
    // Field names are compared upper-cased, so a lower-case field still gets its width.
    for (ExportField& f : fields) {
        const QString field = f.field.toUpper();
        if (field == QLatin1String("CATNAME"))
            f.column.widthPixels = 200;
        else if (field == QLatin1String("PRICE") || field == QLatin1String("REAL_PRICE"))
            f.column.widthPixels = 110;
        else if (field == QLatin1String("GR_DESCR"))
            f.column.widthPixels = 125;
    }
    return fields;
}

// ---- current row

void PriceWindow::closeSideGrids() {
    m_remainsModel->clear();
    m_analogModel->clear();
}

// No row, an empty grid or a null ID clears the item; otherwise it is built from the row's ID,
// number, producer and description.
void PriceWindow::rebuildCurrentItem() {
    const int row = m_priceGrid->currentRow();
    if (row < 0 || m_priceGrid->rowCount() == 0) {
        m_currentItem.reset();
        return;
    }
    const QVariant id = m_priceGrid->value(row, QStringLiteral("ID"));
    if (id.isNull()) {
        m_currentItem.reset();
        return;
    }
    m_currentItem =
        std::make_unique<Item>(id.toInt(), m_priceGrid->value(row, kNumField).toString(),
                               m_priceGrid->value(row, QStringLiteral("NAME")).toString(),
                               m_priceGrid->value(row, QStringLiteral("DESCR")).toString(), QString());
}

// Each new price row reloads its remains and its analogs; without a current item both grids are
// emptied.
void PriceWindow::onPriceRowChanged() {
    rebuildCurrentItem();
    if (!m_currentItem) {
        closeSideGrids();
        return;
    }
    const int id = m_currentItem->id;
    try {
        m_remainsModel->open(m_catalogue.connection, remainsStatement(), {{QStringLiteral("id"), id}});
        db::Query temp(m_catalogue.connection);
        // The temporary query is handed to directAnalogs for its own use, with the table and
        // column names it is given.
        const IdSet analogs = directAnalogs(id, QStringLiteral("exchange"), QStringLiteral("iid_1"),
                                            QStringLiteral("iid_2"), temp);
        // analogsStatement needs a non-empty id set, so no analogs just empties the grid.
        if (analogs.empty())
            m_analogModel->clear();
        else
            m_analogModel->open(m_catalogue.connection, analogsStatement(analogs));
    } catch (const db::Error& e) {
        // One failure empties both grids, even if the remains had loaded.
        closeSideGrids();
        showDbError(e);
    }
}

// ---- basket

void PriceWindow::addCurrentToBasket() {
    rebuildCurrentItem();
    putCurrentIntoBasket(BasketSource::PriceRow);
}

// The hosting sub-window, or the window itself, is shown if hidden before the shell opens the
// search on the number.
void PriceWindow::openCrossView(DataGrid* grid) {
    if (grid->currentRow() < 0)
        return;
    const QString number = grid->currentRowValue(kNumField).toString();
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && sub->isHidden())
        sub->show();
    else if (!sub && isHidden())
        show();
    m_shell.openSearchWithNumber(number);
}

// Without an analog row the current item is left as it is and passed on unchanged.
void PriceWindow::addAnalogToBasket() {
    const int row = m_analogGrid->currentRow();
    if (row >= 0 && m_analogModel->rowCount() > 0) {
        // The analog stays the window's current item until the next row change.
        m_currentItem =
            std::make_unique<Item>(m_analogGrid->value(row, QStringLiteral("ID")).toInt(),
                                   m_analogGrid->value(row, kNumField).toString(),
                                   m_analogGrid->value(row, QStringLiteral("name2")).toString(),
                                   m_analogGrid->value(row, QStringLiteral("DESCR")).toString(), QString());
    }
    putCurrentIntoBasket(BasketSource::PriceAnalog);
}

void PriceWindow::putCurrentIntoBasket(BasketSource source) {
    // A copy: the dialog's modal loop may rebuild the current item (the grid takes the focus back).
    const std::optional<Item> item =
        m_currentItem ? std::optional<Item>(*m_currentItem) : std::optional<Item>();
    bool changed = false;
    try {
        // A null item is passed when nothing is current; putIntoBasket reports whether the basket
        // changed.
        changed = putIntoBasket(m_shell, m_catalogue, item ? &*item : nullptr, source, this);
    } catch (const db::Error& e) {
        showDbError(e);
    }
    // The panel and count are reread only after a change.
    if (!changed)
        return;
    refreshBasketPanel();
    refreshBasketCount();
}

void PriceWindow::showBasketWindow() {
    m_shell.showBasketWindow();
}

// Also called on every activation, so additions made in other windows show up.
void PriceWindow::refreshBasketCount() {
    m_basketCount->setText(QString::number(m_shell.basket().lineCount()));
}

// Skipped while the basket hot spot is closed. On a read error the lines read so far are still
// shown.
void PriceWindow::refreshBasketPanel() {
    if (!m_split1->isHotSpotOpen())
        return;
    std::vector<QueryRowsModel::Row> rows;
    try {
        for (const BasketPanelRow& line : basketPanelRows(m_shell.basket(), m_catalogue.connection)) {
            const QVariantList values = basketPanelValues(line);
            rows.emplace_back(values.cbegin(), values.cend());
        }
    } catch (const db::Error& e) {
        showDbError(e);
    }
    m_basketModel->setRows(basketPanelFields(), std::move(rows));
}

// ---- settings

HotSpotSplitter* PriceWindow::splitter(int index) const {
    switch (index) {
    case 1:
        return m_split1;
    case 2:
        return m_split2;
    case 3:
        return m_split3;
    default:
        return nullptr;
    }
}

// Each splitter's stored setting is read with its current position as the default. Run in the
// constructor and again on the first show, when the splitters have real sizes.
void PriceWindow::applySplitterSettings() {
    const auto store = settingsStore(m_catalogue);
    for (int i = 1; i <= kSplitterCount; ++i) {
        HotSpotSplitter* s = splitter(i);
        const SplitterSetting setting = readSplitter(*store, i, s->position());
        s->setPosition(setting.hotSpotPosition);
        s->setHotSpotOpen(setting.hotSpotOpen);
        // An open hot spot restores its percent; a closed one its hot spot position.
        if (setting.hotSpotOpen)
            s->setPercent(setting.percent);
        else
            s->setHotSpotPosition(setting.hotSpotPosition);
    }
}

// Grid layouts and splitters go to the catalogue's settings file; placement and the check box to
// the user store. Each store is synced before it goes.
void PriceWindow::saveSettings() {
    const auto store = settingsStore(m_catalogue);
    m_priceGrid->saveLayout(*store, layoutSection(), QStringLiteral("dxDBGrid1"));
    m_remainsGrid->saveLayout(*store, layoutSection(), QStringLiteral("dxDBGrid2"));
    m_analogGrid->saveLayout(*store, layoutSection(), QStringLiteral("dxDBGrid3"));
    m_basketPanel->saveLayout(*store, layoutSection(), QStringLiteral("BasketView_new"));
    for (int i = 1; i <= kSplitterCount; ++i)
        writeSplitter(*store, i, splitter(i)->percent(), splitter(i)->hotSpotPosition());
    store->sync();

    IniStore user(userStoreFilePath());
    const QString section = priceWindowUserSection(m_catalogue.homeFolder());
    savePlacement(this, user, section);
    user.writeBool(section, kCheckBoxKey, m_clipboardCapture->isChecked());
    user.sync();
}

// ---- events

bool PriceWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        // The flag keeps a later reparenting from connecting a second time, which would refresh
        // twice per activation.
        if (!m_activationHooked) {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
                m_activationHooked = true;
                connect(sub, &QMdiSubWindow::aboutToActivate, this, &PriceWindow::onWindowActivated);
            }
        }
        break;
    case QEvent::WindowActivate:
        if (isWindow())
            onWindowActivated();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void PriceWindow::onWindowActivated() {
    refreshBasketCount();
    refreshBasketPanel();
}

// The stored placement is applied on the first show only.
void PriceWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        IniStore user(userStoreFilePath());
        const QString section = priceWindowUserSection(m_catalogue.homeFolder());
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            // The stored placement, unless the main window has just cascaded the window from the others.
            const QPoint pos = sub->pos();
            const bool cascaded = cascadedByMainWindow(sub);
            restorePlacement(this, user, section);
            if (cascaded && !sub->isMaximized())
                sub->move(pos);
            fitIntoMdiArea();
        } else if (isWindow()) {
            restorePlacement(this, user, section);
        }
        // Once more now that the splitters have their sizes.
        applySplitterSettings();
    }
}

// Walks the other visible sub-windows from the top of the stacking order down; the topmost one
// decides whether the active window is maximised. A position from newPriceWindowPosition means the
// main window cascades this one.
bool PriceWindow::cascadedByMainWindow(QMdiSubWindow* sub) const {
    QMdiArea* area = sub->mdiArea();
    if (!area)
        return false;
    QList<ChildWindow> others;
    bool activeMaximised = false;
    const QList<QMdiSubWindow*> stacking = area->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
        if (*it == sub || (*it)->isHidden())
            continue;
        if (others.isEmpty())
            activeMaximised = (*it)->isMaximized();
        // Each entry carries the child's object name, its position and 0.
        others << ChildWindow{(*it)->widget() ? (*it)->widget()->objectName() : QString(), (*it)->pos(), 0};
    }
    return newPriceWindowPosition(others, activeMaximised).has_value();
}

// Example: a 1094x700 frame at (50, 40) in an 800x600 viewport shrinks to 800x600, and its left
// clamps to max(0, 799 − 800 + 1) = 0, its top likewise to 0.
void PriceWindow::fitIntoMdiArea() {
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area || sub->isMaximized())
        return;
    // The design size may exceed a small main window: keep the whole frame reachable.
    const QRect avail = area->viewport()->rect();
    QRect g = sub->geometry();
    g.setSize(g.size().boundedTo(avail.size()));
    g.moveLeft(std::clamp(g.left(), 0, std::max(0, avail.right() - g.width() + 1)));
    g.moveTop(std::clamp(g.top(), 0, std::max(0, avail.bottom() - g.height() + 1)));
    if (g != sub->geometry())
        sub->setGeometry(g);
}

// Every close saves the layout, splitters and placement.
void PriceWindow::closeEvent(QCloseEvent* event) {
    saveSettings();
    QWidget::closeEvent(event);
}

bool PriceWindow::eventFilter(QObject* watched, QEvent* event) {
    // Enter on the tree moves focus to the price grid and is consumed there.
    if (m_tree && watched == m_tree && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            m_priceGrid->setFocus(Qt::TabFocusReason);
            return true;
        }
    } else if (m_priceGrid && watched == m_priceGrid->view() && event->type() == QEvent::FocusIn) {
        // Getting focus back makes the grid's row the current item again, replacing an analog set
        // by addAnalogToBasket.
        rebuildCurrentItem();
    } else if (watched == m_statusBar && event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A position with no hint keeps the previous tooltip.
        if (const std::optional<QString> hint = statusBarHint(int(mouse->position().x())))
            m_statusBar->setToolTip(*hint);
    }
    // The event always goes on to the base filter.
    return QWidget::eventFilter(watched, event);
}

// clear() removes the pixmap too, so with the filter off the panel is empty; on, it shows a 16 px
// funnel.
void PriceWindow::updateFilterPanel() {
    m_filterPanel->clear();
    if (m_filterOn)
        m_filterPanel->setPixmap(picture(Picture::Filter, 16));
    m_filterPanel->setToolTip(m_filterOn ? QStringLiteral("Фильтр") : QString());
}

// The third status panel shows the date and the time to the minute.
void PriceWindow::updateClock() {
    const QDateTime now = QDateTime::currentDateTime();
    m_statusPanels[2]->setText(formatDate(now.date()) + QStringLiteral("  ") +
                               now.time().toString(QStringLiteral("hh:mm")));
}

// A database error shows its own message; any other exception its what() text.
void PriceWindow::showDbError(const std::exception& e) {
    const auto* dbError = dynamic_cast<const db::Error*>(&e);
    showError(dbError ? dbError->message() : QString::fromUtf8(e.what()), QString());
}
