#pragma once

#include "DemoDraft.h"

namespace demo {

// exchange: the analog pairs within each family of items.
void buildPairs(Draft& draft);

} // namespace demo
