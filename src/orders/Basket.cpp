#include "Basket.h"

bool Basket::Contains(const TItem* item) const {
    return find(item->id) != end();
}

TQItem& Basket::LineOf(const TItem* item) {
    return (*this)[item->id];
}

int Basket::AddLine(const TQItem& line) {
    try {
        if (!line.item)
            return 0;
        if (auto it = find(line.item->id); it != end()) {
            it->second.qty += line.qty;
            return it->second.qty;
        }
        TQItem& added = LineOf(line.item.get());
        added.item = std::make_unique<TItem>(*line.item);
        added.qty = line.qty;
        return 1;
    } catch (...) {
        return 0;
    }
}

bool Basket::SetQty(const TItem* item, int qty) {
    TQItem& line = LineOf(item);
    const bool inserted = !line.item;
    if (inserted)
        line.item = std::make_unique<TItem>(*item);
    line.qty = qty;
    return inserted;
}

bool Basket::UpdateQty(const TItem* item, int qty) {
    auto it = find(item->id);
    if (it == end())
        return false;
    it->second.qty = qty;
    return true;
}

int Basket::QtyOf(const TItem* item) const {
    auto it = find(item->id);
    return it == end() ? 0 : it->second.qty;
}

QString Basket::InfoOf(const TItem* item) const {
    auto it = find(item->id);
    if (it == end())
        return QStringLiteral("0");
    return it->second.item ? it->second.item->info : QString();
}

void Basket::Remove(const TItem* item) {
    Remove(item->id);
}

void Basket::Remove(int id) {
    erase(id);
}

void Basket::Clear() {
    clear();
}

int Basket::Count() const {
    return int(size());
}

bool Basket::IsEmpty() const {
    return empty();
}
