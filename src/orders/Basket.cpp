/*
 * The basket is a std::map keyed by item id, and every operation looks up item->id. lineOf uses
 * operator[], so it inserts an empty line when there is none. addLine and setQuantity build on
 * lineOf and then give the new line its own copy of the item. setInfo treats a line without an
 * item as absent, while updateQuantity and quantityOf do not.
 */
#include "Basket.h"

bool Basket::contains(const Item* item) const {
    return find(item->id) != end();
}

BasketLine& Basket::lineOf(const Item* item) {
    // operator[] inserts a default line (null item, qty 0) when the id is new.
    return (*this)[item->id];
}

int Basket::addLine(const BasketLine& line) {
    // Anything thrown by the insertion or the item copy turns into 0.
    try {
        if (!line.item)
            return 0;
        if (auto it = find(line.item->id); it != end()) {
            // An existing qty of 3 with line.qty 2 becomes 5, and 5 is returned.
            it->second.qty += line.qty;
            return it->second.qty;
        }
        BasketLine& added = lineOf(line.item.get());
        added.item = std::make_unique<Item>(*line.item);
        added.qty = line.qty;
        // 1 marks a new line, not its quantity.
        return 1;
    } catch (...) {
        return 0;
    }
}

bool Basket::setQuantity(const Item* item, int qty) {
    BasketLine& line = lineOf(item);
    // A null item marks the line as new, so a line left empty by lineOf also counts as inserted.
    const bool inserted = !line.item;
    if (inserted)
        line.item = std::make_unique<Item>(*item);
    line.qty = qty;
    return inserted;
}

bool Basket::setInfo(const Item* item, const QString& info) {
    auto it = find(item->id);
    // A line made by lineOf and never given an item is treated as absent.
    if (it == end() || !it->second.item)
        return false;
    it->second.item->info = info;
    return true;
}

bool Basket::updateQuantity(const Item* item, int qty) {
    auto it = find(item->id);
    if (it == end())
        return false;
    it->second.qty = qty;
    return true;
}

int Basket::quantityOf(const Item* item) const {
    auto it = find(item->id);
    return it == end() ? 0 : it->second.qty;
}

QString Basket::infoOf(const Item* item) const {
    auto it = find(item->id);
    // A line without an item gives the empty text, not "0".
    if (it == end())
        return QStringLiteral("0");
    return it->second.item ? it->second.item->info : QString();
}

void Basket::remove(const Item* item) {
    remove(item->id);
}

void Basket::remove(int id) {
    erase(id);
}

void Basket::clear() {
    // Calls the map's clear explicitly, since Basket::clear hides it.
    std::map<int, BasketLine>::clear();
}

int Basket::lineCount() const {
    return int(size());
}

bool Basket::isEmpty() const {
    return empty();
}
