#pragma once

#include "DemoDraft.h"

namespace demo {

// ITEMS in families of analogs; fills the draft's clusters and item keys for the analog pairs.
void buildItems(Draft& draft);

} // namespace demo
