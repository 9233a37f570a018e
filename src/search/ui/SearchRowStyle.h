#pragma once

#include "platform/ui/DataGrid.h"

// The rows of the search windows' grids: items on the price list (idPrice not 0) on the tooltip colours, the
// current row in its own pale colour with black text either way; other rows keep the palette's pair.
RowStyle searchRowStyle(const GridRow& row, bool current);
