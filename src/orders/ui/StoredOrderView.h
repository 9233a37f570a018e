#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class DataGrid;
class QSplitter;
class QWidget;
class QueryRowsModel;
struct GridColumn;
class ShellServices;
struct OrderRows;
namespace db {
class Connection;
}

// What the order journal and the draft chooser share: grids of stored entries and their lines, and the
// step that makes way in the basket for an entry. User-interface thread.

// A grid of entries or lines: without header sorting or footer, over model.
void setUpStoredOrderGrid(DataGrid* grid, QueryRowsModel* model);

// How a window captions and sizes the columns of an entry's lines.
struct StoredLineColumnLook {
    QString numberCaption;
    QString quantityCaption;
    int quantityWidth = 0;
    int descrWidth = 0;
    int infoWidth = 0;
};
// The columns of an entry's lines: number, quantity, price, producer, description, note.
QList<GridColumn> storedLineColumns(const StoredLineColumnLook& look);

// The entries' grid over their lines' grid, neither collapsible.
QSplitter* entriesOverLines(DataGrid* entries, DataGrid* lines, QWidget* parent);

// Puts rows into model.
void showOrderRows(QueryRowsModel* model, OrderRows rows);

// The lines of the entry key in model; empty for a null key. A failure is shown and leaves it empty.
void showOrderLines(db::Connection& conn, const QVariant& key, QueryRowsModel* model);

// Before an entry's lines go into the basket: the open basket window empties the basket and closes
// (storing its placement when storePlacement). False, and nothing done, while that window sends an order.
bool closeBasketWindowForEntry(ShellServices& shell, bool storePlacement);
