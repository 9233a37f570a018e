#include "NumberOrder.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/NumberIndex.h"
#include "platform/db/Transaction.h"

#include <algorithm>
#include <optional>
#include <sqlite3.h>
#include <unordered_set>

namespace {

const QString kOrderSql =
    QStringLiteral("select ID, length(cast(number_key(NUM) as blob)) from ITEMS order by NUM, ID");

// The ids each change since a stamp touched: one row per change.
const QString kLogSql = QStringLiteral("select ID, NEW_ID from ITEMS_NUM_LOG where STAMP > ?");
// The changed items that are still there, in the order.
const QString kChangedSql =
    QStringLiteral("select ID, length(cast(number_key(NUM) as blob)), NUM from ITEMS where ID in (select "
                   "value from json_each(?)) order by NUM, ID");

// An item's neighbours in the order (NUM in the column's collation, a null first, then ID), each a walk of
// the index on NUM.
const QString kBeforeSameSql =
    QStringLiteral("select ID from ITEMS where NUM = ? and ID < ? order by ID desc limit 1");
const QString kBeforeSql =
    QStringLiteral("select ID from ITEMS where NUM < ? order by NUM desc, ID desc limit 1");
const QString kLastNullSql =
    QStringLiteral("select ID from ITEMS where NUM is null order by ID desc limit 1");
const QString kBeforeNullSql =
    QStringLiteral("select ID from ITEMS where NUM is null and ID < ? order by ID desc limit 1");
const QString kAfterSameSql = QStringLiteral("select ID from ITEMS where NUM = ? and ID > ? order by ID");
const QString kAfterSql = QStringLiteral("select ID from ITEMS where NUM > ? order by NUM, ID");
const QString kAfterNullSql = QStringLiteral("select ID from ITEMS where NUM is null and ID > ? order by ID");
const QString kFirstNumberSql = QStringLiteral("select ID from ITEMS where NUM is not null order by NUM, ID");

// Ids within a few times the item count are kept in plain arrays.
bool denseIds(qint64 low, qint64 high, qint64 count) {
    return count > 0 && high - low < 4 * count + 4096;
}

// Room for the ids a few later additions take, so that they do not move the arrays.
size_t withHeadroom(size_t slots) {
    return slots + slots / 64 + 1024;
}

// A changed item that is still in the catalogue, with the rank it is given.
struct ChangedItem {
    qint64 id = 0;
    quint16 keyLength = 0;
    bool hasNum = false;
    QByteArray num; // UTF-8
    quint32 rank = 0;
};

// Binds the number (when given) and then the id (when given), and hands each ID the statement steps to
// until each returns false. Throws db::Error.
template <typename Each>
void eachId(db::Connection& conn, const QString& sql, const QByteArray* num, std::optional<qint64> id,
            Each&& each) {
    const db::StatementLease lease(conn, sql);
    sqlite3_stmt* stmt = lease.get();
    int index = 1;
    if (num)
        sqlite3_bind_text(stmt, index++, num->constData(), int(num->size()), SQLITE_STATIC);
    if (id)
        sqlite3_bind_int64(stmt, index, *id);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!each(sqlite3_column_int64(stmt, 0)))
            return;
    }
    if (rc != SQLITE_DONE)
        throw db::Error(QString::fromUtf8(sqlite3_errmsg(conn.handle())), rc, sql);
}

std::optional<qint64> firstId(db::Connection& conn, const QString& sql, const QByteArray* num,
                              std::optional<qint64> id) {
    std::optional<qint64> found;
    eachId(conn, sql, num, id, [&](qint64 row) {
        found = row;
        return false;
    });
    return found;
}

// The item just before x in the order.
std::optional<qint64> itemBefore(db::Connection& conn, const ChangedItem& x) {
    if (!x.hasNum)
        return firstId(conn, kBeforeNullSql, nullptr, x.id);
    if (const auto id = firstId(conn, kBeforeSameSql, &x.num, x.id))
        return id;
    if (const auto id = firstId(conn, kBeforeSql, &x.num, std::nullopt))
        return id;
    return firstId(conn, kLastNullSql, nullptr, std::nullopt);
}

// The items after x in the order, one by one while each returns true.
template <typename Each> void itemsAfter(db::Connection& conn, const ChangedItem& x, Each&& each) {
    bool more = true;
    const auto step = [&](qint64 id) { return more = each(id); };
    if (x.hasNum) {
        eachId(conn, kAfterSameSql, &x.num, x.id, step);
        if (more)
            eachId(conn, kAfterSql, &x.num, std::nullopt, step);
    } else {
        eachId(conn, kAfterNullSql, nullptr, x.id, step);
        if (more)
            eachId(conn, kFirstNumberSql, nullptr, std::nullopt, step);
    }
}

