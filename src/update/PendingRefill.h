#pragma once

#include "ApplyUpdates.h"

#include <QSet>
#include <QString>

// The goods step empties the price list that the prices, promotions, special-price and remains files fill.
// Which of them still has to refill it is kept in UPDPENDING, written in the goods step's transaction and
// cleared in each refill step's own, so a pass stopped in between leaves the rest to the next pass.
class PendingRefill {
public:
    PendingRefill(db::Connection& conn, const UpdateSettings& settings)
        : m_conn(conn), m_settings(settings) {}

    // The files that an earlier pass left pending. Throws db::Error.
    void read();
    // Whether an earlier pass left the file pending.
    bool leftPending(const QString& fileName) const { return m_pending.contains(fileName); }
    // Marks every refill file of the settings pending, in the goods step's transaction. Throws db::Error.
    void markAll();
    // This pass's goods reload was committed: every refill file is pending.
    void setGoodsReloaded(bool reloaded) { m_goodsReloaded = reloaded; }
    // The file was applied, in its step's transaction. Throws db::Error.
    void done(const QString& fileName);

private:
    db::Connection& m_conn;
    const UpdateSettings& m_settings;
    QSet<QString> m_pending;
    bool m_goodsReloaded = false;
};
