/*
 * Reads two figures the price window shows beside its rows: the longest discount group name and
 * the newest applied update file's date.
 */
#include "PriceListStatus.h"

#include "platform/db/Query.h"
#include "update/UpdateFiles.h"

QString longestDiscountGroupName(db::Connection& conn) {
    db::Query q(conn, QStringLiteral("SELECT DESCR FROM GR_DISCOUNTS ORDER BY length(DESCR) DESC LIMIT 1"));
    q.open();
    return q.eof() ? QString() : q.field(0).asString();
}

QDateTime lastUpdateTime(db::Connection& conn) {
    QDateTime newest;
    db::Query q(conn, QStringLiteral("SELECT FDATE FROM UPDFILES"));
    for (q.open(); !q.eof(); q.next()) {
        const QDateTime stamp = fromDosDateTime(qint32(q.field(0).asLongLong()));
        // Stamps that do not convert to a valid date are skipped.
        if (stamp.isValid() && (!newest.isValid() || stamp > newest))
            newest = stamp;
    }
    return newest;
}
