/*
 * Exports the price list to a workbook in the catalogue's home folder and opens it in a
 * spreadsheet session, with a summary cell below the data. In tree mode the user picks the whole
 * list or only the current category. The whole list and a lazily read flat list are re-read from
 * the database by their statements. Any other grid model is written from its rows. wholeListFields
 * takes its columns from a scratch copy of the price grid's layout, with fixed widths for a few
 * fields.
 */
#include "price/ui/PriceWindow.h"

#include "catalogue/Catalogue.h"
#include "excel/ui/SpreadsheetSession.h"
#include "excel/ui/WorkbookExport.h"
#include "platform/desktop/Prompts.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/LazySqlModel.h"
#include "platform/ui/WaitCursor.h"
#include "platform/xlsx/Workbook.h"
#include "price/PriceStatements.h"
#include "price/ui/PriceWindowParts.h"

#include <QDir>
#include <QTreeWidget>

// ---- workbook export

namespace {

// The summary below the data: the footer's own text already begins with "Всего: ".
QString totalText(int rows) {
    // Example: 125 rows give the prefix followed by "125".
    return QStringLiteral("Всего: ") + QString::number(rows);
}

} // namespace

void PriceWindow::exportPriceList() {
    const QString path = QDir(m_catalogue.homeFolder()).filePath(QStringLiteral("Прайс.xlsx"));
    // Only tree mode asks: Yes exports the whole list, No only the current category's rows, and
    // Cancel nothing.
    if (m_treeMode) {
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
    // The wait cursor is held through writing and opening the workbook.
    WaitCursor wait;
    int rows = 0;
    std::unique_ptr<xlsx::Workbook> book = writeWorkbook(path, [&](xlsx::Workbook& b) {
        if (m_treeMode) {
            // The grid holds only one category in tree mode, so the whole list is read by its own
            // statement with the widened field set.
            rows = writeStatementRows(wholeListFields(), m_catalogue.connection.path(), exportAllStatement(),
                                      {}, b);
        } else if (auto* lazy = qobject_cast<LazySqlModel*>(m_priceGrid->model())) {
            rows = writeStatementRows(exportFields(*m_priceGrid), m_catalogue.connection.path(),
                                      lazy->select().rowsSql(), lazy->select().params, b);
        } else {
            rows = writeModelRows(exportFields(*m_priceGrid), *m_priceGrid->model(), b);
        }
    });
    if (!book)
        return; // a failed or stopped export leaves no file behind
    SpreadsheetSession xl;
    if (!xl.openBook(std::move(book)))
        return;
    // The total goes in column 1, row rows + 2; for example, 10 rows put it in row 12.
    xl.setCellValue(rows + 2, 1, totalText(rows));
    xl.setVisible(true);
}

void PriceWindow::exportCategory(const QString& path) {
    WaitCursor wait;
    // The category is taken before the export; no current item leaves the label's name empty.
    const QTreeWidgetItem* category = m_tree->currentItem();
    int rows = 0;
    std::unique_ptr<xlsx::Workbook> book = writeWorkbook(
        path,
        [&](xlsx::Workbook& b) {
            rows = writeModelRows(exportFields(*m_priceGrid), *m_priceGrid->model(), b);
        },
        ExportFailureText::Plain);
    if (!book)
        return;
    SpreadsheetSession xl;
    if (!xl.openBook(std::move(book)))
        return;
    // The category label goes in column 2, row rows + 3; for example, 10 rows put it in row 13.
    xl.setCellValue(rows + 3, 2, QStringLiteral("Категория: ") + (category ? category->text(0) : QString()));
    xl.setVisible(true);
}

QList<ExportField> PriceWindow::wholeListFields() const {
    // The price grid's layout, with the category shown and wider price and group columns.
    DataGrid layout;
    // The scratch grid is never shown. It takes the price columns and the price grid's current
    // layout, so the export follows the user's column order and visibility. CATNAME is forced
    // visible, since the whole list spans categories.
    layout.setColumns(priceColumns());
    layout.restoreLayout(m_priceGrid->saveLayout());
    layout.setColumnVisible(layout.columnIndex(QStringLiteral("CATNAME")), true);
    QList<ExportField> fields = exportFields(layout);
    // Fields are matched in upper case, so the width overrides do not depend on the field name's
    // case.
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
