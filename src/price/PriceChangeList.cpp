/*
 * Sorts one update's price changes by a shown column and formats an update's caption. The
 * comparator gives -1, 0 or 1, so ascending and descending share one comparison. stable_sort keeps
 * the incoming order for ties.
 */
#include "PriceChangeList.h"

#include "platform/db/Collation.h"
#include "platform/text/RussianFormat.h"

#include <algorithm>

namespace {

// -1, 0, 1; a missing value before any other.
int compareOptional(const std::optional<double>& a, const std::optional<double>& b) {
    // When a value is missing: both missing give 0, only a missing gives -1, and only b missing
    // gives 1.
    if (!a || !b)
        return int(bool(a)) - int(bool(b));
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

int compareText(const QString& a, const QString& b) {
    return db::compareText(a, b);
}

} // namespace

void sortPriceChanges(std::vector<PriceChange>& changes, PriceChangeColumn column, bool descending) {
    const auto compare = [column](const PriceChange& a, const PriceChange& b) {
        switch (column) {
        case PriceChangeColumn::Number:
            return compareText(a.num, b.num);
        case PriceChangeColumn::Producer:
            return compareText(a.prodName, b.prodName);
        case PriceChangeColumn::Description:
            return compareText(a.descr, b.descr);
        case PriceChangeColumn::OldPrice:
            return compareOptional(a.oldPrice, b.oldPrice);
        case PriceChangeColumn::NewPrice:
            return compareOptional(a.newPrice, b.newPrice);
        case PriceChangeColumn::Percent:
            return compareOptional(a.percent(), b.percent());
        }
        return 0;
    };
    // Descending flips the test rather than reversing the result. Missing values therefore come
    // last, and ties keep their incoming order in both directions.
    std::stable_sort(changes.begin(), changes.end(), [&](const PriceChange& a, const PriceChange& b) {
        const int c = compare(a, b);
        return descending ? c > 0 : c < 0;
    });
}

// The count goes through formatCount and the date through priceUpdateDateText, as in the example
// in the header.
QString priceUpdateCaption(const PriceUpdate& update) {
    return QStringLiteral("№ %1 от %2, изменений: %3")
        .arg(update.id)
        .arg(priceUpdateDateText(update.applied), formatCount(update.changes));
}
