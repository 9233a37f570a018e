#pragma once

#include <QString>

namespace db {
class Connection;
}

// The branch warehouses' remains of the price-list row bound to :id, by warehouse name.
QString branchRemainsSql();

// Whether any branch remains are on file. Throws db::Error.
bool hasBranchRemains(db::Connection& conn);

// Every warehouse row with its item's number and description, by number and warehouse: what the export
// of the remains writes (fields num, descr, DEPART_NAME, VAL).
QString branchRemainsExportSql();

// Whether a remains text says something is there: blanks trimmed, neither empty nor "0".
bool hasStock(const QString& remainsText);
