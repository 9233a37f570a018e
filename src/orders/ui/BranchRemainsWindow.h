#pragma once

#include "platform/ui/GridExport.h"

#include <QList>
#include <QString>
#include <QWidget>

class DataGrid;
class QAction;
class QMenu;
class QueryRowsModel;
class Catalogue;

// "Остатки по счетам": the remains of one price-list item in each branch warehouse, the item's price
// changes after each update ("История цен", newest first), and the export of all items' remains to a
// workbook. A top-level window owned by `owner`; it deletes itself when closed and
// keeps its position in the home's frm_settings.ini. User-interface thread only.
class BranchRemainsWindow : public QWidget {
    Q_OBJECT
public:
    // id is the item's price-list key, ost its total remains text. Reads the item's remains; throws
    // db::Error.
    BranchRemainsWindow(Catalogue& catalogue, int id, const QString& ost, double price, const QString& descr,
                        const QString& num, QWidget* owner);
    ~BranchRemainsWindow() override;

    DataGrid* grid() const { return m_grid; }
    DataGrid* priceHistoryGrid() const { return m_historyGrid; }

    // "Экспорт остатков в Excel": the remains of every item into Остатки.xlsx in the home folder, then
    // opened with the desktop. Failures are reported to the user, never thrown.
    void exportRemains();
    // The workbook columns of that export (branchRemainsExportSql).
    static QList<ExportField> remainsExportFields();

    // The workbook the export writes.
    QString exportPath() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void createRemainsGrid();
    void createHistoryGrid();
    void showPopup(const QPoint& pos);

    Catalogue& m_catalogue;
    QueryRowsModel* m_rems = nullptr;
    DataGrid* m_grid = nullptr;
    QueryRowsModel* m_history = nullptr;
    DataGrid* m_historyGrid = nullptr;
    QMenu* m_popup = nullptr;
    QAction* m_export = nullptr;
};
