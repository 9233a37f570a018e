#pragma once

#include "DemoDraft.h"

namespace demo {

// DESCRS: the part names of every leaf, built from the leaf's part, its qualifiers and its size kind.
void buildDescriptions(Draft& draft);

} // namespace demo
