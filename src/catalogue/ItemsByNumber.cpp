/*
 * Returns the number lookup query and its :NUM binding. The left join leaves idPrice null for
 * items with no price.
 */
#include "ItemsByNumber.h"

QString itemsWithNumberSql() {
    return QStringLiteral(
        "select i.id, i.num, i.prod_name as name, oi.id as idPrice, i.descr from (items i left "
        "join our_items oi on(oi.id = i.id)) where i.num = :NUM order by num asc");
}

QVariantMap itemsWithNumberParams(const QString& number) {
    return {{QStringLiteral("NUM"), number}};
}
