#pragma once

#include "GridModel.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>

class IniStore;
class QMenu;
class QTableView;
class QueryRowsModel;

enum class GridSummary { None, lineCount, Sum };

// One column of a DataGrid. Formats are display formats of DisplayFormat.h ("0.00,", "Всего: 0").
struct GridColumn {
    QString name{};    // the column's own name, e.g. "dxDBGrid1NUM"; the field when empty
    QString field{};   // the model's field it shows
    QString caption{}; // header text; may be empty
    int width = 80;
    QString format{};          // empty: the value's text
    Qt::Alignment alignment{}; // empty: right for number formats, left otherwise
    bool visible = true;
    GridSummary summary = GridSummary::None;
    QString summaryFormat{}; // empty: "0" for a count, the column's format for a sum
    QColor foreground{};     // text colour of the column; invalid: the grid's
    QColor background{};     // cell colour of the column under rows without a colour of their own
    QString widthSample{};   // a text the column is always wide enough to show whole, e.g. a long part number
};

// A caption over some columns in the second header row.
struct GridBand {
    QString caption{};
    QStringList columns{}; // names of the columns under it
};

// Colours and weight of one row; invalid colours leave the grid's own.
struct RowStyle {
    QColor background{};
    QColor foreground{};
    bool bold = false;
    QString toolTip{}; // over every cell of the row; empty: none
};

// One row of the grid's model as a colouring rule sees it.
class GridRow {
public:
    GridRow(const GridModel* model, int row) : m_model(model), m_row(row) {}
    int index() const { return m_row; }
    // Any result field of the row, shown or not; null when absent.
    QVariant value(const QString& field) const { return m_model ? m_model->value(m_row, field) : QVariant(); }

private:
    const GridModel* m_model;
    int m_row;
};

// A picture before the text of one cell and a tip over it (instead of the row's); a null icon and an empty
// tip leave the cell as it is.
struct CellMark {
    QIcon icon{};
    QString toolTip{};
};

// Given a row and the field of a column. Called as cells are painted: keep it cheap.
using CellMarkRule = std::function<CellMark(const GridRow& row, const QString& field)>;

// Given a row and whether it is the current one. For the current row a background from the rule replaces
// the selection colour.
using RowStyleRule = std::function<RowStyle(const GridRow& row, bool current)>;

