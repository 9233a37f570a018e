/*
 * Reads and writes the price history kept in PRICE_UPDATES and PRICE_CHANGES. The readers share
 * one joined column list and one row decoder. The Recorder's begin(), record() and finish() must
 * be called in that order within one prices step. finish() turns the prices in PRICE_BEFORE into
 * changes with no new price, then prunes changes that net to nothing and drops an update left with
 * none.
 */
#include "PriceHistory.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <cmath>

namespace {

// APPLIED is stored as local time in this fixed text form. The same form is used to parse it back
// and to compare it as text in readPriceChangesSince.
const QString kAppliedFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

const QString kChangeColumns = QStringLiteral(
    "SELECT C.UPD_ID, U.APPLIED, C.ITEM_ID, I.NUM, I.PROD_NAME, I.DESCR, C.OLD_PRICE, C.NEW_PRICE "
    "FROM PRICE_CHANGES C JOIN PRICE_UPDATES U ON U.ID = C.UPD_ID LEFT JOIN ITEMS I ON I.ID = C.ITEM_ID ");

// A NULL column becomes an empty optional rather than 0, so a lost price stays distinguishable
// from a price of zero.
std::optional<double> optionalPrice(const db::Field& field) {
    if (field.isNull())
        return std::nullopt;
    return field.asDouble();
}

std::vector<PriceChange> readChanges(db::Query& q) {
    q.open();
    std::vector<PriceChange> changes;
    changes.reserve(size_t(q.recordCount()));
    for (; !q.eof(); q.next()) {
        PriceChange& c = changes.emplace_back();
        c.updateId = q.field(0).asLongLong();
        c.applied = QDateTime::fromString(q.field(1).asString(), kAppliedFormat);
        c.itemId = q.field(2).asLongLong();
        c.num = q.field(3).asString();
        c.prodName = q.field(4).asString();
        c.descr = q.field(5).asString();
        c.oldPrice = optionalPrice(q.field(6));
        c.newPrice = optionalPrice(q.field(7));
    }
    return changes;
}

} // namespace

std::optional<double> PriceChange::percent() const {
    // The 1e-9 guard avoids dividing by zero. For example, old 200 and new 250 give (250 - 200) /
    // 200 * 100 = 25.
    if (!oldPrice || !newPrice || std::abs(*oldPrice) < 1e-9)
        return std::nullopt;
    return (*newPrice - *oldPrice) / *oldPrice * 100.0;
}

QString priceUpdateDateText(const QDateTime& applied) {
    return applied.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}

std::vector<PriceUpdate> readPriceUpdates(db::Connection& conn, int limit) {
    db::Query q(conn,
                QStringLiteral("SELECT U.ID, U.APPLIED, (SELECT count(*) FROM PRICE_CHANGES C WHERE "
                               "C.UPD_ID = U.ID) FROM PRICE_UPDATES U ORDER BY U.ID DESC LIMIT :LIMIT"));
    // SQLite treats a negative LIMIT as no limit, so a limit of 0 or less returns every update.
    q.setParam(QStringLiteral("LIMIT"), limit > 0 ? limit : -1);
    q.open();
    std::vector<PriceUpdate> updates;
    for (; !q.eof(); q.next())
        updates.push_back({q.field(0).asLongLong(),
                           QDateTime::fromString(q.field(1).asString(), kAppliedFormat), q.field(2).asInt()});
    return updates;
}

qint64 lastPriceUpdateId(db::Connection& conn) {
    return conn.scalar(QStringLiteral("SELECT max(ID) FROM PRICE_UPDATES")).toLongLong();
}

std::vector<PriceChange> readPriceChangesOf(db::Connection& conn, qint64 updateId) {
    db::Query q(conn, kChangeColumns +
                          QStringLiteral("WHERE C.UPD_ID = :UPD ORDER BY I.PROD_NAME, I.NUM, C.ITEM_ID"));
    q.setParam(QStringLiteral("UPD"), updateId);
    return readChanges(q);
}

std::vector<PriceChange> readPriceChangesSince(db::Connection& conn, const QDate& since) {
    db::Query q(conn, kChangeColumns + QStringLiteral("WHERE U.APPLIED >= :SINCE "
                                                      "ORDER BY C.UPD_ID, I.PROD_NAME, I.NUM, C.ITEM_ID"));
    // An ISO date such as 2000-01-31 sorts as text before every APPLIED value of that day, so >=
    // keeps the whole day.
    q.setParam(QStringLiteral("SINCE"), since.toString(Qt::ISODate));
    return readChanges(q);
}

