#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

class Basket;

namespace db {
class Connection;
}

// Stored drafts, sent orders and invoices: tables ZAKAZ (one row per entry) and TOV (its lines).

// Queued: stored and waiting in the outbox (or on its way); its file is not known to be on the server.
enum class OrderStatus { Draft = 0, Sent = 1, Invoice = 2, Queued = 3 };

// "Черновик", "Отправленный заказ", "Счет", "В очереди"; empty for any other value.
QString orderStatusText(int status);
// The confirmation of a draft saved under key.
QString draftSavedText(int key);

// One line of an order as the basket gives it.
struct OrderLine {
    int itemId = 0;
    QString num;
    QString producer;
    int qty = 0;
    QString info;
};

// The basket's lines in its order (ascending item id).
std::vector<OrderLine> orderLinesOf(const Basket& basket);

// The key the next stored entry gets: the largest ID of ZAKAZ plus one, 1 for an empty table.
int nextOrderKey(db::Connection& conn);

// Stores the lines as one entry of the given status dated today, in one transaction: the ZAKAZ row, its
// TOV lines (each line's price and description read from the catalogue by its item id) and its sum.
// key 0 takes the next key inside the transaction (which holds the write lock from its start, so two
// processes never get one key); a given key that is already used fails. beforeCommit runs inside the
// transaction with the key; what it throws rolls everything back. Returns the key. Throws db::Error;
// nothing is stored then.
int saveOrder(db::Connection& conn, const std::vector<OrderLine>& lines, OrderStatus status, int key = 0,
              const QDate& date = QDate::currentDate(),
              const std::function<void(int key)>& beforeCommit = {});

// The stored lines of an entry, in key order (item id, number, producer, quantity, info).
std::vector<OrderLine> storedOrderLines(db::Connection& conn, int key);

// The status of an entry; -1 when there is none.
int orderStatus(db::Connection& conn, int key);

// Deletes the entries and their lines in one transaction. Throws db::Error.
void deleteOrders(db::Connection& conn, const std::vector<int>& keys);

// Puts every line of the entry into the basket (quantity set, as the quantity dialog sets it); a second
// line of the same item replaces the first's quantity. Returns the number of lines read. Throws db::Error.
int loadOrderIntoBasket(db::Connection& conn, int key, Basket& basket);

// The entries dated from the first to the last day of the period, both whole days, newest key first;
// columns ID, DATA, SUM_VAL, SUM_CONF, NUM, STATUS and stat (the status text).
QString ordersOfPeriodSql();
QVariantMap ordersOfPeriodParams(const QDate& first, const QDate& last);

// The lines of one entry (:ID), in key order.
QString linesOfOrderSql();

// The first and the last day on which an entry is dated; 30.12.1899 for both when there is none.
struct OrderPeriod {
    QDate first;
    QDate last;
};
OrderPeriod storedOrderPeriod(db::Connection& conn);

// The day of a stored DATA value ("2026-11-28T16:05:40" or "2026-11-28"); invalid for other text.
QDate storedDate(const QVariant& value);

// Keys of the sent orders (status 1), ascending.
std::vector<int> sentOrderKeys(db::Connection& conn);
// Keys of the orders in the outbox (status 3), ascending.
std::vector<int> queuedOrderKeys(db::Connection& conn);