// The grid every window uses: a table over a GridModel with a footer of counts and sums, an optional band
// row over the header, sorting requested by header clicks (the owner sorts, in SQL), incremental search in
// the current column, row colours by rule, column visibility and a layout that can be saved and restored.
// Child widgets: "table" (the QTableView), "footer", "bands". The owner names the grid itself.
class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // Columns in their initial order. Replaces the layout (widths, order, visibility, sort mark).
    void setColumns(const QList<GridColumn>& columns);
    // The column (name or field) that takes the width the others leave, instead of the last one: a
    // column that carries text. It follows the grid's width and is not resized by hand. Empty: the last.
    void setStretchColumn(const QString& nameOrField);
    const QList<GridColumn>& columns() const { return m_columns; }
    int columnCount() const { return int(m_columns.size()); }
    const GridColumn& column(int index) const { return m_columns.at(index); }
    // By name, then by field (both case-insensitive); -1 when none.
    int columnIndex(const QString& nameOrField) const;
    QString columnName(int index) const;
    QStringList fields() const;
    void setColumnCaption(int index, const QString& caption);
    // The caption, or the field when the caption is empty (as a column chooser shows it).
    QString displayCaption(int index) const;

    void setBands(const QList<GridBand>& bands);
    // Text lines of the column header (captions wrap). Set it before the columns, whose widths follow it.
    void setHeaderLines(int lines);

    // The model is not owned; when it goes first the grid shows no rows. Its columns become the grid's
    // fields, so grids sharing one model need the same fields. nullptr shows an empty grid.
    void setModel(GridModel* model);
    GridModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }

    // The width that shows every visible column at its given width (at least its minimum) without a
    // horizontal scroll bar: the columns, the frame and room for the vertical scroll bar.
    int columnsWidth() const;
    int rowCount() const;
    // -1 when the grid is empty.
    int currentRow() const;
    void setCurrentRow(int row);
    QVariant currentRowValue(const QString& field) const;
    QVariant value(int row, const QString& field) const;
    // The current column (grid column index), -1 when none.
    int currentColumn() const;
    void setCurrentColumn(int column);

    // Header clicks set the sort mark and emit sortRequested only while enabled (default on).
    void setHeaderSorting(bool enabled);
    bool headerSorting() const { return m_headerSorting; }
    // column -1 clears the mark.
    void setSortIndicator(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Typing searches the current column (default on).
    void setIncrementalSearch(bool enabled);
    QString searchText() const { return m_search; }
    // Adds text to the search: moves to the first row at or after the current one whose value begins with
    // the longer text; returns false and changes nothing when there is none.
    bool extendSearch(const QString& text);
    void clearSearch();

    void setRowStyleRule(RowStyleRule rule);
    RowStyle rowStyle(int row) const;
    void setCellMarkRule(CellMarkRule rule);
    CellMark cellMark(int row, int column) const;

    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const;
    // The columns in their current order as checkable entries named "N" + column name; choosing one
    // shows or hides its column. Columns whose display caption is in skipCaptions get no entry.
    void fillVisibleFieldsMenu(QMenu* menu, const QStringList& skipCaptions = {});

    void setFooterVisible(bool visible);
    bool isFooterVisible() const;
    // The footer's text for a column: a fixed text when set, else its summary.
    QString footerText(int column) const;
    void setFooterText(int column, const QString& text);
    void clearFooterText(int column);

    // Column order, widths and visibility. Restoring drops the sort mark (the data's order is the owner's).
    QByteArray saveLayout() const;
    bool restoreLayout(const QByteArray& state);
    void saveLayout(IniStore& store, const QString& section, const QString& key) const;
    void restoreLayout(IniStore& store, const QString& section, const QString& key);

Q_SIGNALS:
    void sortRequested(int column, Qt::SortOrder order);
    // After a move and after the rows were replaced (row -1: no rows).
    void currentRowChanged(int row);
    // Enter or a double click on a row.
    void rowActivated(int row);

private:
    class Table;
    class ViewModel;
    class Delegate;
    class Footer;
    class BandRow;
    friend class Table;
    friend class ViewModel;
    friend class Delegate;
    friend class Footer;
    friend class BandRow;

    void applyColumns();
    // The stretch column's mode after the columns or a stored layout were applied.
    void applyStretch();
    // Wide enough for the caption beside the sort arrow, and for six-digit values in number columns.
    int minimumColumnWidth(int index) const;
    void connectModel();
    void onRowsReplaced();
    void onCurrentChanged(int row, int column);
    void onSectionClicked(int column);
    bool handleKey(int key, const QString& text, Qt::KeyboardModifiers modifiers);
    void moveTo(int row, int column);
    void updateSummaries();
    int firstVisibleColumn() const;

    QList<GridColumn> m_columns;
    QString m_stretchColumn;
    QList<GridBand> m_bands;
    GridModel* m_model = nullptr;
    std::unique_ptr<QueryRowsModel> m_empty;
    QList<QMetaObject::Connection> m_modelConnections;
    QTableView* m_view = nullptr;
    ViewModel* m_viewModel = nullptr;
    Footer* m_footer = nullptr;
    BandRow* m_bandRow = nullptr;
    RowStyleRule m_rule;
    CellMarkRule m_markRule;
    QHash<int, QString> m_footerTexts;
    bool m_headerSorting = true;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    bool m_searchEnabled = true;
    QString m_search;
    int m_searchColumn = -1;
    bool m_searchMoving = false;
    int m_lastRow = -1;
    int m_lastColumn = -1;
};
