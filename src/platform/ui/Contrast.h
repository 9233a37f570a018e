#pragma once

#include <QColor>

class DataGrid;

// The contrast a text needs against its background to be read with ease (WCAG, normal text).
inline constexpr double kReadableContrast = 4.5;

// WCAG contrast ratio of two opaque colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// text when it reaches kReadableContrast on background; otherwise the nearest darker (on a light
// background) or lighter (on a dark one) colour of the same hue that passes it by a margin, black or white
// at the end.
QColor readableOn(const QColor& text, const QColor& background);

// The colours a grid's cell is painted with: the row's or the column's where given, the view's palette
// for the rest (the selection's colours for a selected row without a background of its own), the text made
// readable on the background.
struct CellColours {
    QColor text;
    QColor background;
};
CellColours gridCellColours(const DataGrid& grid, int row, int column);