// The ids the changes after stamp `since` touched; nothing when some stamp up to `now` has no row in the log.
std::optional<std::unordered_set<qint64>> changedIds(db::Connection& conn, qint64 since, qint64 now) {
    std::unordered_set<qint64> changed;
    qint64 stamps = 0;
    const db::StatementLease log(conn, kLogSql);
    sqlite3_bind_int64(log.get(), 1, since);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(log.get())) == SQLITE_ROW) {
        ++stamps;
        changed.insert(sqlite3_column_int64(log.get(), 0));
        if (sqlite3_column_type(log.get(), 1) != SQLITE_NULL)
            changed.insert(sqlite3_column_int64(log.get(), 1));
    }
    if (rc != SQLITE_DONE)
        throw db::Error(QString::fromUtf8(sqlite3_errmsg(conn.handle())), rc, kLogSql);
    if (stamps != now - since)
        return std::nullopt;
    return changed;
}

// The changed items that are still in the catalogue, in the order, not yet ranked.
std::vector<ChangedItem> changedItemsPresent(db::Connection& conn,
                                             const std::unordered_set<qint64>& changed) {
    QByteArray ids = "[";
    for (const qint64 id : changed)
        ids += (ids.size() > 1 ? "," : "") + QByteArray::number(id);
    ids += ']';
    std::vector<ChangedItem> present;
    const db::StatementLease rows(conn, kChangedSql);
    sqlite3_bind_text(rows.get(), 1, ids.constData(), int(ids.size()), SQLITE_STATIC);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        ChangedItem item;
        item.id = sqlite3_column_int64(rows.get(), 0);
        item.keyLength = quint16(std::min<qint64>(sqlite3_column_int64(rows.get(), 1), 0xffff));
        item.hasNum = sqlite3_column_type(rows.get(), 2) != SQLITE_NULL;
        if (item.hasNum)
            item.num = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 2)),
                                  sqlite3_column_bytes(rows.get(), 2));
        present.push_back(std::move(item));
    }
    if (rc != SQLITE_DONE)
        throw db::Error(QString::fromUtf8(sqlite3_errmsg(conn.handle())), rc, kChangedSql);
    return present;
}

// Each changed item, in the order, takes a rank between its neighbours': the one before it (unchanged,
// or changed and placed already) and the first unchanged one after it, sharing that gap evenly with the
// changed items that follow it there. False when a neighbour's rank is unknown or the gap has no room.
bool rankChangedItems(db::Connection& conn, const NumberOrder::Snapshot& snapshot,
                      const std::unordered_set<qint64>& changed, std::vector<ChangedItem>& present) {
    std::unordered_map<qint64, size_t> position;
    for (size_t i = 0; i < present.size(); ++i)
        position.emplace(present[i].id, i);
    const auto rankOf = [&](qint64 id, size_t placed, quint32& rank) {
        if (const auto it = position.find(id); it != position.end()) {
            if (it->second >= placed)
                return false;
            rank = present[it->second].rank;
            return true;
        }
        quint16 length = 0;
        return !changed.contains(id) && snapshot.find(id, rank, length);
    };
    quint32 high = 0;
    qint64 following = 0; // changed items after the previous one in its gap, still to place
    for (size_t i = 0; i < present.size(); ++i) {
        ChangedItem& item = present[i];
        quint32 low = 0;
        if (following > 0) {
            low = present[i - 1].rank;
            --following;
        } else {
            if (const auto before = itemBefore(conn, item); before && !rankOf(*before, i, low))
                return false;
            high = NumberOrder::Snapshot::kMissing;
            bool known = true;
            itemsAfter(conn, item, [&](qint64 id) {
                if (const auto it = position.find(id); it != position.end() && it->second > i) {
                    ++following;
                    return true;
                }
                known = rankOf(id, i, high);
                return false;
            });
            if (!known)
                return false;
        }
        if (high <= low)
            return false;
        const quint64 step = (quint64(high) - low) / quint64(following + 2);
        if (step == 0)
            return false;
        item.rank = quint32(low + step);
    }
    return true;
}

