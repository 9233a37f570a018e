#pragma once

#include "U_types.h"

#include <QString>

// "select " columns " from " table " where " condition.
QString MakeSelect(const QString& columns, const QString& table, const QString& condition);

// "select " columns " from " table " where " leftSide " in (" ids ")"; build it only for a non-empty set,
// since "in ()" is rejected by the database.
QString MakeSelectIn(const QString& columns, const QString& table, const QString& leftSide, const IdSet& ids);

// The ids ascending, in decimal, separated by ", "; the empty text for an empty set.
QString JoinIds(const IdSet& ids);
