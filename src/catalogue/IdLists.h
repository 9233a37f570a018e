#pragma once

#include <QString>
#include <set>

// Item ids in ascending order; producers insert an id only when it is absent, so each occurs once.
using IdSet = std::multiset<int>;

// "select " columns " from " table " where " condition.
QString selectStatement(const QString& columns, const QString& table, const QString& condition);

// "select " columns " from " table " where " leftSide " in (" ids ")"; build it only for a non-empty set,
// since "in ()" is rejected by the database.
QString selectInStatement(const QString& columns, const QString& table, const QString& leftSide,
                          const IdSet& ids);

// The ids ascending, in decimal, separated by ", "; the empty text for an empty set.
QString joinIds(const IdSet& ids);
