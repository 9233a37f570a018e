#pragma once

#include "catalogue/IdLists.h"

#include <QString>

namespace db {
class Connection;
}

// The items of a set of ids as an analog list shows them, by producer: id, num, descr, idPrice (null for
// an item off the price list) and name2 (the producer). The ids come from our own sets, never from input.
QString analogListSql(const IdSet& ids);

// The items paired with the given one in the catalogue's cross-references (ring 1). Throws db::Error.
IdSet readDirectAnalogs(db::Connection& conn, int id);

// The analogs of an item: every one (direct and conditional), the direct ones, and the rest.
struct AnalogSets {
    IdSet closure;
    IdSet direct;
    IdSet conditional;
};

// Throws db::Error.
AnalogSets readAnalogSets(db::Connection& conn, int id);
