#pragma once

#include "platform/db/BoundStatement.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace db {
class Connection;
}

// The price changes the apply pass records (tables PRICE_UPDATES, PRICE_CHANGES, PRICE_BEFORE). Only the
// retail price (OUR_ITEMS.PRICE) of the prices file is followed. A change is an item whose price before the
// update differs from its price after it; an item that had no price before (new on the list) is no change;
// an item that had one and has none after (it left the price list or the prices file) is a change with no
// new price, so its last price stays in the history. An update that changed nothing leaves no row.

// One update that changed prices.
struct PriceUpdate {
    qint64 id = 0;
    QDateTime applied;
    int changes = 0;
};

struct PriceChange {
    qint64 updateId = 0;
    QDateTime applied;
    qint64 itemId = 0;
    QString num;
    QString prodName;
    QString descr;
    std::optional<double> oldPrice; // always set by the apply pass
    std::optional<double> newPrice; // none: the item lost its price
    // The change in percent of the old price; none when either price is missing or the old one is 0.
    std::optional<double> percent() const;
};

// An update's date as the windows show it: "dd.MM.yyyy hh:mm".
QString priceUpdateDateText(const QDateTime& applied);

// The updates with changes, newest first, at most limit of them (0: all). Throws db::Error.
std::vector<PriceUpdate> readPriceUpdates(db::Connection& conn, int limit = 0);
// The newest update with changes; 0 when there is none. Throws db::Error.
qint64 lastPriceUpdateId(db::Connection& conn);
// The changes of one update, by producer and number. Throws db::Error.
std::vector<PriceChange> readPriceChangesOf(db::Connection& conn, qint64 updateId);
// The changes of the updates applied on or after the day, oldest update first, within it by producer and
// number. Throws db::Error.
std::vector<PriceChange> readPriceChangesSince(db::Connection& conn, const QDate& since);
// One item's changes, newest first. Throws db::Error.
std::vector<PriceChange> readItemPriceHistory(db::Connection& conn, qint64 itemId);

// The writes of the apply pass, each inside the transaction of its step.
namespace price_history {

// Before the goods step empties the price list: keeps each listed price that no earlier reload kept
// already, for the prices step that follows (in this pass or a later one). Throws db::Error.
void keepPricesBeforeReload(db::Connection& conn);

// The history writes of one prices step.
class Recorder {
public:
    explicit Recorder(db::Connection& conn);
    // Starts the update's row, applied now. Throws db::Error.
    void begin();
    // An item's price went from oldPrice to newPrice. Returns false when the statement failed.
    bool record(qint64 itemId, double oldPrice, double newPrice);
    // After the step's lines: the kept prices of items that now have none become changes without a new
    // price, the kept prices are dropped, changes that came back to the old price go, and an update
    // without changes leaves no row. Throws db::Error.
    void finish();
    qint64 updateId() const { return m_updateId; }

private:
    db::Connection& m_conn;
    qint64 m_updateId = 0;
    std::optional<db::BoundStatement> m_insert;
};

} // namespace price_history
