#pragma once

#include <QDateTime>
#include <QString>

namespace db {
class Connection;
}

// What the price window shows about the catalogue beside its rows. Each throws db::Error.

// The longest discount group name; empty when there is no group.
QString longestDiscountGroupName(db::Connection& conn);

// The newest date among the applied update files; invalid when none has a valid date.
QDateTime lastUpdateTime(db::Connection& conn);
