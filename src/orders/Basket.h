#pragma once

#include "crossref/U_types.h"

#include <QString>
#include <map>
#include <memory>

// One basket line. The line owns its copy of the item; item is null only in a line just made by LineOf.
struct TQItem {
    std::unique_ptr<TItem> item;
    int qty = 0;
};

// The basket: one line per item id, ascending by id. Lives on the user-interface thread; not locked.
// Operations look an item up by its id; item arguments are never null.
class Basket : public std::map<int, TQItem> {
public:
    bool Contains(const TItem* item) const;
    // The item's line; inserts an empty one (null item, qty 0) when there is none.
    TQItem& LineOf(const TItem* item);
    // Adds line.qty to an existing line and returns the new quantity; otherwise inserts a line with a copy
    // of line.item and returns 1. Returns 0 when that fails (also for a line without an item).
    int AddLine(const TQItem& line);
    // Inserts a line with a copy of the item (its note included) when there is none, then sets the
    // quantity; an existing line keeps its note. Returns true when a line was inserted.
    bool SetQty(const TItem* item, int qty);
    // Sets the quantity of an existing line; false (and no change) when there is none.
    bool UpdateQty(const TItem* item, int qty);
    int QtyOf(const TItem* item) const;
    // "0" when there is no line, otherwise the line's note.
    QString InfoOf(const TItem* item) const;
    void Remove(const TItem* item);
    void Remove(int id);
    void Clear();
    int Count() const;
    bool IsEmpty() const;
};
