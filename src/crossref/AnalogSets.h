#pragma once

#include "catalogue/IdLists.h"

#include <QString>

namespace db {
class Connection;
}

// The analogs of an item: every one (direct and conditional), the direct ones, and the rest.
struct AnalogSets {
    IdSet closure;
    IdSet direct;
    IdSet conditional;
};

// Throws db::Error.
AnalogSets readAnalogSets(db::Connection& conn, int id);

// The analogs of a set of ids, ordered by producer (the id list comes from our own sets, never from input).
QString analogListSql(const IdSet& ids);
