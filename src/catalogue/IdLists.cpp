/*
 * Builds select statements as plain text, including an in-list that joinIds writes from an id set.
 */
#include "IdLists.h"

QString selectStatement(const QString& columns, const QString& table, const QString& condition) {
    return QStringLiteral("select ") + columns + QStringLiteral(" from ") + table +
           QStringLiteral(" where ") + condition;
}

QString selectInStatement(const QString& columns, const QString& table, const QString& leftSide,
                          const IdSet& ids) {
    return QStringLiteral("select ") + columns + QStringLiteral(" from ") + table +
           QStringLiteral(" where ") + leftSide + QStringLiteral(" in (") + joinIds(ids) +
           QStringLiteral(")");
}

QString joinIds(const IdSet& ids) {
    QString out;
    for (auto it = ids.begin(); it != ids.end(); ++it) {
        // The separator goes before every id except the first, so {3, 12} gives "3, 12".
        if (it != ids.begin())
            out += QStringLiteral(", ");
        out += QString::number(*it);
    }
    return out;
}
