#pragma once

#include "catalogue/Item.h"

#include <QString>
#include <map>
#include <memory>

// One basket line. The line owns its copy of the item; item is null only in a line just made by lineOf.
struct BasketLine {
    std::unique_ptr<Item> item;
    int qty = 0;
};

// The basket: one line per item id, ascending by id. Lives on the user-interface thread; not locked.
// Operations look an item up by its id; item arguments are never null.
class Basket : public std::map<int, BasketLine> {
public:
    bool contains(const Item* item) const;
    // The item's line; inserts an empty one (null item, qty 0) when there is none.
    BasketLine& lineOf(const Item* item);
    // Adds line.qty to an existing line and returns the new quantity; otherwise inserts a line with a copy
    // of line.item and returns 1. Returns 0 when that fails (also for a line without an item).
    int addLine(const BasketLine& line);
    // Inserts a line with a copy of the item (its note included) when there is none, then sets the
    // quantity; an existing line keeps its note. Returns true when a line was inserted.
    bool setQuantity(const Item* item, int qty);
    // Sets the note of an existing line; false (and no change) when there is none.
    bool setInfo(const Item* item, const QString& info);
    // Sets the quantity of an existing line; false (and no change) when there is none.
    bool updateQuantity(const Item* item, int qty);
    int quantityOf(const Item* item) const;
    // "0" when there is no line, otherwise the line's note.
    QString infoOf(const Item* item) const;
    void remove(const Item* item);
    void remove(int id);
    void clear();
    int lineCount() const;
    bool isEmpty() const;
};
