/*
 * Shows a dialog that lists price updates in a chooser and, for the chosen update, its price
 * changes in a DataGrid fed by a QueryRowsModel. listUpdates reads the updates once at
 * construction, and each change of choice rereads that update's changes into m_changes. m_changes
 * is the only source of the grid rows: a header sort reorders it in place and rebuilds the model.
 * Export writes the model's rows, in their current order, to a workbook in the catalogue's home
 * folder.
 */
#include "price/ui/PriceChangesWindow.h"

#include "catalogue/Catalogue.h"
#include "excel/ui/WorkbookExport.h"
#include "platform/db/Error.h"
#include "platform/desktop/Prompts.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DisplayFormat.h"
#include "platform/ui/EscapeCloses.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/QueryRowsModel.h"
#include "price/PriceChangeList.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An absent value becomes a null QVariant rather than 0, so a missing price or percent stays
// distinct from zero.
QVariant optionalValue(const std::optional<double>& value) {
    return value ? QVariant(*value) : QVariant();
}

// The grid's columns: number (with the line count), producer, description, old and new price, percent.
QList<GridColumn> priceChangeColumns() {
    // The number column is the only one with a footer summary, the count of lines formatted with
    // kFormatCount.
    GridColumn num{.name = QStringLiteral("dbgPriceChangesNUM"),
                   .field = QStringLiteral("NUM"),
                   .caption = QStringLiteral("№"),
                   .width = 110,
                   .summary = GridSummary::lineCount,
                   .summaryFormat = kFormatCount};
    return {
        num,
        {.name = QStringLiteral("dbgPriceChangesNAME"),
         .field = QStringLiteral("NAME"),
         .caption = QStringLiteral("Производитель"),
         .width = 110},
        {.name = QStringLiteral("dbgPriceChangesDESCR"),
         .field = QStringLiteral("DESCR"),
         .caption = QStringLiteral("Описание"),
         .width = 250},
        {.name = QStringLiteral("dbgPriceChangesOLD_PRICE"),
         .field = QStringLiteral("OLD_PRICE"),
         .caption = QStringLiteral("Старая цена"),
         .width = 90,
         .format = kFormatMoney},
        {.name = QStringLiteral("dbgPriceChangesNEW_PRICE"),
         .field = QStringLiteral("NEW_PRICE"),
         .caption = QStringLiteral("Новая цена"),
         .width = 90,
         .format = kFormatMoney},
        {.name = QStringLiteral("dbgPriceChangesPERCENT"),
         .field = QStringLiteral("PERCENT"),
         .caption = QStringLiteral("%"),
         .width = 70,
         .format = QStringLiteral("0.00%")},
    };
}

} // namespace

PriceChangesWindow::PriceChangesWindow(Catalogue& catalogue, QWidget* parent)
    : QDialog(parent), m_catalogue(catalogue) {
    setObjectName(QStringLiteral("TF_PriceChanges"));
    setWindowTitle(QStringLiteral("Изменения цен"));

    auto* caption = new QLabel(QStringLiteral("Обновление:"), this);
    m_chooser = new QComboBox(this);
    m_chooser->setObjectName(QStringLiteral("cbUpdate"));
    m_chooser->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    caption->setBuddy(m_chooser);

    m_model = new QueryRowsModel(this);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("dbgPriceChanges"));
    m_grid->setColumns(priceChangeColumns());
    m_grid->setStretchColumn(QStringLiteral("dbgPriceChangesDESCR"));
    // The footer is turned on for the number column's line count.
    m_grid->setFooterVisible(true);
    m_grid->setModel(m_model);

    m_export = new QPushButton(QStringLiteral("Экспорт в Excel"), this);
    m_export->setObjectName(QStringLiteral("btnExport"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("btnClose"));

    auto* top = new QHBoxLayout;
    top->addWidget(caption);
    top->addWidget(m_chooser);
    top->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_export);
    bottom->addWidget(close);
    auto* root = new QVBoxLayout(this);
    root->addLayout(top);
    root->addWidget(m_grid, 1);
    root->addLayout(bottom);
    resize(980, 560);
    addEscapeCloses(this);

    // Connected before listUpdates, so later choices reload the grid; listUpdates handles the
    // first fill itself.
    connect(m_chooser, &QComboBox::currentIndexChanged, this, &PriceChangesWindow::showUpdate);
    connect(m_grid, &DataGrid::sortRequested, this, &PriceChangesWindow::onSortRequested);
    connect(m_export, &QPushButton::clicked, this, &PriceChangesWindow::exportChanges);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    listUpdates();
}

