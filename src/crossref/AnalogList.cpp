#include "AnalogList.h"

QString analogListSql(const IdSet& ids) {
    return QStringLiteral(
               "select id, num, descr,(select id from our_items oi where oi.id = items.id) as idPrice, "
               "prod_name as name2 from items where items.id in(") +
           joinIds(ids) + QStringLiteral(") order by prod_name asc");
}
