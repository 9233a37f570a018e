/*
 * Reads and writes stored orders in ZAKAZ (one row per entry) and TOV (its lines, keyed by
 * ID_ZAKAZA). saveOrder gives each new row the largest ID plus one, in both tables, inside its
 * transaction. It fills prices and descriptions from ITEMS and OUR_ITEMS and then recomputes the
 * stored sum. The other functions list, load, delete and date entries. Statuses are the integers
 * of OrderStatus, and orderStatusText and ordersOfPeriodSql turn them into the same texts.
 */
#include "OrderStore.h"

#include "orders/Basket.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/text/RussianFormat.h"

#include <QDateTime>

namespace {

// max(ID) is null on an empty table, which toInt makes 0, so the first key is 1.
const QString kKeySql = QStringLiteral("select max(ID) as cnt from ZAKAZ");
const QString kInsertOrderSql =
    QStringLiteral("INSERT INTO ZAKAZ(ID, DATA, Status, SUM_VAL) VALUES(:ID, :DATA, :Status, :SUM_VAL)");
// TOV IDs run across all orders, not per order.
const QString kLineKeySql = QStringLiteral("select max(ID) as cnt from TOV");
// By the line's own item: two items sharing a number keep their own producer and description.
const QString kLookupSql = QStringLiteral("select OI.REAL_PRICE, I.DESCR, I.ID from ITEMS I left join "
                                          "OUR_ITEMS OI on(OI.ID=I.ID) WHERE I.ID=:ID");
const QString kInsertLineSql =
    QStringLiteral("INSERT INTO TOV(ID, ID_ZAKAZA, ID_ITEM, NUM, QTY, Price, PRODUCER, DESCR, INFO) "
                   "VALUES(:ID, :ID_ZAKAZA, :ID_ITEM, :NUM, :QTY, :Price, :PRODUCER, :DESCR, :INFO)");
const QString kSumSql =
    QStringLiteral("select sum(PRICE*QTY) as SUM_VAL from TOV where ID_ZAKAZA=:ID_ZAKAZA");
const QString kSetSumSql = QStringLiteral("UPDATE ZAKAZ SET SUM_VAL = :SUM_VAL WHERE ID=:ID");

const QString kId = QStringLiteral("ID");

} // namespace

QString draftSavedText(int key) {
    return QStringLiteral("Черновик №%1 сохранён").arg(key);
}

// Must match both OrderStatus and the IIF chain in ordersOfPeriodSql.
QString orderStatusText(int status) {
    switch (status) {
    case 0:
        return QStringLiteral("Черновик");
    case 1:
        return QStringLiteral("Отправленный заказ");
    case 2:
        return QStringLiteral("Счет");
    case 3:
        return QStringLiteral("В очереди");
    default:
        return {};
    }
}

std::vector<OrderLine> orderLinesOf(const Basket& basket) {
    std::vector<OrderLine> lines;
    lines.reserve(basket.size());
    for (const auto& [id, line] : basket) {
        // Basket lines without an item are skipped, so the result can be shorter than
        // basket.size().
        if (!line.item)
            continue;
        lines.push_back({id, line.item->num, line.item->name, line.qty, line.item->info});
    }
    return lines;
}

int nextOrderKey(db::Connection& conn) {
    return conn.scalar(kKeySql).toInt() + 1;
}

int saveOrder(db::Connection& conn, const std::vector<OrderLine>& lines, OrderStatus status, int key,
              const QDate& date, const std::function<void(int key)>& beforeCommit) {
    db::Transaction transaction(conn);
    // Allocating inside the transaction keeps the read of max(ID) and the insert together.
    if (key == 0)
        key = nextOrderKey(conn);
    conn.execute(kInsertOrderSql, {{kId, key},
                                   {QStringLiteral("DATA"), date.startOfDay()},
                                   {QStringLiteral("Status"), int(status)},
                                   {QStringLiteral("SUM_VAL"), 0.0}});
    // Read once and then incremented locally, so N lines take N consecutive IDs.
    int lineKey = conn.scalar(kLineKeySql).toInt() + 1;
    db::Query lookup(conn, kLookupSql);
    for (const OrderLine& line : lines) {
        lookup.setParam(kId, line.itemId);
        lookup.open();
        // An item missing from ITEMS is still stored, with ID_ITEM 0, price 0 and an empty
        // description, so it adds nothing to the sum.
        const bool found = !lookup.isEmpty();
        conn.execute(
            kInsertLineSql,
            {{kId, lineKey++},
             {QStringLiteral("ID_ZAKAZA"), key},
             {QStringLiteral("ID_ITEM"), found ? lookup.field(QStringLiteral("ID")).asInt() : 0},
             {QStringLiteral("NUM"), line.num},
             {QStringLiteral("QTY"), line.qty},
             {QStringLiteral("Price"), found ? lookup.field(QStringLiteral("REAL_PRICE")).asDouble() : 0.0},
             {QStringLiteral("PRODUCER"), line.producer},
             {QStringLiteral("DESCR"), found ? lookup.field(QStringLiteral("DESCR")).asString() : QString()},
             {QStringLiteral("INFO"), line.info}});
        // Closing lets the same prepared query reopen with the next item id.
        lookup.close();
    }
    // The sum comes from the stored lines, e.g. 1.5×3 + 2.25×2 = 9.0, rounded to 4 decimals. It is
    // written before beforeCommit so the callback sees the complete entry.
    const double sum = conn.scalar(kSumSql, {{QStringLiteral("ID_ZAKAZA"), key}}).toDouble();
    conn.execute(kSetSumSql, {{QStringLiteral("SUM_VAL"), roundDecimal(sum, 4)}, {kId, key}});
    if (beforeCommit)
        beforeCommit(key);
    transaction.commit();
    return key;
}

