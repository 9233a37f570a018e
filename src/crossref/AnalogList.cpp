#include "AnalogList.h"

#include "crossref/AnalogClosure.h"
#include "platform/db/Query.h"

QString analogListSql(const IdSet& ids) {
    return QStringLiteral(
               "select id, num, descr,(select id from our_items oi where oi.id = items.id) as idPrice, "
               "prod_name as name2 from items where items.id in(") +
           joinIds(ids) + QStringLiteral(") order by prod_name asc");
}

IdSet readDirectAnalogs(db::Connection& conn, int id) {
    db::Query q(conn);
    return directAnalogs(id, QStringLiteral("exchange"), QStringLiteral("iid_1"), QStringLiteral("iid_2"), q);
}
