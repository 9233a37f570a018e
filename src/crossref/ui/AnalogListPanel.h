#pragma once

#include "catalogue/IdLists.h"
#include "catalogue/Item.h"
#include "platform/ui/DataGrid.h"

#include <QList>
#include <QWidget>
#include <memory>

class QAction;
class QMenu;
class QueryRowsModel;
namespace db {
class Connection;
}

// Which of the two analog lists open.
struct AnalogsShown {
    bool direct = true;
    bool conditional = true;
};

// The direct and conditional analogs of one item in two grids, "Exchange" and "Exchange2", each under its
// caption ("Безусловные замены:", "Условные замены:"), over analogListSql's rows. Shared by the search
// windows and the quantity dialog; the owner wires the grids' clicks and keys. User-interface thread.
class AnalogListPanel : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QList<GridColumn> columns;
        RowStyleRule rowStyle;
        bool incrementalSearch = true;
        // Non-empty: the two lists share a vertical splitter of this name, neither collapsible.
        QString splitterName;
    };

    explicit AnalogListPanel(const Options& options, QWidget* parent = nullptr);
    ~AnalogListPanel() override;

    DataGrid* directGrid() const { return m_directGrid; }
    DataGrid* conditionalGrid() const { return m_conditionalGrid; }
    QueryRowsModel* directModel() const { return m_directModel; }
    QueryRowsModel* conditionalModel() const { return m_conditionalModel; }

    // Opens the lists of an item's analogs: the direct list when it has direct analogs and shown.direct,
    // the conditional one when it has both kinds and shown.conditional. Throws db::Error.
    void open(db::Connection& conn, const IdSet& direct, const IdSet& conditional, AnalogsShown shown);
    void close();
    // Whether the grid's list is open, and open with rows.
    bool isOpen(const DataGrid* grid) const;
    bool hasRows(const DataGrid* grid) const;
    // The analog in a row of an open list (its description only when withDescription); nullptr when there
    // is no such row.
    std::unique_ptr<Item> itemAt(const DataGrid* grid, int row, bool withDescription) const;
    // The same for the grid's current row, the first when none is current.
    std::unique_ptr<Item> currentItem(const DataGrid* grid, bool withDescription) const;

    // The lists the owner opens; the entries of every "Показывать замены" menu show the choice.
    AnalogsShown shown() const { return m_shown; }
    void setShown(AnalogsShown shown);
    // Adds "Показывать замены" with "Безусловные", "Условные", "Все" to menu, named by names (the submenu,
    // then its three entries; an empty name is left unset). An entry chosen emits showChosen.
    void addShowMenu(QMenu* menu, const QStringList& names);

Q_SIGNALS:
    void showChosen(AnalogsShown shown);

private:
    DataGrid* makeGrid(const QString& name, QueryRowsModel* model, const Options& options);

    QueryRowsModel* m_directModel = nullptr;
    QueryRowsModel* m_conditionalModel = nullptr;
    DataGrid* m_directGrid = nullptr;
    DataGrid* m_conditionalGrid = nullptr;
    bool m_directOpen = false;
    bool m_conditionalOpen = false;
    AnalogsShown m_shown;
    QList<QAction*> m_showActions; // "Безусловные", "Условные", "Все" of every menu, in that order
};
