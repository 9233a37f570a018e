#pragma once

#include "DemoDraft.h"

namespace demo {

// ITREE from the fixed category tree; fills the draft's top groups, leaves and leaf weights.
void buildCategories(Draft& draft);

// A leaf drawn by the leaves' weights.
const Leaf& pickLeaf(const Draft& draft, Rng& r);

} // namespace demo
