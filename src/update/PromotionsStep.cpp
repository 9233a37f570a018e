#include "PromotionsStep.h"

// Clears every BONUS first, so items missing from the file end with no bonus.
void PromotionsStep::prelude() {
    m_context.conn.execute(QStringLiteral("UPDATE OUR_ITEMS SET BONUS=Null"));
    m_update.emplace(m_context.conn,
                     QStringLiteral("UPDATE OUR_ITEMS SET BONUS=:BONUS WHERE ID = (SELECT ID FROM "
                                    "ITEMS WHERE NUM = :NUM)"));
}

// The number is looked up inside the statement, so an unknown number updates no row.
void PromotionsStep::apply(LineFields& f, int) {
    if (!m_update->text(":BONUS", f(2)).text(":NUM", f(1)).run())
        ++m_out.failedStatements;
}
