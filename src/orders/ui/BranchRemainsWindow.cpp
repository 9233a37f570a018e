/*
 * Shows one item's remains per warehouse and its price history in a window of its own. The
 * constructor builds the layout, fills the header labels from its arguments, restores the stored
 * placement or centres the window on its owner, opens the remains query for the item's id and
 * loads the price changes into a plain row model. Warehouses that hold stock are tinted, and the
 * remains grid's context menu exports remains to a workbook once access is confirmed. Closing
 * writes the placement back to the same settings section it was restored from.
 */
#include "orders/ui/BranchRemainsWindow.h"

#include "catalogue/Catalogue.h"
#include "excel/ui/WorkbookExport.h"
#include "orders/RemainsStatements.h"
#include "orders/ui/ItemHeader.h"
#include "platform/db/Error.h"
#include "platform/desktop/Prompts.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/text/RussianFormat.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/EscapeCloses.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/Placement.h"
#include "platform/ui/QueryRowsModel.h"
#include "platform/xlsx/Workbook.h"
#include "update/PriceHistory.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The settings section under which this window's placement is restored and saved.
const QString kSection = QStringLiteral("TFrmViewRems");
const QString kCaption = QStringLiteral("Velotrix");

// A pale tint marks stocked rows, and a darker one marks the stocked row that is current.
const QColor kStocked(0xF0, 0xFB, 0xFF);
const QColor kStockedCurrent(0xC0, 0xDC, 0xC0);

// A warehouse that has something: its remains text, blanks trimmed, is neither empty nor "0".
RowStyle remainsRowStyle(const GridRow& row, bool current) {
    // Rows without stock keep a default style with no background set.
    RowStyle style;
    if (hasStock(row.value(QStringLiteral("VAL")).toString()))
        style.background = current ? kStockedCurrent : kStocked;
    return style;
}