void deleteOrders(db::Connection& conn, const std::vector<int>& keys) {
    db::Transaction transaction(conn);
    for (int key : keys) {
        // Lines go before the row; an empty key list commits an empty transaction.
        conn.execute(QStringLiteral("delete from TOV where ID_ZAKAZA=:ID"), {{kId, key}});
        conn.execute(QStringLiteral("delete from ZAKAZ where ID=:ID"), {{kId, key}});
    }
    transaction.commit();
}

int loadOrderIntoBasket(db::Connection& conn, int key, Basket& basket) {
    db::Query q(conn, linesOfOrderSql());
    q.setParam(kId, key);
    q.open();
    int count = 0;
    for (; !q.eof(); q.next(), ++count) {
        const Item item(q.field(QStringLiteral("ID_ITEM")).asInt(), q.field(QStringLiteral("NUM")).asString(),
                        q.field(QStringLiteral("PRODUCER")).asString(),
                        q.field(QStringLiteral("DESCR")).asString(),
                        q.field(QStringLiteral("INFO")).asString());
        // QTY is truncated, e.g. 2.7 becomes 2; count includes every row read, duplicates too.
        basket.setQuantity(&item, int(q.field(QStringLiteral("QTY")).asDouble()));
    }
    return count;
}

QString ordersOfPeriodSql() {
    return QStringLiteral(
        "SELECT ID, DATA, SUM_VAL, SUM_CONF, NUM, STATUS, IIF(STATUS= 0, 'Черновик', IIF(STATUS=1, "
        "'Отправленный заказ', IIF(STATUS=2, 'Счет', IIF(STATUS=3, 'В очереди', '')))) as stat from zakaz "
        "where DATA < :AFTER_END AND "
        "DATA >= :START ORDER BY ID DESC");
}

QVariantMap ordersOfPeriodParams(const QDate& first, const QDate& last) {
    // Whole days: an entry stored at any time of the last day is listed.
    return {{QStringLiteral("START"), first}, {QStringLiteral("AFTER_END"), last.addDays(1)}};
}

QString linesOfOrderSql() {
    return QStringLiteral("select ID, NUM, QTY, PRICE, PRODUCER, DESCR, ID_ITEM, INFO, RealQty, RealPrice "
                          "from TOV where ID_ZAKAZA = :ID order by ID");
}

QDate storedDate(const QVariant& value) {
    const QString text = value.toString().trimmed();
    // A full ISO date-time is tried first; otherwise only the first ten characters are read as an
    // ISO date.
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (dt.isValid())
        return dt.date();
    return QDate::fromString(text.left(10), Qt::ISODate);
}

OrderPeriod storedOrderPeriod(db::Connection& conn) {
    // min and max return one row even on an empty table, with nulls that storedDate makes invalid,
    // so the default stays.
    db::Query q(conn, QStringLiteral("select min(DATA) as minD, max(DATA) as maxD from ZAKAZ"));
    q.open();
    OrderPeriod period{QDate(1899, 12, 30), QDate(1899, 12, 30)};
    if (!q.isEmpty()) {
        const QDate first = storedDate(q.field(QStringLiteral("minD")).value());
        const QDate last = storedDate(q.field(QStringLiteral("maxD")).value());
        if (first.isValid() && last.isValid())
            period = {first, last};
    }
    return period;
}

namespace {

std::vector<int> keysOfStatus(db::Connection& conn, OrderStatus status) {
    db::Query q(conn, QStringLiteral("select ID from ZAKAZ where STATUS = :STATUS order by ID"));
    q.setParam(QStringLiteral("STATUS"), int(status));
    q.open();
    std::vector<int> keys;
    for (; !q.eof(); q.next())
        keys.push_back(q.field(0).asInt());
    return keys;
}

} // namespace

std::vector<int> sentOrderKeys(db::Connection& conn) {
    return keysOfStatus(conn, OrderStatus::Sent);
}

std::vector<int> queuedOrderKeys(db::Connection& conn) {
    return keysOfStatus(conn, OrderStatus::Queued);
}

std::vector<OrderLine> storedOrderLines(db::Connection& conn, int key) {
    db::Query q(conn, linesOfOrderSql());
    q.setParam(kId, key);
    q.open();
    std::vector<OrderLine> lines;
    for (; !q.eof(); q.next())
        lines.push_back(
            {q.field(QStringLiteral("ID_ITEM")).asInt(), q.field(QStringLiteral("NUM")).asString(),
             q.field(QStringLiteral("PRODUCER")).asString(), int(q.field(QStringLiteral("QTY")).asDouble()),
             q.field(QStringLiteral("INFO")).asString()});
    return lines;
}

int orderStatus(db::Connection& conn, int key) {
    const QVariant status =
        conn.scalar(QStringLiteral("select STATUS from ZAKAZ where ID=:ID"), {{kId, key}});
    // A missing row and a null STATUS both give -1, which matches no OrderStatus.
    return status.isNull() ? -1 : status.toInt();
}
