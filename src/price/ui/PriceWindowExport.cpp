#include "price/ui/PriceWindow.h"

#include "catalogue/Catalogue.h"
#include "excel/ui/SpreadsheetSession.h"
#include "platform/desktop/Prompts.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/LazySqlModel.h"
#include "platform/ui/WaitCursor.h"
#include "price/PriceStatements.h"
#include "price/ui/PriceWindowParts.h"

#include <QDir>
#include <QTreeWidget>

// ---- workbook export

namespace {

// The summary below the data: the footer's own text already begins with "Всего: ".
QString totalText(int rows) {
    return QStringLiteral("Всего: ") + QString::number(rows);
}

} // namespace

void PriceWindow::exportPriceList() {
    const QString path = QDir(m_catalogue.homeFolder()).filePath(QStringLiteral("Прайс.xlsx"));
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
    WaitCursor wait;
    std::unique_ptr<xlsx::Workbook> book;
    int rows = 0;
    try {
        book = std::make_unique<xlsx::Workbook>(path);
        if (m_treeMode) {
            rows = writeStatementRows(wholeListFields(), m_catalogue.connection.path(), exportAllStatement(),
                                      {}, *book);
        } else if (auto* lazy = qobject_cast<LazySqlModel*>(m_priceGrid->model())) {
            rows = writeStatementRows(exportFields(*m_priceGrid), m_catalogue.connection.path(),
                                      lazy->select().rowsSql(), lazy->select().params, *book);
        } else {
            rows = writeModelRows(exportFields(*m_priceGrid), *m_priceGrid->model(), *book);
        }
    } catch (const ExportCancelled&) {
        return; // the unsaved book leaves no file behind
    } catch (const xlsx::Error& e) {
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
    if (!xl.openBook(std::move(book)))
        return;
    xl.setCellValue(rows + 2, 1, totalText(rows));
    xl.setVisible(true);
}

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
    xl.setCellValue(rows + 3, 2, QStringLiteral("Категория: ") + (category ? category->text(0) : QString()));
    xl.setVisible(true);
}

QList<ExportField> PriceWindow::wholeListFields() const {
    // The price grid's layout, with the category shown and wider price and group columns.
    DataGrid layout;
    layout.setColumns(priceColumns());
    layout.restoreLayout(m_priceGrid->saveLayout());
    layout.setColumnVisible(layout.columnIndex(QStringLiteral("CATNAME")), true);
    QList<ExportField> fields = exportFields(layout);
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
