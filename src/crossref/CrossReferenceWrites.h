#pragma once

#include <QString>

namespace db {
class Connection;
class Query;
} // namespace db

// Find-or-insert writers of the catalogue. Each sets outId to 0 first and returns 1 when the row was
// already there (outId: its id) or 2 when it was inserted (outId: the new id, the table's largest id
// plus 1). No transaction of their own: statements already executed stay when a later one throws
// db::Error.

// dataset: an open query over producers whose first column is the id and which has a NAME column; it is
// reopened after an insert.
int addProducer(db::Query& dataset, db::Connection& conn, const QString& name, int& outId,
                const QString& descr);

// dataset: an open query over descrs whose first column is the id and which has a DESCR column; it is
// reopened after an insert.
int addDescription(db::Query& dataset, db::Connection& conn, int categoryId, int& outId,
                   const QString& descr);

// An item is found by its number alone, whatever its producer.
int addItem(db::Connection& conn, const QString& producer, const QString& number, int& outId);

// Returns 3 without touching the database when a equals b. A pair stored in either orientation counts as
// present; a new pair is stored as (a, b).
int addAnalogPair(db::Connection& conn, int a, int b, int& outId);

// Deletes the pair in both orientations. Returns the id of the row found last (the (b, a) row wins when
// both exist), or 0 when neither exists.
int deleteAnalogPair(db::Connection& conn, int a, int b);
