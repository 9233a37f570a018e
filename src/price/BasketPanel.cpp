/*
 * Builds the rows of the price window's basket panel. basketPanelRows copies each basket line that
 * has an item into a row. It then fills in prices with one query over all those ids and derives
 * the two sums from them. basketPanelFields and basketPanelValues must keep the same order,
 * because a row's values are matched to the field names by position.
 */
#include "BasketPanel.h"

#include "catalogue/IdLists.h"
#include "orders/Basket.h"
#include "platform/db/Query.h"
#include "platform/text/Rounding.h"

#include <QHash>

QStringList basketPanelFields() {
    return {QStringLiteral("NUM"),   QStringLiteral("Producer"),  QStringLiteral("QTY"),
            QStringLiteral("ID"),    QStringLiteral("Info"),      QStringLiteral("DESCR"),
            QStringLiteral("Price"), QStringLiteral("RealPrice"), QStringLiteral("SumRozn"),
            QStringLiteral("SumOtp")};
}

QVariantList basketPanelValues(const BasketPanelRow& row) {
    return {row.num,   row.producer, row.qty,       row.id,      row.info,
            row.descr, row.price,    row.realPrice, row.sumRozn, row.sumOtp};
}

std::vector<BasketPanelRow> basketPanelRows(const Basket& basket, db::Connection& conn) {
    std::vector<BasketPanelRow> rows;
    IdSet ids;
    for (const auto& [id, line] : basket) {
        // Lines without an item are dropped, so there can be fewer rows than basket lines.
        if (!line.item)
            continue;
        BasketPanelRow row;
        row.num = line.item->num;
        row.producer = line.item->name;
        row.qty = line.qty;
        row.id = line.item->id;
        row.info = line.item->info;
        row.descr = line.item->descr;
        rows.push_back(std::move(row));
        ids.insert(line.item->id);
    }
    // When no line has an item, no query is run and the rows come back unpriced.
    if (ids.empty())
        return rows;

    struct Prices {
        QVariant price;
        QVariant realPrice;
    };
    // Prices by item id. A row whose id the query does not return keeps all four money fields
    // null.
    QHash<int, Prices> prices;
    // Ids are the basket's own integers.
    db::Query q(conn,
                QStringLiteral("select OI.ID, OI.PRICE, OI.REAL_PRICE from OUR_ITEMS OI where OI.ID in (") +
                    joinIds(ids) + QLatin1Char(')'));
    q.open();
    for (; !q.eof(); q.next())
        prices.insert(q.field(0).asInt(), Prices{q.field(1).value(), q.field(2).value()});

    for (BasketPanelRow& row : rows) {
        const auto it = prices.constFind(row.id);
        if (it == prices.constEnd())
            continue;
        row.price = it->price;
        row.realPrice = it->realPrice;
        // Each sum is set only when its price is not null. For example, qty 3 at price 12.345
        // gives roundMoney(37.035).
        if (!it->price.isNull())
            row.sumRozn = roundMoney(row.qty * it->price.toDouble());
        if (!it->realPrice.isNull())
            row.sumOtp = roundMoney(row.qty * it->realPrice.toDouble());
    }
    return rows;
}
