#pragma once

#include "catalogue/Item.h"
#include "crossref/AnalogList.h"

#include <QString>
#include <optional>

namespace db {
class Connection;
}

// Who puts an item into the basket: the price window's current row, the price window's analog grid, or a
// search window. They differ in the remains statement, the refusal of an item off the price list and
// whether the line's note is shown back.
enum class BasketSource { PriceRow, PriceAnalog, Search };

// The list price and the customer's price of a price-list row; both 0 when the item has none.
struct ItemPrices {
    double price = 0;
    double realPrice = 0;

    bool any() const { return price != 0 || realPrice != 0; }
};

// Throws db::Error.
ItemPrices readItemPrices(db::Connection& conn, int id);
// The same, nothing when the item has no price-list row. Throws db::Error.
std::optional<ItemPrices> readPriceRow(db::Connection& conn, int id);

// "<customer's price> [<list price>]", both with two decimals and thousands separated.
QString priceCaption(const ItemPrices& prices);
// The same for quantity times each price.
QString sumCaption(qint64 qty, const ItemPrices& prices);

// The remains statement of a source, with the parameter :ID. Analogs and search results count the
// item's price-list row as well (column cnt).
QString remainsSql(BasketSource source);

struct ItemRemains {
    bool onPriceList = false;
    QString text; // empty when the item has no price-list row
};

// The remains column that stands for the customer's own branch: OST when the customer code is empty (no
// branch remains are delivered then), else OST_DEP.
QString ownRemainsField(const QString& customerCode);

// The remains shown in the quantity dialog: ownRemainsField; a search always reads OST. Throws db::Error.
ItemRemains readRemains(db::Connection& conn, int id, BasketSource source, const QString& customerCode);

// Whether a quantity needs the "over the remains" question: only when the remains text is a whole number
// and the quantity is greater.
bool exceedsRemains(qint64 qty, const QString& remainsText);

// The quantity typed, truncated toward zero; nothing when the text is not a number or does not fit.
std::optional<int> readQuantity(const QString& text);

// Saved drafts (orders of status 0). Throws db::Error.
int countDrafts(db::Connection& conn);

// The messages of the put-into-basket sequence.
inline const QString kNoItemSelected = QStringLiteral("Артикул не выбран");
inline const QString kBadInput = QStringLiteral("Неправильный ввод");
QString notOnPriceListText(const QString& number);
