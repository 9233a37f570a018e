/*
 * Reads an item's analogs from the exchange table, which pairs item ids in iid_1 and iid_2, and
 * builds the query that lists a set of them. Each reader opens one query on the connection and
 * lends it to the closure helpers.
 */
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

AnalogSets readAnalogSets(db::Connection& conn, int id) {
    db::Query q(conn);
    const QString table = QStringLiteral("exchange");
    const QString col1 = QStringLiteral("iid_1");
    const QString col2 = QStringLiteral("iid_2");
    AnalogSets sets;
    sets.closure = analogClosure(id, table, col1, col2, q);
    sets.direct = directAnalogs(id, table, col1, col2, q);
    // The closure holds ring 1 and ring 2, and direct is ring 1, so what remains are the items
    // reached only through ring 2.
    sets.conditional = subtractIds(sets.closure, sets.direct);
    return sets;
}
