#pragma once

#include "DemoDraft.h"

#include <string>

namespace demo {

// The producers from the fixed table, each with its number style and the top categories it makes.
void buildProducers(Draft& draft);

// A part number in the producer's own style; extraDigits lengthens it when numbers collide.
std::string makeNumber(const Draft& draft, int pid, Rng& r, int extraDigits);

} // namespace demo
