#pragma once

#include <QString>
#include <vector>

namespace db {
class Connection;
}

struct StatCount {
    QString caption;
    qint64 count = 0;
};

// The counts of the cross-reference statistics (producers, parts, pairs).
std::vector<StatCount> crossStatistics(db::Connection& conn);
// The counts of the price statistics (discount groups, price rows, special prices).
std::vector<StatCount> priceStatistics(db::Connection& conn);
