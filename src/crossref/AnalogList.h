#pragma once

#include "catalogue/IdLists.h"

#include <QString>

// The items of a set of ids as an analog list shows them, by producer: id, num, descr, idPrice (null for
// an item off the price list) and name2 (the producer). The ids come from our own sets, never from input.
QString analogListSql(const IdSet& ids);
