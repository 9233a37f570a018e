#pragma once

#include "DemoDraft.h"

// The distributor's price list: discount groups, prices, special prices, promotions and remains.
namespace demo {

void buildGroups(Draft& draft);
void buildPrices(Draft& draft);
void buildSpecialPrices(Draft& draft);
void buildPromotions(Draft& draft);
void buildRemains(Draft& draft);

} // namespace demo
