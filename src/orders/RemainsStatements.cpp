/*
 * Holds the branch-remains statements and the test of whether a remains text shows stock.
 */
#include "RemainsStatements.h"

#include "platform/db/Connection.h"

QString branchRemainsSql() {
    return QStringLiteral("select r.* from REMS_DEPART r where r.OUR_ITEMS_ID = :id order by r.DEPART_NAME");
}

bool hasBranchRemains(db::Connection& conn) {
    return conn.scalar(QStringLiteral("select count(ID) as cnt from rems_depart")).toInt() != 0;
}

QString branchRemainsExportSql() {
    // The right join keeps warehouse rows whose item is missing, with num and descr null.
    return QStringLiteral(
        " SELECT i.num, d.descr, rd.DEPART_NAME, RD.VAL from  (((OUR_ITEMS oi left join items i on "
        "(i.id = oi.id))  left join descrs d on (d.id = i.did))  right join rems_depart rd on "
        "(rd.our_items_id = oi.id))  order by i.num, rd.depart_name ");
}

bool hasStock(const QString& remainsText) {
    const QString val = remainsText.trimmed();
    // Only the exact text "0" counts as no stock.
    return !val.isEmpty() && val != QLatin1String("0");
}