// Shortest general form, with the Russian decimal comma and no thousands separator.
QString generalPriceText(double price) {
    // The 'g' format with 15 significant digits drops trailing zeros, so 12.50 becomes "12,5" and
    // 1500 stays "1500". Very large or very small prices can come out in exponent form.
    return QString::number(price, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace

// Each export column pairs a source field with its caption, width and cell kind. All four columns
// are written as text.
QList<ExportField> BranchRemainsWindow::remainsExportFields() {
    const auto text = xlsx::CellKind::Text;
    return {
        {QStringLiteral("num"), {QStringLiteral("№"), 145, text, {}}},
        {QStringLiteral("descr"), {QStringLiteral("Описание"), 300, text, {}}},
        {QStringLiteral("DEPART_NAME"), {QStringLiteral("Склад"), 100, text, {}}},
        {QStringLiteral("VAL"), {QStringLiteral("Остаток"), 50, text, {}}},
    };
}

BranchRemainsWindow::BranchRemainsWindow(Catalogue& catalogue, int id, const QString& ost, double price,
                                         const QString& descr, const QString& num, QWidget* owner)
    : QWidget(owner, Qt::Window), m_catalogue(catalogue) {
    setObjectName(QStringLiteral("FrmViewRems"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Остатки по счетам - ") + num);
    buildLayout();
    addEscapeCloses(this);

    // These lookups rely on buildLayout having already run, since the labels are found by the
    // object names passed to itemHeaderLayout.
    findChild<QLabel*>(QStringLiteral("lArt"))->setText(num);
    findChild<QLabel*>(QStringLiteral("lDescr"))->setText(descr);
    findChild<QLabel*>(QStringLiteral("lPrice"))->setText(generalPriceText(price));
    findChild<QLabel*>(QStringLiteral("lRemAll"))->setText(ost);

    // The default size is set before the placement is restored, so centring uses it. For example,
    // an owner centred at (800,500) and a rect centred at (209,209) put the window at (591,291).
    // With no stored "Left" key and no owner, the window stays where Qt places it.
    resize(420, 420);
    IniStore store(secondSettingsFilePath(m_catalogue.homeFolder()));
    if (store.contains(kSection, QStringLiteral("Left")))
        restorePlacement(this, store, kSection, true);
    else if (owner)
        move(owner->window()->geometry().center() - rect().center());

    // The remains query is bound to this item's id.
    m_rems->open(m_catalogue.connection, branchRemainsSql(), {{QStringLiteral("id"), id}});

    std::vector<QueryRowsModel::Row> history;
    // Each stored price change becomes one row, in the column order given to setRows below. A
    // missing old price, new price or percent becomes a null QVariant, so its cell shows empty.
    for (const PriceChange& c : readItemPriceHistory(m_catalogue.connection, id)) {
        const std::optional<double> percent = c.percent();
        history.push_back({formatDate(c.applied.date()), priceUpdateDateText(c.applied),
                           c.oldPrice ? QVariant(*c.oldPrice) : QVariant(),
                           c.newPrice ? QVariant(*c.newPrice) : QVariant(),
                           percent ? QVariant(*percent) : QVariant()});
    }
    // APPLIED_AT is loaded but not shown as a column; it feeds the tooltip on the APPLIED cell.
    m_history->setRows({QStringLiteral("APPLIED"), QStringLiteral("APPLIED_AT"), QStringLiteral("OLD_PRICE"),
                        QStringLiteral("NEW_PRICE"), QStringLiteral("PERCENT")},
                       std::move(history));
}

BranchRemainsWindow::~BranchRemainsWindow() = default;

void BranchRemainsWindow::buildLayout() {
    QGridLayout* header =
        itemHeaderLayout({{QStringLiteral("№:"), QStringLiteral("lArt")},
                          {QStringLiteral("Описание:"), QStringLiteral("lDescr"), false, true},
                          {QStringLiteral("Цена:"), QStringLiteral("lPrice"), true},
                          {QStringLiteral("Всего:"), QStringLiteral("lRemAll")}},
                         this);
    createRemainsGrid();
    createHistoryGrid();

    auto* root = new QVBoxLayout(this);
    root->addLayout(header);
    // The stretch factors 3 and 2 give the remains grid three fifths of the spare height and the
    // history grid two fifths.
    root->addWidget(m_grid, 3);
    root->addWidget(selectableLabel(QStringLiteral("lPriceHistory"), QStringLiteral("История цен:"), this));
    root->addWidget(m_historyGrid, 2);
}

// The warehouses and their remains, stocked ones marked, with the export in its context menu.
void BranchRemainsWindow::createRemainsGrid() {
    m_rems = new QueryRowsModel(this);
    m_rems->setObjectName(QStringLiteral("ADOQuery1"));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dbgSpecUAct"));
    m_grid->setColumns({
        {.name = QStringLiteral("dbgSpecUActDEPART_NAME"),
         .field = QStringLiteral("DEPART_NAME"),
         .caption = QStringLiteral("Склад"),
         .width = 200},
        {.name = QStringLiteral("dbgSpecUActVAL"),
         .field = QStringLiteral("VAL"),
         .caption = QStringLiteral("Остаток"),
         .width = 100,
         .alignment = Qt::AlignRight | Qt::AlignVCenter},
    });
    m_grid->setHeaderSorting(false);
    m_grid->setFooterVisible(false);
    m_grid->setModel(m_rems);
    // The style rule runs per row, so the tint follows the VAL text of each warehouse.
    m_grid->setRowStyleRule(remainsRowStyle);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    m_export = m_popup->addAction(QStringLiteral("Экспорт остатков в Excel"));
    m_export->setObjectName(QStringLiteral("N1"));
    connect(m_export, &QAction::triggered, this, &BranchRemainsWindow::exportRemains);
    // With a custom menu policy, the view reports clicks in viewport coordinates, and showPopup
    // maps them to the screen.
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this, &BranchRemainsWindow::showPopup);
}

// The item's price changes, one line per update: its day (the time in the tip), old and new price, percent.
void BranchRemainsWindow::createHistoryGrid() {
    m_history = new QueryRowsModel(this);
    m_historyGrid = new DataGrid(this);
    m_historyGrid->setObjectName(QStringLiteral("dbgPriceHistory"));
    m_historyGrid->setColumns({
        {.field = QStringLiteral("APPLIED"),
         .caption = QStringLiteral("Обновление"),
         .width = 110,
         .widthSample = QStringLiteral("00.00.0000")},
        {.field = QStringLiteral("OLD_PRICE"),
         .caption = QStringLiteral("Старая цена"),
         .width = 80,
         .format = QStringLiteral("0.00,")},
        {.field = QStringLiteral("NEW_PRICE"),
         .caption = QStringLiteral("Новая цена"),
         .width = 80,
         .format = QStringLiteral("0.00,")},
        {.field = QStringLiteral("PERCENT"),
         .caption = QStringLiteral("%"),
         .width = 60,
         .format = QStringLiteral("0.00%")},
    });
    m_historyGrid->setStretchColumn(QStringLiteral("APPLIED"));
    // The day in the list, the time in the tip: the window is narrow.
    m_historyGrid->setCellMarkRule([](const GridRow& row, const QString& field) -> CellMark {
        if (field != QLatin1String("APPLIED"))
            return {};
        // The tooltip text carries the full update time, while the cell shows only the date.
        return {{}, QStringLiteral("Обновление от ") + row.value(QStringLiteral("APPLIED_AT")).toString()};
    });
    m_historyGrid->setHeaderSorting(false);
    m_historyGrid->setFooterVisible(false);
    m_historyGrid->setModel(m_history);
}

void BranchRemainsWindow::showPopup(const QPoint& pos) {
    m_popup->popup(m_grid->view()->viewport()->mapToGlobal(pos));
}

QString BranchRemainsWindow::exportPath() const {
    return QDir::cleanPath(QFileInfo(m_catalogue.homeFolder()).absoluteFilePath() +
                           QStringLiteral("/Остатки.xlsx"));
}

void BranchRemainsWindow::exportRemains() {
    try {
        // Access is checked before any file is written. A database error during the check is shown
        // as a workbook failure and no export happens.
        if (!hasBranchRemains(m_catalogue.connection)) {
            Prompts::instance().warning(QStringLiteral("Остатки Вам недоступны!"), kCaption);
            return;
        }
    } catch (const db::Error& e) {
        showWorkbookFailure(e.message());
        return;
    }
    exportWorkbook(exportPath(), [this](xlsx::Workbook& book) {
        // The workbook is filled by running a separate statement on the database path with no
        // bound parameters, not from the rows shown in the grid.
        writeStatementRows(remainsExportFields(), m_catalogue.connection.path(), branchRemainsExportSql(), {},
                           book);
    });
}

void BranchRemainsWindow::closeEvent(QCloseEvent* event) {
    IniStore store(secondSettingsFilePath(m_catalogue.homeFolder()));
    // The placement is written to the same file and section it was read from. sync saves it
    // immediately, before the window deletes itself on close.
    savePlacement(this, store, kSection, true);
    store.sync();
    QWidget::closeEvent(event);
}
