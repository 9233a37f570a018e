#pragma once

#include "catalogue/Item.h"

#include <QString>
#include <vector>

class Basket;
namespace db {
class Connection;
}

// Orders pasted from a customer's own system: one line per part, "number;quantity" or
// "number<TAB>quantity", optionally a third field with the producer. Blank lines are ignored.

struct BulkLine {
    Item item;
    int qty = 0;
};

struct BulkProblem {
    int lineNumber = 0; // from 1
    QString text;       // the line as given
    QString reason;
};

struct BulkEntry {
    std::vector<BulkLine> lines; // the lines that matched one catalogue item, in the given order
    std::vector<BulkProblem> problems;
};

// Each number is matched exactly, as the search by number matches it; a producer given narrows the
// match to that producer (compared like any catalogue text). A number with several producers and none
// given, an unknown number, an unknown producer and a quantity that is not a whole number from 1 to
// 999999999 are problems. Throws db::Error.
BulkEntry readBulkEntry(db::Connection& conn, const QString& text);

// "Строка N: <text> — <reason>" per problem, one per line.
QString bulkProblemsText(const std::vector<BulkProblem>& problems);

// Adds every line to the basket: a part already there gets the quantity added.
void addBulkLines(Basket& basket, const std::vector<BulkLine>& lines);
