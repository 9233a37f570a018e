#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <vector>

namespace db {
class Connection;
}

// What the price window reads besides its lazy lists: the category tree, the keys a find matches, and
// what it shows about the catalogue. Each throws db::Error.

// A category of the tree as its statement lists it.
struct CategoryRow {
    int id = 0;
    QString name;
    int parentId = 0;
};

// The categories of a tree statement (categoryTreeStatement or filteredTreeStatement) in its order, each
// once (its first row).
std::vector<CategoryRow> readCategoryTree(db::Connection& conn, const QString& sql,
                                          const QVariantMap& params);

// A price row a find matched, with its category.
struct FoundPriceRow {
    int id = 0;
    int treeId = 0;
};

// The price rows matching a find clause (findStatement) in the statement's order. Only the two keys per row
// are kept: a broad condition may match the whole price list.
std::vector<FoundPriceRow> findPriceRows(db::Connection& conn, const QString& clause,
                                         const QVariantMap& params);

// The number of rows of the whole price list (priceCountStatement).
qint64 priceListCount(db::Connection& conn);

// The longest discount group name; empty when there is no group.
QString longestDiscountGroupName(db::Connection& conn);

// The newest date among the applied update files; invalid when none has a valid date.
QDateTime lastUpdateTime(db::Connection& conn);
