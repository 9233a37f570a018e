/*
 * Reads one item's price-list data and turns it into captions, remains and quantities for the
 * put-into-basket sequence. readRemains picks its statement with remainsSql and its column with
 * ownRemainsField. The dialog's typed text goes through readQuantity and exceedsRemains.
 */
#include "QuantityInput.h"

#include "platform/db/Query.h"
#include "platform/text/RussianFormat.h"

#include <cmath>
#include <limits>

namespace {

const QString kId = QStringLiteral("ID");

QString moneyPair(double real, double list) {
    return formatMoney(real) + QStringLiteral(" [") + formatMoney(list) + QLatin1Char(']');
}

} // namespace

ItemPrices readItemPrices(db::Connection& conn, int id) {
    // A missing row gives both prices 0, so any() is false.
    return readPriceRow(conn, id).value_or(ItemPrices{});
}

std::optional<ItemPrices> readPriceRow(db::Connection& conn, int id) {
    db::Query q(conn, QStringLiteral("select Price, Real_Price from OUR_ITEMS where ID = :ID"));
    q.setParam(kId, id);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    return ItemPrices{q.field(QStringLiteral("Price")).asDouble(),
                      q.field(QStringLiteral("Real_Price")).asDouble()};
}

QString priceCaption(const ItemPrices& prices) {
    return moneyPair(prices.realPrice, prices.price);
}

QString sumCaption(qint64 qty, const ItemPrices& prices) {
    // E.g. qty 3 with real price 10.5 and list price 12 gives the pair 31.5 and 36; qty is widened
    // to double before multiplying.
    return moneyPair(double(qty) * prices.realPrice, double(qty) * prices.price);
}

QString remainsSql(BasketSource source) {
    switch (source) {
    case BasketSource::PriceRow:
        return QStringLiteral("select OST, OST_DEP from OUR_ITEMS where ID=:ID");
    case BasketSource::PriceAnalog:
        return QStringLiteral("select OST, OST_DEP, tt.cnt from OUR_ITEMS, (select count(*) as cnt from "
                              "OUR_ITEMS where ID=:ID) tt where ID=:ID");
    case BasketSource::Search:
        // Search falls through to the statement after the switch, which reads only OST and cnt.
        break;
    }
    return QStringLiteral("select OST, tt.cnt from OUR_ITEMS, (select count(*) as cnt from OUR_ITEMS where "
                          "ID=:ID) tt where ID=:ID");
}

QString ownRemainsField(const QString& customerCode) {
    return customerCode.isEmpty() ? QStringLiteral("OST") : QStringLiteral("OST_DEP");
}

ItemRemains readRemains(db::Connection& conn, int id, BasketSource source, const QString& customerCode) {
    db::Query q(conn, remainsSql(source));
    q.setParam(kId, id);
    q.open();
    ItemRemains remains;
    // Off the price list the cross join has no row at all, so cnt 0 is never read; both mean the same.
    if (q.isEmpty())
        return remains;
    // The price row's statement has no cnt column; finding a row there already means the item is
    // on the price list.
    remains.onPriceList = source == BasketSource::PriceRow || q.field(QStringLiteral("cnt")).asInt() != 0;
    remains.text =
        q.field(source == BasketSource::Search ? QStringLiteral("OST") : ownRemainsField(customerCode))
            .asString();
    return remains;
}

bool exceedsRemains(qint64 qty, const QString& remainsText) {
    bool ok = false;
    // Blanks are trimmed, so " 5 " reads as 5: qty 7 exceeds it and 5 does not. Text that does not
    // parse, such as an empty remains, never asks.
    const qint64 remains = remainsText.trimmed().toLongLong(&ok);
    return ok && qty > remains;
}

std::optional<int> readQuantity(const QString& text) {
    double value = 0;
    if (!parseRussianNumber(text, &value) || !std::isfinite(value))
        return std::nullopt;
    // Truncation goes toward zero: 2.7 gives 2 and -2.7 gives -2. A value of 3e9 lies beyond int
    // and gives nothing, as do infinity and NaN.
    const double whole = std::trunc(value);
    if (whole > std::numeric_limits<int>::max() || whole < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(whole);
}

int countDrafts(db::Connection& conn) {
    return conn.scalar(QStringLiteral("select count(ID) as cnt from ZAKAZ where STATUS = 0")).toInt();
}

QString notOnPriceListText(const QString& number) {
    return QStringLiteral("Товар ") + number + QStringLiteral(" отсутствует в прайсе!");
}