PriceChangesWindow::~PriceChangesWindow() = default;

// The chooser lists the updates that changed prices, the latest first and shown; or says there are none.
void PriceChangesWindow::listUpdates() {
    m_updates = readPriceUpdates(m_catalogue.connection);
    // With no updates, adding the placeholder still makes it current and fires showUpdate(0),
    // which returns at once because m_updates is empty.
    if (m_updates.empty()) {
        m_chooser->addItem(QStringLiteral("Цены ещё не менялись"));
        m_chooser->setEnabled(false);
        m_export->setEnabled(false);
        return;
    }
    // currentIndexChanged is blocked while filling, so showUpdate runs only once, explicitly,
    // below instead of on the first addItem.
    const QSignalBlocker quiet(m_chooser);
    for (const PriceUpdate& update : m_updates)
        m_chooser->addItem(priceUpdateCaption(update));
    m_chooser->setCurrentIndex(0);
    showUpdate(0);
}

void PriceChangesWindow::showUpdate(int chooserIndex) {
    // Also rejects -1 from an emptied chooser.
    if (chooserIndex < 0 || size_t(chooserIndex) >= m_updates.size())
        return;
    try {
        // A failed read leaves an empty grid and shows the error; another update can still be
        // chosen.
        m_changes = readPriceChangesOf(m_catalogue.connection, m_updates[size_t(chooserIndex)].id);
    } catch (const db::Error& e) {
        m_changes.clear();
        Prompts::instance().error(e.message());
    }
    // New rows come in read order, so any earlier sort arrow is cleared.
    m_grid->setSortIndicator(-1, Qt::AscendingOrder);
    showRows();
}

void PriceChangesWindow::showRows() {
    std::vector<QueryRowsModel::Row> rows;
    rows.reserve(m_changes.size());
    for (const PriceChange& c : m_changes)
        rows.push_back({c.num, c.prodName, c.descr, optionalValue(c.oldPrice), optionalValue(c.newPrice),
                        optionalValue(c.percent())});
    m_model->setRows({QStringLiteral("NUM"), QStringLiteral("NAME"), QStringLiteral("DESCR"),
                      QStringLiteral("OLD_PRICE"), QStringLiteral("NEW_PRICE"), QStringLiteral("PERCENT")},
                     std::move(rows));
}

void PriceChangesWindow::onSortRequested(int column, Qt::SortOrder order) {
    // The grid column index is cast straight to PriceChangeColumn, so the enum's order is taken as
    // the column order; indexes past Percent are ignored.
    if (column < 0 || column > int(PriceChangeColumn::Percent))
        return;
    // Sorting reorders m_changes itself, so export and later sorts see the sorted rows until
    // another update is chosen.
    sortPriceChanges(m_changes, PriceChangeColumn(column), order == Qt::DescendingOrder);
    showRows();
}

QString PriceChangesWindow::exportPath() const {
    // cleanPath tidies the joined path, for example by collapsing a doubled separator.
    return QDir::cleanPath(QFileInfo(m_catalogue.homeFolder()).absoluteFilePath() +
                           QStringLiteral("/Изменения цен.xlsx"));
}

void PriceChangesWindow::exportChanges() {
    // Writes the grid's export fields from the model, so the file follows the current sort.
    exportWorkbook(exportPath(),
                   [this](xlsx::Workbook& book) { writeModelRows(exportFields(*m_grid), *m_model, book); });
}
