/*
 * Rebuilds GR_DISCOUNTS from the discount file and reprices OUR_ITEMS as it goes. For each line,
 * the step inserts the group, recomputes REAL_PRICE for that group's items, then reapplies special
 * prices.
 */
#include "DiscountGroupsStep.h"

void DiscountGroupsStep::prelude() {
    db::Connection& conn = m_context.conn;
    conn.execute(QStringLiteral("delete from GR_DISCOUNTS"));
    m_insert.emplace(conn, QStringLiteral("INSERT INTO GR_DISCOUNTS(ID, DESCR, DISC_VAL) VALUES(:ID, "
                                          ":DESCR, :DISC_VAL)"));
    m_reprice.emplace(conn, QStringLiteral("UPDATE OUR_ITEMS SET REAL_PRICE=round(PRICE*(1-:DISC_VAL), 4) "
                                           "WHERE GR_ID in (SELECT ID FROM GR_DISCOUNTS WHERE ID = :ID)"));
    m_special.emplace(conn, QStringLiteral("UPDATE OUR_ITEMS SET REAL_PRICE=SPEC_PRICE WHERE SPEC_PRICE>0"));
}

void DiscountGroupsStep::apply(LineFields& f, int index) {
    // Group IDs follow file order, not a field: the first line (index 0) becomes ID 1.
    const qint64 k = index + 1;
    double percent = 0;
    // Field 2 is a percent, so "15" becomes 0.15, and a price of 200 becomes 170.
    if (parseFileNumber(f.ansi(2), &percent)) {
        // DISC_VAL holds the discount as a fraction: 0.15 for 15 %.
        const double fraction = money(percent / 100);
        if (!m_insert->integer(":ID", k).text(":DESCR", f(1)).real(":DISC_VAL", fraction).run())
            ++m_out.failedStatements;
        if (!m_reprice->real(":DISC_VAL", fraction).integer(":ID", k).run())
            ++m_out.failedStatements;
    } else {
        m_out.failedStatements += 2; // a statement with a value that is no number cannot run
    }
    // Runs after every line because the repricing above overwrites REAL_PRICE even for items that
    // have a special price; this restores SPEC_PRICE wherever it is above zero.
    if (!m_special->run())
        ++m_out.failedStatements;
}
