#include "SearchStatements.h"

#include "catalogue/IdLists.h"

QString numberSearchSql(bool exact) {
    if (exact)
        return QStringLiteral(
            "select i.id, i.num, i.prod_name as name, oi.id as idPrice, i.descr from (items i left "
            "join our_items oi on(oi.id = i.id)) where i.num = :NUM order by num asc");
    return QStringLiteral(
        "select i.id, i.num, i.prod_name as name, oi.id as idPrice, i.descr  from (items i left "
        "join our_items oi on(oi.id = i.id)) where i.num like :NUM order by num asc");
}

QVariantMap numberSearchParams(const QString& text, bool exact) {
    return {{QStringLiteral("NUM"), exact ? text : QLatin1Char('%') + text + QLatin1Char('%')}};
}

QString analogListSql(const IdSet& ids) {
    return QStringLiteral(
               "select id, num, descr,(select id from our_items oi where oi.id = items.id) as idPrice, "
               "prod_name as name2 from items where items.id in(") +
           joinIds(ids) + QStringLiteral(") order by prod_name asc");
}