// Replaces the changed items in the snapshot by the ranked ones present now. False, the snapshot untouched,
// when the dense layout cannot hold an id.
bool applyChanges(NumberOrder::Snapshot& snapshot, const std::unordered_set<qint64>& changed,
                  const std::vector<ChangedItem>& present, qint64 now) {
    qint64 removed = 0;
    for (const qint64 id : changed) {
        quint32 rank = 0;
        quint16 length = 0;
        removed += snapshot.find(id, rank, length) ? 1 : 0;
    }
    const qint64 items = snapshot.items - removed + qint64(present.size());
    for (const ChangedItem& item : present) {
        if (!snapshot.canPlace(item.id, items))
            return false;
    }
    for (const qint64 id : changed)
        snapshot.remove(id);
    for (const ChangedItem& item : present)
        snapshot.place(item.id, item.rank, item.keyLength);
    snapshot.items = items;
    snapshot.stamp = now;
    return true;
}

} // namespace

bool NumberOrder::Snapshot::find(qint64 id, quint32& rankOut, quint16& keyLengthOut) const {
    if (!rank.empty()) {
        const qint64 slot = id - firstId;
        if (slot < 0 || slot >= qint64(rank.size()) || rank[size_t(slot)] == kMissing)
            return false;
        rankOut = rank[size_t(slot)];
        keyLengthOut = keyLength[size_t(slot)];
        return true;
    }
    const auto it = scattered.find(id);
    if (it == scattered.end())
        return false;
    rankOut = it->second.first;
    keyLengthOut = it->second.second;
    return true;
}

bool NumberOrder::Snapshot::canPlace(qint64 id, qint64 itemsAfter) const {
    if (rank.empty())
        return true;
    const qint64 last = firstId + qint64(rank.size()) - 1;
    return id >= firstId && denseIds(firstId, std::max(last, id), itemsAfter);
}

void NumberOrder::Snapshot::place(qint64 id, quint32 rankOf, quint16 keyLengthOf) {
    if (rank.empty()) {
        scattered[id] = {rankOf, keyLengthOf};
        return;
    }
    const auto slot = size_t(id - firstId);
    if (slot >= rank.size()) {
        if (slot >= rank.capacity()) {
            rank.reserve(withHeadroom(slot + 1));
            keyLength.reserve(withHeadroom(slot + 1));
        }
        rank.resize(slot + 1, kMissing);
        keyLength.resize(slot + 1, 0);
    }
    rank[slot] = rankOf;
    keyLength[slot] = keyLengthOf;
}

bool NumberOrder::Snapshot::remove(qint64 id) {
    if (rank.empty())
        return scattered.erase(id) > 0;
    const qint64 slot = id - firstId;
    if (slot < 0 || slot >= qint64(rank.size()) || rank[size_t(slot)] == kMissing)
        return false;
    rank[size_t(slot)] = kMissing;
    keyLength[size_t(slot)] = 0;
    return true;
}

NumberOrder::NumberOrder(QString databasePath) : m_path(std::move(databasePath)) {}

NumberOrder::~NumberOrder() {
    m_stopping = true;
    {
        std::lock_guard lock(m_mutex);
        if (m_workerHandle)
            sqlite3_interrupt(m_workerHandle);
    }
    m_worker.wait();
}

qint64 NumberOrder::stamp(db::Connection& conn) {
    return db::numberChangeCount(conn);
}

std::shared_ptr<NumberOrder::Snapshot> NumberOrder::read(db::Connection& conn) {
    auto snapshot = std::make_shared<Snapshot>();
    const db::Transaction transaction(conn, db::Transaction::Mode::Read);
    snapshot->stamp = stamp(conn);

    qint64 low = 0, high = 0, count = 0;
    {
        const db::StatementLease bounds(conn, QStringLiteral("select min(ID), max(ID), count(*) from ITEMS"));
        if (sqlite3_step(bounds.get()) == SQLITE_ROW) {
            low = sqlite3_column_int64(bounds.get(), 0);
            high = sqlite3_column_int64(bounds.get(), 1);
            count = sqlite3_column_int64(bounds.get(), 2);
        }
    }
    const bool dense = denseIds(low, high, count);
    if (dense) {
        snapshot->firstId = low;
        snapshot->rank.reserve(withHeadroom(size_t(high - low + 1)));
        snapshot->keyLength.reserve(withHeadroom(size_t(high - low + 1)));
        snapshot->rank.assign(size_t(high - low + 1), Snapshot::kMissing);
        snapshot->keyLength.assign(size_t(high - low + 1), 0);
    } else {
        snapshot->scattered.reserve(size_t(count));
    }

    const db::StatementLease order(conn, kOrderSql);
    sqlite3_stmt* stmt = order.get();
    // Even gaps over the whole range; a rank never reaches kMissing.
    const quint64 spacing = std::max<quint64>(1, quint64(Snapshot::kMissing - 1) / quint64(count + 1));
    quint64 rank = spacing;
    qint64 read = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(stmt, 0);
        const auto length = quint16(std::min<qint64>(sqlite3_column_int64(stmt, 1), 0xffff));
        if (dense && id >= low && id <= high) {
            snapshot->rank[size_t(id - low)] = quint32(rank);
            snapshot->keyLength[size_t(id - low)] = length;
        } else if (!dense) {
            snapshot->scattered.emplace(id, std::make_pair(quint32(rank), length));
        }
        rank += spacing;
        ++read;
    }
    if (rc != SQLITE_DONE)
        throw db::Error(QString::fromUtf8(sqlite3_errmsg(conn.handle())), rc, kOrderSql);
    snapshot->items = read;
    return snapshot;
}

