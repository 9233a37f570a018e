/*
 * Replaces the distributor's part of ITREE from the category file. The prelude removes the old
 * distributor rows and prepares the insert; apply adds one row per valid line; finish re-attaches
 * user categories whose parent vanished. Rows from kFirstUserCategoryId upward are never deleted
 * or inserted here.
 */
#include "CategoryTreeStep.h"

#include "catalogue/CategoryTree.h"

void CategoryTreeStep::prelude() {
    // The user's categories are not the distributor's to replace.
    m_context.conn.execute(QStringLiteral("delete from ITREE where ID < :FIRST"),
                           {{QStringLiteral("FIRST"), kFirstUserCategoryId}});
    m_insert.emplace(m_context.conn, QStringLiteral("INSERT INTO ITREE(ID, PARENT_ID, ORD, NAME) VALUES(:ID, "
                                                    ":PARENT_ID, :ORD, :NAME)"));
}

// A line is rejected as one failed statement when any of fields 1–3 is not an integer, or when its
// ID falls in the user range, so the file cannot overwrite user categories.
void CategoryTreeStep::apply(LineFields& f, int) {
    qint64 id = 0, parent = 0, ord = 0;
    if (!parseFileInteger(f.ansi(1), &id) || !parseFileInteger(f.ansi(2), &parent) ||
        !parseFileInteger(f.ansi(3), &ord) || isUserCategory(id)) {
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

void CategoryTreeStep::finish() {
    // A user's category whose parent the new tree no longer has goes under the root.
    m_context.conn.execute(QStringLiteral("update ITREE set PARENT_ID = 1 where ID >= :FIRST and PARENT_ID "
                                          "not in (select ID from ITREE)"),
                           {{QStringLiteral("FIRST"), kFirstUserCategoryId}});
}
