#include "DemoPriceList.h"

#include "DemoData.h"
#include "DemoText.h"
#include "platform/text/Rounding.h"
#include "update/UpdateFiles.h"

#include <algorithm>
#include <string>

namespace demo {

namespace {

// REAL_PRICE as the distributor's prices file gives it: the retail price less the group's discount
// (DISC_VAL, a fraction), raised by roundRetailPrice.
qint64 discounted(qint64 price, int percent) {
    const double fraction = roundMoney(percent / 100.0);
    return qRound64(roundRetailPrice((1 - fraction) * (double(price) / 100.0)) * 100.0);
}

// The index into Model::stockTexts: 0 to 20 as they are, then "21-50" and ">50".
quint8 stockLevel(int qty) {
    return quint8(qty <= 20 ? qty : (qty <= 50 ? 21 : 22));
}

} // namespace

void buildGroups(Draft& draft) {
    for (std::string_view line : splitLines(data::groupTable())) {
        const auto f = splitFields(line);
        draft.model.groups.push_back({int(draft.model.groups.size()) + 1, std::string(f[0]), toInt(f[1])});
    }
}

// OUR_ITEMS with PRICE, GR_ID and REAL_PRICE for about 85 % of the items.
void buildPrices(Draft& draft) {
    Rng r = draft.rng(kPricesStream);
    const int basic = 1;
    const int sale = int(draft.model.groups.size());
    std::vector<const Leaf*> leafOf(draft.model.categories.size() + 1, nullptr);
    for (const Leaf& leaf : draft.leaves)
        leafOf[size_t(leaf.cid)] = &leaf;
    draft.model.prices.reserve(size_t(draft.itemCount) * 9 / 10);
    for (size_t i = 0; i < draft.model.items.size(); ++i) {
        if (!r.percent(85))
            continue;
        const Item& item = draft.model.items[i];
        const Leaf& leaf = *leafOf[size_t(item.cid)];
        const qint64 span = qint64(leaf.highest - leaf.lowest) * 100;
        const qint64 u = qint64(r.below(1 << 16)) * qint64(r.below(1 << 16));
        qint64 price = qint64(leaf.lowest) * 100 + ((span * u) >> 32);
        price = price * draft.styles[size_t(item.pid - 1)].priceFactor / 100;
        if (r.percent(60))
            price -= price % 100;
        price = std::clamp<qint64>(price, 5000, 15000000);
        int group = draft.topGroup[size_t(leaf.top)];
        const quint32 g = r.below(100);
        if (g < 3)
            group = sale;
        else if (g < 10)
            group = basic;
        PriceRow row;
        row.id = int(i) + 1;
        row.groupId = group;
        row.price = price;
        row.realPrice = discounted(price, draft.model.groups[size_t(group - 1)].percent);
        draft.model.prices.push_back(row);
    }
}

// SPEC_PRICES and OUR_ITEMS.SPEC_PRICE for about 1 % of the price rows; REAL_PRICE follows.
void buildSpecialPrices(Draft& draft) {
    Rng r = draft.rng(kSpecialPricesStream);
    for (PriceRow& row : draft.model.prices) {
        if (!r.perMille(10))
            continue;
        row.specPrice = std::max<qint64>(1, (row.price * r.between(70, 92) + 50) / 100);
        row.realPrice = row.specPrice;
        draft.model.specialPrices.push_back({row.id, row.specPrice});
    }
}

// OUR_ITEMS.BONUS for about 0.5 % of the price rows.
void buildPromotions(Draft& draft) {
    Rng r = draft.rng(kPromotionsStream);
    for (std::string_view line : splitLines(data::promotionList()))
        draft.model.promotions.emplace_back(line);
    for (PriceRow& row : draft.model.prices) {
        if (r.perMille(5))
            row.bonus = qint16(r.below(quint32(draft.model.promotions.size())));
    }
}

// OUR_ITEMS.OST and OST_DEP and REMS_DEPART as the customer's remains file writes them. The customer's
// branch file is an ordinary one ("MSK.prm"), which gives every price row three rows in this order:
// "Ожидается" (ORD 11), "Прочие филиалы" (10) and "Киев" (1).
void buildRemains(Draft& draft) {
    Rng r = draft.rng(kRemainsStream);
    auto& texts = draft.model.stockTexts;
    for (int q = 0; q <= 20; ++q)
        texts.push_back(std::to_string(q));
    texts.push_back("21-50");
    texts.push_back(">50");
    draft.model.departs = {"Ожидается", "Прочие филиалы", "Киев"};

    draft.model.remains.reserve(draft.model.prices.size() * 3);
    for (PriceRow& row : draft.model.prices) {
        const quint32 x = r.below(100);
        int network = 0;
        if (x >= 12 && x < 62)
            network = 1 + int(std::min(r.below(20), r.below(20)));
        else if (x >= 62 && x < 82)
            network = r.between(21, 50);
        else if (x >= 82)
            network = r.between(51, 400);
        int own = 0;
        if (network > 0 && !r.percent(30))
            own = 1 + int(r.below(quint32(std::max(1, network / 2))));
        row.ost = stockLevel(network);
        row.ostDep = stockLevel(own);

        const quint8 expected = quint8(r.below(21));
        const quint8 others = stockLevel(int(r.below(quint32(network + 1))));
        const quint8 kiev = stockLevel(int(r.below(quint32(network / 2 + 1))));
        draft.model.remains.push_back({row.id, 0, expected, 11});
        draft.model.remains.push_back({row.id, 1, others, 10});
        draft.model.remains.push_back({row.id, 2, kiev, 1});
    }
}

} // namespace demo
