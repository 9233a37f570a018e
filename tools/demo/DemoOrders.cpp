/*
 * Fills a fixed customer record and three orders with fixed dates, statuses and line counts. Order
 * lines are drawn from the price rows, so every ordered item has a price. One set of used keys
 * spans all three orders, so no item appears twice in any order or across orders.
 */
#include "DemoOrders.h"

#include <array>
#include <unordered_set>
#include <utility>

namespace demo {

void buildCustomer(Draft& draft) {
    Customer& c = draft.model.customer;
    c.name = "ООО «Демо-Авто»";
    c.postCode = "109052";
    c.city = "Москва";
    c.address = "ул. Складская, д. 7, стр. 2";
    c.phone = "+7 (495) 555-01-42";
    c.email = "zakaz@demo-avto.example";
    c.recipient = "orders@velotrix.example";
    c.pokArt = "D0042";
    c.pokV = "01";
    c.branch = "MSK";
    c.branchDescr = "Москва";
    c.version = "demo-1";
}

// ZAKAZ and TOV: an invoiced order, a sent order and a draft, on items of the price list.
void buildOrders(Draft& draft) {
    Rng r = draft.rng(kOrdersStream);
    const auto& prices = draft.model.prices;
    struct Plan {
        const char* date;
        int status;
        int lines;
    };
    const Plan plans[] = {
        {"2026-11-03T10:24:15", 2, 5},
        {"2026-11-28T16:05:40", 1, 4},
        {"2026-12-10T09:41:02", 0, 3},
    };
    constexpr std::array<const char*, 4> notes = {"Срочно", "Под заказ клиента", "Уточнить наличие",
                                                  "Доставить вместе с остальным"};
    std::unordered_set<int> used;
    for (const Plan& plan : plans) {
        // The orders need 12 distinct price rows (5 + 4 + 3), so with fewer than 16 rows no orders
        // are made; this keeps the redraw loop below able to end.
        if (prices.size() < 16)
            return;
        Order order;
        order.id = int(draft.model.orders.size()) + 1;
        order.date = plan.date;
        order.status = plan.status;
        for (int i = 0; i < plan.lines; ++i) {
            const PriceRow* row = &r.pick(prices);
            // Draw again until the row's key has not been used by any earlier line.
            while (used.count(row->id))
                row = &r.pick(prices);
            used.insert(row->id);
            OrderLine line;
            line.itemId = row->id;
            line.qty = r.between(1, 6);
            // The line takes the row's REAL_PRICE, which already reflects the group discount or a
            // special price.
            line.price = row->realPrice;
            if (r.percent(30))
                line.info = r.pick(notes);
            // Only the invoiced order (status 2) gets confirmed values; its second line confirms
            // one fewer than ordered, e.g. qty 3 gives realQty 2.
            if (plan.status == 2) {
                line.realQty = i == 1 ? line.qty - 1 : line.qty;
                line.realPrice = line.price;
            }
            order.lines.push_back(line);
        }
        // Only the invoiced order carries an invoice number; the sent order and the draft leave it
        // empty.
        if (plan.status == 2)
            order.invoice = "СЧ-004517";
        draft.model.orders.push_back(std::move(order));
    }
}

} // namespace demo
