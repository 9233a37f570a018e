/*
 * Keeps, per item, the old and new price from the newest price update, so the price list can mark
 * changed rows. reload picks the update and empties the cache. find reads each item once and keeps
 * the answer, found or not, until the next reload. toolTip formats a mark with that update's date.
 */
#include "PriceChangeMarks.h"

#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/text/RussianFormat.h"
#include "update/PriceHistory.h"

#include <QtDebug>

// Fields are reset before the read, so after a failed read the update id stays 0 and find returns
// null for every item.
void PriceChangeMarks::reload() {
    m_read.clear();
    m_updateId = 0;
    m_applied = {};
    try {
        const std::vector<PriceUpdate> updates = readPriceUpdates(m_conn, 1);
        if (!updates.empty()) {
            m_updateId = updates.front().id;
            m_applied = updates.front().applied;
        }
    } catch (const db::Error& e) {
        qWarning("price change marks: %s", e.what());
    }
}

const PriceChangeMarks::Mark* PriceChangeMarks::find(qint64 itemId) {
    if (m_updateId == 0)
        return nullptr;
    auto it = m_read.find(itemId);
    if (it == m_read.end()) {
        std::optional<Mark> mark;
        try {
            db::Query q(m_conn,
                        QStringLiteral("SELECT OLD_PRICE, NEW_PRICE FROM PRICE_CHANGES WHERE UPD_ID = "
                                       ":UPD AND ITEM_ID = :ITEM"));
            q.setParam(QStringLiteral("UPD"), m_updateId);
            q.setParam(QStringLiteral("ITEM"), itemId);
            q.open();
            if (!q.eof()) {
                Mark m;
                m.oldPrice = q.field(0).asDouble();
                // A null new price stays unset; rose() is then false and the tooltip shows only
                // the old price.
                if (!q.field(1).isNull())
                    m.newPrice = q.field(1).asDouble();
                mark = m;
            }
        } catch (const db::Error& e) {
            qWarning("price change marks: %s", e.what());
        }
        // A missing row or a failed read is stored as an empty optional, so that item is not
        // queried again before reload.
        it = m_read.insert(itemId, mark);
    }
    // The pointer points into m_read. It holds only until a later find inserts into the hash or
    // reload clears it.
    return it->has_value() ? &**it : nullptr;
}

QString PriceChangeMarks::toolTip(const Mark& mark) const {
    PriceChange change;
    change.oldPrice = mark.oldPrice;
    change.newPrice = mark.newPrice;
    QString tip = QStringLiteral("Цена изменилась %1: была %2")
                      .arg(priceUpdateDateText(m_applied), formatMoney(mark.oldPrice));
    if (mark.newPrice)
        tip += QStringLiteral(", стала ") + formatMoney(*mark.newPrice);
    // The percent comes from PriceChange::percent, so the tooltip agrees with the change list; a
    // positive value gets an explicit plus sign.
    if (const std::optional<double> percent = change.percent())
        tip += QStringLiteral(" (%1%2 %)")
                   .arg(*percent > 0 ? QStringLiteral("+") : QString(), formatNumber(*percent, 2));
    return tip;
}
