#include "NumberOrder.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/NumberIndex.h"
#include "platform/db/Transaction.h"

#include <sqlite3.h>

namespace {

const QString kOrderSql =
    QStringLiteral("select ID, length(cast(number_key(NUM) as blob)) from ITEMS order by NUM, ID");

// Ids within a few times the item count are kept in plain arrays.
bool denseIds(qint64 low, qint64 high, qint64 count) {
    return count > 0 && high - low < 4 * count + 4096;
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

std::shared_ptr<const NumberOrder::Snapshot> NumberOrder::read(db::Connection& conn) {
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
        snapshot->rank.assign(size_t(high - low + 1), Snapshot::kMissing);
        snapshot->keyLength.assign(size_t(high - low + 1), 0);
    } else {
        snapshot->scattered.reserve(size_t(count));
    }

    const db::StatementLease order(conn, kOrderSql);
    sqlite3_stmt* stmt = order.get();
    quint32 rank = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(stmt, 0);
        const auto length = quint16(std::min<qint64>(sqlite3_column_int64(stmt, 1), 0xffff));
        if (dense && id >= low && id <= high) {
            snapshot->rank[size_t(id - low)] = rank;
            snapshot->keyLength[size_t(id - low)] = length;
        } else if (!dense) {
            snapshot->scattered.emplace(id, std::make_pair(rank, length));
        }
        ++rank;
    }
    if (rc != SQLITE_DONE)
        throw db::Error(QString::fromUtf8(sqlite3_errmsg(conn.handle())), rc, kOrderSql);
    snapshot->items = rank;
    return snapshot;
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
    m_worker.start([this](WorkerContext&) { run(); }, QStringLiteral("number order"));
}

void NumberOrder::run() {
    std::shared_ptr<const Snapshot> snapshot;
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
        if (!m_stopping)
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
