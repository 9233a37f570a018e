#pragma once

#include "update/PriceHistory.h"

#include <vector>

// The columns of the list of one update's price changes, in their shown order.
enum class PriceChangeColumn { Number, Producer, Description, OldPrice, NewPrice, Percent };

// Sorts the changes by a column: texts by the catalogue's comparison, numbers by value with a missing one
// first; ties keep the producer-and-number order.
void sortPriceChanges(std::vector<PriceChange>& changes, PriceChangeColumn column, bool descending);

// "№ 3 от 14.12.2026 01:20, изменений: 8 500".
QString priceUpdateCaption(const PriceUpdate& update);
