/*
 * Clears every SPEC_PRICE, then sets SPEC_PRICE and REAL_PRICE together for the item whose NUM
 * equals the line's first field.
 */
#include "IndividualPricesStep.h"

void IndividualPricesStep::prelude() {
    m_context.conn.execute(QStringLiteral("UPDATE OUR_ITEMS SET SPEC_PRICE=Null"));
    m_update.emplace(m_context.conn,
                     QStringLiteral("UPDATE OUR_ITEMS SET SPEC_PRICE=:SPEC_PRICE, "
                                    "REAL_PRICE=:SPEC_PRICE WHERE ID = (SELECT ID FROM ITEMS WHERE "
                                    "NUM = :NUM)"));
}

void IndividualPricesStep::apply(LineFields& f, int) {
    double price = 0;
    // A non-numeric price counts as one failed statement and touches no row.
    if (!parseFileNumber(f.ansi(2), &price)) {
        ++m_out.failedStatements;
        return;
    }
    if (!m_update->real(":SPEC_PRICE", money(price)).text(":NUM", f(1)).run())
        ++m_out.failedStatements;
}
