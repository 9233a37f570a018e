#pragma once

#include <QString>
#include <set>

namespace db {
class Query;
}

// Item ids in ascending order; producers insert an id only when it is absent, so each occurs once.
using IdSet = std::multiset<int>;

// The item a window has chosen, as handed to the basket and the quantity dialog.
class TItem {
public:
    int id;
    QString num;
    QString name; // producer
    QString descr;
    QString info; // the basket line's note

    TItem(int id, QString num, QString name, QString descr, QString info);
    TItem(const TItem&) = default;
};

// The analogs of an item over a table that pairs ids in two columns (followed both ways): every item
// of ring 1 and ring 2, never the start item. Statements run one after another on the lent query,
// which is left open on the last one. Table and column names are spliced: callers pass fixed names.
// Throws db::Error.
IdSet GetExchangeClosure(int id, const QString& table, const QString& col1, const QString& col2,
                         db::Query& q);

// The items paired with the given one (ring 1), never the item itself. Throws db::Error.
IdSet GetDirectExchange(int id, const QString& table, const QString& col1, const QString& col2, db::Query& q);

// a without every element of b.
IdSet SubtractSet(const IdSet& a, const IdSet& b);
