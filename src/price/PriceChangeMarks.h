#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace db {
class Connection;
}

// The prices that the newest update with price changes changed, for the marks of the price list: each
// item is looked up by the key of the changes (one indexed read) the first time its row is shown, and
// kept. User-interface thread, on the window's connection.
class PriceChangeMarks {
public:
    struct Mark {
        double oldPrice = 0;
        std::optional<double> newPrice;
        bool rose() const { return newPrice && *newPrice > oldPrice; }
    };

    explicit PriceChangeMarks(db::Connection& conn) : m_conn(conn) {}

    // Takes the newest update as it stands now and forgets what was read. A failure is logged; there are
    // no marks then.
    void reload();
    // The item's change in that update; null when its price did not change (or the read failed).
    const Mark* find(qint64 itemId);
    QDateTime applied() const { return m_applied; }
    // "Цена изменилась <date>: была <old>, стала <new> (<±percent> %)".
    QString toolTip(const Mark& mark) const;

private:
    db::Connection& m_conn;
    qint64 m_updateId = 0;
    QDateTime m_applied;
    QHash<qint64, std::optional<Mark>> m_read;
};