bool NumberOrder::update(db::Connection& conn, Snapshot& snapshot, qint64 maxChanges) {
    const db::Transaction transaction(conn, db::Transaction::Mode::Read);
    const qint64 now = stamp(conn);
    if (now == snapshot.stamp)
        return true;
    if (now < snapshot.stamp || now - snapshot.stamp > maxChanges)
        return false;
    const auto changed = changedIds(conn, snapshot.stamp, now);
    if (!changed)
        return false;
    std::vector<ChangedItem> present = changedItemsPresent(conn, *changed);
    if (!rankChangedItems(conn, snapshot, *changed, present))
        return false;
    return applyChanges(snapshot, *changed, present, now);
}

std::shared_ptr<const NumberOrder::Snapshot> NumberOrder::current(db::Connection& conn) {
    qint64 now = 0;
    try {
        now = stamp(conn);
    } catch (const db::Error&) {
        return nullptr;
    }
    std::lock_guard lock(m_mutex);
    if (m_snapshot && m_snapshot->stamp == now)
        return m_snapshot;
    if (m_snapshot && !m_reading && now > m_snapshot->stamp && now - m_snapshot->stamp <= kChangesInPlace) {
        // A copy only when someone still holds the snapshot as it was.
        auto target = m_snapshot.use_count() == 1 ? m_snapshot : std::make_shared<Snapshot>(*m_snapshot);
        try {
            if (update(conn, *target, kChangesInPlace)) {
                m_snapshot = std::move(target);
                return m_snapshot;
            }
        } catch (const db::Error& e) {
            qWarning("number order: %s", e.what()); // read anew on the worker
        }
    }
    if (!m_reading && !m_stopping && !m_path.isEmpty() && m_path != QLatin1String(":memory:"))
        start();
    return nullptr;
}

void NumberOrder::wait() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return !m_reading; });
}

void NumberOrder::start() {
    // Under m_mutex, with no read running: a previous worker has finished its last locked step, and
    // start() only waits for its thread to leave.
    m_reading = true;
    m_base = m_snapshot;
    m_worker.start([this](WorkerContext&) { run(); }, QStringLiteral("number order"));
}

void NumberOrder::run() {
    std::shared_ptr<Snapshot> snapshot;
    std::shared_ptr<const Snapshot> base;
    {
        std::lock_guard lock(m_mutex);
        base = std::move(m_base);
    }
    try {
        db::Connection conn;
        conn.open(m_path);
        {
            std::lock_guard lock(m_mutex);
            m_workerHandle = conn.handle();
        }
        struct Detach {
            NumberOrder& order;
            ~Detach() {
                std::lock_guard lock(order.m_mutex);
                order.m_workerHandle = nullptr;
            }
        } detach{*this};
        // From the log while it reaches back and the changes are fewer than a read costs; else anew.
        if (base && !m_stopping) {
            auto updated = std::make_shared<Snapshot>(*base);
            base.reset();
            if (update(conn, *updated, kChangesByLog))
                snapshot = std::move(updated);
        }
        if (!snapshot && !m_stopping)
            snapshot = read(conn);
    } catch (...) {
        // Interrupted or unreadable: the searches keep their statement, and the next one tries again.
    }
    std::lock_guard lock(m_mutex);
    if (snapshot)
        m_snapshot = std::move(snapshot);
    m_reading = false;
    m_done.notify_all();
}
