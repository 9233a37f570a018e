#pragma once

// What the grid's cells show: texts in their formats, captions, alignment, row colours and the search mark.
// Private to DataGrid's own units.

#include "DataGrid.h"

#include <QIdentityProxyModel>
#include <QStyledItemDelegate>

// The column's alignment with the defaults filled in: right for number formats, else left; centred
// vertically.
Qt::Alignment cellAlignment(const GridColumn& c);
// Space between a cell's edge and its text.
int cellTextMargin(const QWidget* w);

// Captions, formats, alignment and the row rule over the grid's model; rows and columns map one to one.
class DataGrid::ViewModel : public QIdentityProxyModel {
public:
    explicit ViewModel(DataGrid* grid) : QIdentityProxyModel(grid), m_grid(grid) {}

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void captionChanged(int section) { Q_EMIT headerDataChanged(Qt::Horizontal, section, section); }

private:
    DataGrid* m_grid;
};

// Row colours for the current row and the search text drawn red on yellow.
class DataGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    DataGrid* m_grid;
};
