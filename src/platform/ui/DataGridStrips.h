#pragma once

// The strips a DataGrid puts around its table: the footer under it and the band row over its header.
// Private to DataGrid's own units.

#include "DataGrid.h"

class QHeaderView;

// A strip of cells under or over the table that follows the header's sections.
class DataGridStrip : public QWidget {
public:
    DataGridStrip(QTableView* view, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    QHeaderView* header() const;
    int offset() const;
    QRect clip() const;
    QRect sectionRect(int logical) const;

    QTableView* m_view;
};

// Each column's footer text (a count, a sum or a text of the owner's) in a cell under it.
class DataGrid::Footer : public DataGridStrip {
public:
    Footer(DataGrid* grid, QTableView* view) : DataGridStrip(view, grid), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DataGrid* m_grid;
};

// Band captions over runs of neighbouring columns of the same band.
class DataGrid::BandRow : public DataGridStrip {
public:
    BandRow(DataGrid* grid, QTableView* view) : DataGridStrip(view, grid), m_grid(grid) {}

protected:
    int bandOf(int logical) const;
    void paintEvent(QPaintEvent*) override;

private:
    DataGrid* m_grid;
};