std::vector<PriceChange> readItemPriceHistory(db::Connection& conn, qint64 itemId) {
    db::Query q(conn, kChangeColumns + QStringLiteral("WHERE C.ITEM_ID = :ITEM ORDER BY C.UPD_ID DESC"));
    q.setParam(QStringLiteral("ITEM"), itemId);
    return readChanges(q);
}

namespace price_history {

void keepPricesBeforeReload(db::Connection& conn) {
    // INSERT OR IGNORE keeps a price already stored for the ID, so a second reload before the
    // prices step does not overwrite the first one.
    conn.execute(QStringLiteral("INSERT OR IGNORE INTO PRICE_BEFORE(ID, PRICE) SELECT ID, PRICE FROM "
                                "OUR_ITEMS WHERE PRICE IS NOT NULL"));
}

Recorder::Recorder(db::Connection& conn) : m_conn(conn) {}

void Recorder::begin() {
    // The next ID is one past the highest, or 1 when the table is empty.
    m_updateId =
        m_conn.scalar(QStringLiteral("SELECT coalesce(max(ID), 0) + 1 FROM PRICE_UPDATES")).toLongLong();
    m_conn.execute(QStringLiteral("INSERT INTO PRICE_UPDATES(ID, APPLIED) VALUES(:ID, :APPLIED)"),
                   {{QStringLiteral("ID"), m_updateId},
                    {QStringLiteral("APPLIED"), QDateTime::currentDateTime().toString(kAppliedFormat)}});
    // A number twice in the file: the first old price stays, the last new one wins.
    m_insert.emplace(m_conn,
                     QStringLiteral("INSERT INTO PRICE_CHANGES(UPD_ID, ITEM_ID, OLD_PRICE, NEW_PRICE) "
                                    "VALUES(:UPD, :ITEM, :OLD, :NEW) ON CONFLICT(UPD_ID, ITEM_ID) DO "
                                    "UPDATE SET NEW_PRICE = excluded.NEW_PRICE"));
}

bool Recorder::record(qint64 itemId, double oldPrice, double newPrice) {
    return m_insert->integer(":UPD", m_updateId)
        .integer(":ITEM", itemId)
        .real(":OLD", oldPrice)
        .real(":NEW", newPrice)
        .run();
}

void Recorder::finish() {
    // The prepared insert is released before the batch statements below run.
    m_insert.reset();
    if (m_updateId == 0)
        return; // begin() failed: nothing was recorded, and the kept prices wait for the next step
    const QVariantMap upd{{QStringLiteral("UPD"), m_updateId}};
    // An item that had a kept price and now has no price becomes a change whose NEW_PRICE is NULL.
    m_conn.execute(
        QStringLiteral("INSERT OR IGNORE INTO PRICE_CHANGES(UPD_ID, ITEM_ID, OLD_PRICE, NEW_PRICE) SELECT "
                       ":UPD, B.ID, B.PRICE, NULL FROM PRICE_BEFORE B WHERE NOT EXISTS (SELECT 1 "
                       "FROM OUR_ITEMS O WHERE O.ID = B.ID AND O.PRICE IS NOT NULL)"),
        upd);
    // The kept prices are used up here, so the next reload starts from an empty PRICE_BEFORE.
    m_conn.execute(QStringLiteral("DELETE FROM PRICE_BEFORE"));
    // A later line of the same number may have set the price back: the change ends at the price the item has.
    m_conn.execute(
        QStringLiteral("UPDATE PRICE_CHANGES SET NEW_PRICE = (SELECT O.PRICE FROM OUR_ITEMS O WHERE "
                       "O.ID = ITEM_ID) WHERE UPD_ID = :UPD AND NEW_PRICE IS NOT NULL"),
        upd);
    // A NULL NEW_PRICE makes abs() NULL and the comparison not true, so lost-price changes are
    // never deleted here. A change from 10.0 to 10.00001 is deleted.
    m_conn.execute(QStringLiteral("DELETE FROM PRICE_CHANGES WHERE UPD_ID = :UPD AND abs(NEW_PRICE - "
                                  "OLD_PRICE) < 0.00005"),
                   upd);
    // The update row goes only when no change refers to it, so readPriceUpdates lists only updates
    // with changes.
    m_conn.execute(QStringLiteral("DELETE FROM PRICE_UPDATES WHERE ID = :UPD AND NOT EXISTS (SELECT 1 FROM "
                                  "PRICE_CHANGES WHERE UPD_ID = :UPD)"),
                   upd);
}

} // namespace price_history
