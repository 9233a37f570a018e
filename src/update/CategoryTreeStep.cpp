#include "CategoryTreeStep.h"

void CategoryTreeStep::prelude() {
    m_context.conn.execute(QStringLiteral("delete from ITREE"));
    m_insert.emplace(m_context.conn, QStringLiteral("INSERT INTO ITREE(ID, PARENT_ID, ORD, NAME) VALUES(:ID, "
                                                    ":PARENT_ID, :ORD, :NAME)"));
}

void CategoryTreeStep::apply(LineFields& f, int) {
    qint64 id = 0, parent = 0, ord = 0;
    if (!parseFileInteger(f.ansi(1), &id) || !parseFileInteger(f.ansi(2), &parent) ||
        !parseFileInteger(f.ansi(3), &ord)) {
        ++m_out.failedStatements;
        return;
    }
    if (!m_insert->integer(":ID", id)
             .integer(":PARENT_ID", parent)
             .integer(":ORD", ord)
             .text(":NAME", f(4))
             .run())
        ++m_out.failedStatements;
}
