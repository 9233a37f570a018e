#pragma once

#include "platform/ui/DataGrid.h"

// The rows of the search windows' grids: items on the price list (idPrice not 0) on the tooltip colour, the
// current row in its own colour either way, black text.
RowStyle searchRowStyle(const GridRow& row, bool current);
