#pragma once

#include "DemoDraft.h"

// The customer and the orders already placed.
namespace demo {

void buildCustomer(Draft& draft);
void buildOrders(Draft& draft);

} // namespace demo
