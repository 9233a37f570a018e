#include "PricesStep.h"

#include <cmath>

void PricesStep::load() {
    // One scan of ITEMS gives both lookups of a line: the discount of the number's price-list row
    // (the rows of "SELECT I.NUM, GR.DISC_VAL FROM GR_DISCOUNTS as GR, ITEMS as I, OUR_ITEMS as OI
    // WHERE OI.ID = I.ID and OI.GR_ID = GR.ID") and the item that "WHERE ID = (SELECT ID FROM ITEMS
    // WHERE NUM = ...)" updates. In key order, ITEMS and the price list are read front to back. The old
    // price of a listed item is its own, or the one kept when a goods reload emptied it.
    m_items.load(m_context.conn,
                 QStringLiteral("SELECT I.ID, I.NUM, GR.DISC_VAL, CASE WHEN OI.ID IS NULL THEN NULL ELSE "
                                "coalesce(OI.PRICE, PB.PRICE) END AS OLD_PRICE FROM ITEMS as I LEFT JOIN "
                                "OUR_ITEMS as OI ON OI.ID = I.ID LEFT JOIN GR_DISCOUNTS as GR ON "
                                "GR.ID = OI.GR_ID LEFT JOIN PRICE_BEFORE as PB ON PB.ID = I.ID ORDER BY I.ID"));
}

PricesStep::Prepared PricesStep::prepare(LineFields& f, int) {
    // findItemDiscount and the item of the number in one lookup.
    const ItemSnapshot::Row* item = m_items.findLoaded(f(1), m_preparedKey);
    const double d = item && item->hasDiscount ? item->discount : 0.0;
    double p = 0;
    if (!parseFileNumber(f.ansi(2), &p))
        throw StepError(notANumber(f.text(2)));
    const double r = roundRetailPrice((1 - d) * p);
    Prepared line{item ? item->id : 0, money(p), money(r), std::nullopt};
    if (item && item->hasOldPrice && std::abs(item->oldPrice - line.price) >= 0.00005)
        line.oldPrice = item->oldPrice;
    return line;
}

void PricesStep::prelude() {
    m_history.begin();
    m_update.emplace(
        m_context.conn,
        QStringLiteral("UPDATE OUR_ITEMS SET PRICE=:PRICE, REAL_PRICE=:REAL_PRICE WHERE ID = :ID"));
}

void PricesStep::apply(const Prepared& line, const LineSource&) {
    if (line.id == 0)
        return; // an unknown number changes no row
    if (!m_update->real(":PRICE", line.price)
             .real(":REAL_PRICE", line.realPrice)
             .integer(":ID", line.id)
             .run())
        ++m_out.failedStatements;
    else if (line.oldPrice && !m_history.record(line.id, *line.oldPrice, line.price))
        ++m_out.failedStatements;
}
