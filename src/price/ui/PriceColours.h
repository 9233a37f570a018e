#pragma once

#include "platform/ui/DataGrid.h"

#include <QColor>

// Colours of the price window's grids, by rule over a row's fields.
inline const QColor kSpecialPriceText(128, 0, 0);       // maroon
inline const QColor kSpecialPriceColumnText(0, 0, 128); // navy
inline const QColor kRemainsBackground(240, 251, 255);
inline const QColor kAnalogOnPriceList(192, 220, 192);

// Price grid: a row with a special price above 0 in maroon bold text.
RowStyle priceRowStyle(const GridRow& row, bool current);
// Remains grid: every cell on the pale blue background.
RowStyle remainsRowStyle(const GridRow& row, bool current);
// Analog grid: pale green for an analog on the price list; the tool-tip colour when it also has remains
// other than "0". The current row keeps the selection colour.
RowStyle analogRowStyle(const GridRow& row, bool current);
// The system's tool-tip background.
QColor toolTipBackground();
