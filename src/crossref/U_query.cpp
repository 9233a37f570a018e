/*
 * Builds SQL text by plain splicing: a select with a free condition, or one whose condition is an
 * in-list of ids. Nothing is quoted, so only fixed names and numbers belong in it.
 */
#include "U_query.h"

QString MakeSelect(const QString& columns, const QString& table, const QString& condition) {
    return QStringLiteral("select ") + columns + QStringLiteral(" from ") + table +
           QStringLiteral(" where ") + condition;
}

QString MakeSelectIn(const QString& columns, const QString& table, const QString& leftSide,
                     const IdSet& ids) {
    return QStringLiteral("select ") + columns + QStringLiteral(" from ") + table +
           QStringLiteral(" where ") + leftSide + QStringLiteral(" in (") + JoinIds(ids) +
           QStringLiteral(")");
}

QString JoinIds(const IdSet& ids) {
    QString out;
    // The multiset gives ascending order, and an id stored twice would be written twice.
    for (auto it = ids.begin(); it != ids.end(); ++it) {
        if (it != ids.begin())
            out += QStringLiteral(", ");
        out += QString::number(*it);
    }
    return out;
}
