#pragma once

#include "catalogue/IdLists.h"

#include <QString>

namespace db {
class Query;
}

// The analogs of an item over a table that pairs ids in two columns (followed both ways): every item
// of ring 1 and ring 2, never the start item. Statements run one after another on the lent query,
// which is left open on the last one. Table and column names are spliced: callers pass fixed names.
// Throws db::Error.
IdSet analogClosure(int id, const QString& table, const QString& col1, const QString& col2, db::Query& q);

// The items paired with the given one (ring 1), never the item itself. Throws db::Error.
IdSet directAnalogs(int id, const QString& table, const QString& col1, const QString& col2, db::Query& q);

// a without every element of b.
IdSet subtractIds(const IdSet& a, const IdSet& b);
