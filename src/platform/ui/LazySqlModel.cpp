/*
 * A table model that holds only the ordered list of row keys and reads the rows themselves by key
 * in chunks of kChunkRows, keeping a bounded number of chunks in least-recently-used order.
 * install compiles the key and row statements on the caller's connection, then either reads keys
 * and sums there or hands them to a worker thread with a connection of its own. Worker results
 * come back as queued calls tagged with a generation number; every new select or clear bumps it,
 * so the output of older readers is dropped. Prefix search scans nearby rows and otherwise asks
 * the database for matching keys.
 */
#include "LazySqlModel.h"

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/worker/Worker.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sqlite3.h>
#include <unordered_set>

namespace {

// A statement prepared for one use only, so that chunk statements do not crowd the connection's cache.
class OneShot {
public:
    // Prepares directly on the handle, bypassing the connection's statement cache. A prepare error
    // goes through conn.fail; text holding no statement leaves m_stmt null with SQLITE_OK and is
    // reported as misuse.
    OneShot(db::Connection& conn, const QString& sql, const QVariantMap& params) : m_conn(conn), m_sql(sql) {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(conn.handle(), text.constData(), int(text.size()), &m_stmt, nullptr) !=
            SQLITE_OK)
            conn.fail(sql);
        if (!m_stmt)
            throw db::Error(QStringLiteral("empty statement"), SQLITE_MISUSE, sql);
        db::bindParams(conn, m_stmt, params, sql);
    }
    ~OneShot() { sqlite3_finalize(m_stmt); }
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;

    // False at the end; throws db::Error on failure.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            m_conn.fail(m_sql);
        return false;
    }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    db::Connection& m_conn;
    QString m_sql;
    sqlite3_stmt* m_stmt = nullptr;
};

std::vector<qint64> readKeys(db::Connection& conn, const QString& sql, const QVariantMap& params) {
    OneShot stmt(conn, sql, params);
    std::vector<qint64> keys;
    // Only the first result column is read, as a 64-bit integer, so the key statement must put the
    // key first.
    while (stmt.step())
        keys.push_back(sqlite3_column_int64(stmt.get(), 0));
    return keys;
}

QString joinKeys(std::vector<qint64>::const_iterator first, std::vector<qint64>::const_iterator last) {
    QString out;
    // Reserves about eight characters per key; the string grows past that as needed. Keys 3 and 17
    // give "3,17".
    out.reserve(int(last - first) * 8);
    for (auto it = first; it != last; ++it) {
        if (it != first)
            out.append(QLatin1Char(','));
        out.append(QString::number(*it));
    }
    return out;
}

} // namespace

// ---- workers

// What one worker reads for one generation. The user-interface thread may cancel it at any time:
// sqlite3_interrupt on the worker's handle, guarded so that the handle is never closed under it.
struct LazySqlModel::Job {
    // The model's generation when the job started; every result it posts carries it.
    quint64 generation = 0;
    QString path;
    QString headSql;
    QString keySql;
    LazySelect select;
    QStringList sumFields;
    QVariantMap params;
    // cancelled is read by the worker between its steps; done is set by the worker as its last act
    // and polled by reapWorkers on the user-interface thread.
    std::atomic_bool cancelled{false};
    std::atomic_bool done{false};
    // Guards handle: cancel interrupts only while the worker's connection is open.
    std::mutex mutex;
    sqlite3* handle = nullptr;

    // cancelled is set before taking the lock, so a worker that has not yet published its handle
    // still skips its remaining steps.
    void cancel() {
        cancelled = true;
        std::lock_guard lock(mutex);
        if (handle)
            sqlite3_interrupt(handle);
    }
};

// A cancelled reader may still be finishing while the next generation's reader runs.
struct LazySqlModel::KeyReader {
    // The job is shared with the worker's closure, so the worker and cancel() on this thread both
    // reach it for as long as either needs it.
    std::shared_ptr<Job> job;
    Worker worker;
};

// Runs on the worker thread: opens its own connection to the same file, publishes the handle for
// cancel, then reads the first chunk of keys, all keys and the sums in that order, each step
// skipped once cancelled, and posts each result to the model as a queued call.
void LazySqlModel::runJob(LazySqlModel* self, std::shared_ptr<Job> job) {
    const quint64 gen = job->generation;
    try {
        db::Connection conn;
        conn.open(job->path);
        {
            std::lock_guard lock(job->mutex);
            job->handle = conn.handle();
        }
        // Declared after conn, so it is destroyed first: the handle is withdrawn under the mutex
        // before the connection closes, and cancel can never interrupt a closed handle.
        struct Detach {
            Job& job;
            ~Detach() {
                std::lock_guard lock(job.mutex);
                job.handle = nullptr;
            }
        } detach{*job};

        if (!job->headSql.isEmpty() && !job->cancelled) {
            // The head lets the grid show its first rows before the full key list, which may take
            // long, arrives.
            auto head = std::make_shared<KeyVector>(readKeys(conn, job->headSql, job->params));
            QMetaObject::invokeMethod(
                self, [self, gen, head] { self->applyHead(gen, *head); }, Qt::QueuedConnection);
        }
        if (!job->keySql.isEmpty() && !job->cancelled) {
            auto keys = std::make_shared<KeyVector>(readKeys(conn, job->keySql, job->params));
            QMetaObject::invokeMethod(
                self, [self, gen, keys] { self->applyKeys(gen, *keys); }, Qt::QueuedConnection);
        }
        if (!job->sumFields.isEmpty() && !job->cancelled) {
            Sums sums;
            OneShot stmt(conn, job->select.aggregateSql(job->sumFields), job->params);
            if (stmt.step()) {
                for (int i = 0; i < job->sumFields.size(); ++i)
                    sums.insert(job->sumFields.at(i).toUpper(), db::columnValue(stmt.get(), i));
            }
            QMetaObject::invokeMethod(
                self, [self, gen, sums] { self->applySums(gen, sums); }, Qt::QueuedConnection);
        }
    } catch (const db::Error& e) {
        // An interrupted statement fails like any other, so the errors of a cancelled job are not
        // reported.
        if (!job->cancelled) {
            const QString message = e.message();
            QMetaObject::invokeMethod(
                self, [self, gen, message] { self->applyFailure(gen, message); }, Qt::QueuedConnection);
        }
    }
    // Set after a failure as well, so reapWorkers can join and drop the reader.
    job->done = true;
}

// ---- model

LazySqlModel::LazySqlModel(db::Connection& conn, QObject* parent) : GridModel(parent), m_conn(conn) {}

// Cancels every reader so each stops early, then joins each one before the model goes away.
LazySqlModel::~LazySqlModel() {
    cancelWorkers();
    for (auto& w : m_workers)
        w->worker.wait();
}

void LazySqlModel::cancelWorkers() {
    for (auto& w : m_workers)
        w->job->cancel();
}

// Joins and removes only readers whose job is done; a cancelled reader that is still running stays
// in the list until a later reap or the destructor.
void LazySqlModel::reapWorkers() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if ((*it)->job->done) {
            (*it)->worker.wait();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void LazySqlModel::setCacheLimit(int chunks) {
    // At least one chunk is always kept; shrinking evicts from the back of m_lru, the least
    // recently used.
    m_cacheLimit = qMax(1, chunks);
    while (int(m_chunks.size()) > m_cacheLimit) {
        m_chunks.erase(m_lru.back());
        m_lru.pop_back();
    }
}

void LazySqlModel::dropCache() {
    m_chunks.clear();
    m_lru.clear();
}

void LazySqlModel::clear() {
    cancelWorkers();
    reapWorkers();
    beginResetModel();
    // From here every queued result of an older job is ignored.
    ++m_generation;
    m_hasSelect = false;
    m_pending = false;
    m_keys.clear();
    m_sums.clear();
    dropCache();
    m_fields.clear();
    m_keyIndex = -1;
    mapColumns();
    endResetModel();
    Q_EMIT summariesChanged();
}

void LazySqlModel::setSelect(const LazySelect& select) {
    install(select, std::nullopt);
}

void LazySqlModel::setSelect(const LazySelect& select, std::vector<qint64> keys) {
    install(select, std::move(keys));
}

void LazySqlModel::install(const LazySelect& select, std::optional<KeyVector> knownKeys) {
    cancelWorkers();
    reapWorkers();
    ++m_generation; // whatever the old statement still delivers is stale from here
    // Keys load on a worker only when none were given, the mode asks for it and the database is a
    // named file: a worker opens its own connection by path, and an in-memory or unnamed database
    // opened that way would be a different, empty one.
    const bool background = !knownKeys && m_loading == KeyLoading::Background && !m_conn.path().isEmpty() &&
                            m_conn.path() != QLatin1String(":memory:");
    QStringList fields;
    int keyIndex = -1;
    KeyVector keys;
    try {
        // Compile both statements here, so that a wrong one fails in the caller and not on a worker.
        {
            // The row statement is compiled with no keys only to learn its column names; the keyed
            // version is built for each chunk.
            OneShot keyStmt(m_conn, select.keySql(), select.params);
            if (sqlite3_column_count(keyStmt.get()) < 1)
                throw db::Error(QStringLiteral("key statement returns no column"), SQLITE_MISUSE,
                                select.keySql());
            OneShot rowStmt(m_conn, select.rowSql({}), select.params);
            for (int i = 0; i < sqlite3_column_count(rowStmt.get()); ++i)
                fields << QString::fromUtf8(sqlite3_column_name(rowStmt.get(), i));
        }
        // The key field is matched by name without case; its index tells chunk() where each row's
        // key sits.
        for (int i = 0; i < fields.size() && keyIndex < 0; ++i) {
            if (fields.at(i).compare(select.keyField, Qt::CaseInsensitive) == 0)
                keyIndex = i;
        }
        if (keyIndex < 0)
            throw db::Error(QStringLiteral("key field '%1' is not among the columns").arg(select.keyField),
                            SQLITE_MISUSE, select.rowSql({}));
        // Given keys are taken as they are, with no check against the key statement.
        if (knownKeys)
            keys = std::move(*knownKeys);
        else if (!background)
            keys = readKeys(m_conn, select.keySql(), select.params);
    } catch (const db::Error&) {
        // A failure leaves the model empty rather than half installed, and the error still reaches
        // the caller.
        clear();
        throw;
    }

    // One reset from the old rows to the new ones (none yet when they load in the background).
    beginResetModel();
    m_select = select;
    m_hasSelect = true;
    m_fields = fields;
    m_keyIndex = keyIndex;
    m_keys = std::move(keys);
    m_sums.clear();
    dropCache();
    // While pending, totalCount reports -1 and findPrefix scans every shown row, until applyKeys
    // or applyFailure clears it.
    m_pending = background;
    mapColumns();
    endResetModel();

    if (background) {
        // The worker reads the keys and, when the footer wants any, the sums; they arrive through
        // applyHead, applyKeys and applySums.
        startJob(true, !sumFields().isEmpty());
        Q_EMIT summariesChanged();
        return;
    }
    try {
        m_sums = readSums(m_conn);
    } catch (const db::Error&) {
        clear();
        throw;
    }
    Q_EMIT summariesChanged();
    // In the background case keysLoaded comes later, from applyKeys.
    Q_EMIT keysLoaded();
}

void LazySqlModel::setOrderBy(const QString& orderBy) {
    LazySelect s = m_select;
    s.orderBy = orderBy;
    setSelect(s);
}

void LazySqlModel::setWhere(const QString& where, const QVariantMap& params) {
    LazySelect s = m_select;
    s.where = where;
    s.params = params;
    setSelect(s);
}

void LazySqlModel::refresh() {
    // Reads keys and sums again with the same select; before a first select it does nothing.
    if (m_hasSelect)
        setSelect(LazySelect(m_select));
}

// Each start cancels and reaps earlier readers, so only the newest job is left uncancelled. The
// job takes its own copies of the path, statements and parameters for the worker.
void LazySqlModel::startJob(bool keys, bool sums) {
    cancelWorkers();
    reapWorkers();
    auto job = std::make_shared<Job>();
    job->generation = m_generation;
    job->path = m_conn.path();
    if (keys) {
        job->keySql = m_select.keySql();
        // The same key statement cut to kChunkRows rows by an appended limit.
        job->headSql = job->keySql + QStringLiteral(" limit ") + QString::number(kChunkRows);
    }
    job->select = m_select;
    job->params = m_select.params;
    if (sums)
        job->sumFields = sumFields();
    auto reader = std::make_unique<KeyReader>();
    reader->job = job;
    reader->worker.start([this, job](WorkerContext&) { runJob(this, job); }, QStringLiteral("key reader"));
    m_workers.push_back(std::move(reader));
}

LazySqlModel::Sums LazySqlModel::readSums(db::Connection& conn) const {
    Sums sums;
    const QStringList fields = sumFields();
    if (!m_hasSelect || fields.isEmpty())
        return sums;
    OneShot stmt(conn, m_select.aggregateSql(fields), m_select.params);
    if (stmt.step()) {
        for (int i = 0; i < fields.size(); ++i)
            sums.insert(fields.at(i).toUpper(), db::columnValue(stmt.get(), i));
    }
    return sums;
}

void LazySqlModel::applyHead(quint64 generation, const KeyVector& keys) {
    // Applies only while the current generation still waits for keys and none are shown yet; an
    // empty head inserts nothing, since beginInsertRows needs a non-empty range.
    if (generation != m_generation || !m_pending || !m_keys.empty() || keys.empty())
        return;
    beginInsertRows({}, 0, int(keys.size()) - 1);
    m_keys = keys;
    endInsertRows();
}

void LazySqlModel::applyKeys(quint64 generation, KeyVector& keys) {
    if (generation != m_generation || !m_pending)
        return;
    m_pending = false;
    const size_t shown = m_keys.size();
    // When the full list begins with the shown head, only the new rows are inserted and cached
    // chunks stay valid. Example: 100 head keys shown and 5000 keys arrive, so rows 100 to 4999
    // are inserted. The size test keeps std::equal inside keys.
    if (keys.size() >= shown && std::equal(m_keys.begin(), m_keys.end(), keys.begin())) {
        if (keys.size() > shown) {
            beginInsertRows({}, int(shown), int(keys.size()) - 1);
            m_keys.swap(keys);
            endInsertRows();
        }
    } else {
        // The first chunk came out in another order: start over with the full vector.
        beginResetModel();
        m_keys.swap(keys);
        dropCache();
        endResetModel();
    }
    // The count is known now, so the footer redraws.
    Q_EMIT summariesChanged();
    Q_EMIT keysLoaded();
}

void LazySqlModel::applySums(quint64 generation, const Sums& sums) {
    if (generation != m_generation)
        return;
    m_sums = sums;
    Q_EMIT summariesChanged();
}

void LazySqlModel::applyFailure(quint64 generation, const QString& message) {
    if (generation != m_generation)
        return;
    // The rows already shown stay, and the count is no longer reported as unknown.
    m_pending = false;
    Q_EMIT summariesChanged();
    Q_EMIT loadFailed(message);
}

void LazySqlModel::setSumFields(const QStringList& fields) {
    // Taken before the base stores the new fields.
    const bool changed = fields != sumFields();
    GridModel::setSumFields(fields);
    if (!changed || !m_hasSelect)
        return;
    m_sums.clear();
    if (fields.isEmpty()) {
        Q_EMIT summariesChanged();
        return;
    }
    // Same test as in install. startJob cancels the running job, so passing m_pending reads the
    // keys again only while they are still loading.
    if (m_loading == KeyLoading::Background && !m_conn.path().isEmpty() &&
        m_conn.path() != QLatin1String(":memory:")) {
        // A running key job still reads the old fields' sums; this one replaces it only for the sums.
        startJob(m_pending, true);
        return;
    }
    try {
        m_sums = readSums(m_conn);
    } catch (const db::Error& e) {
        // A sum failure is reported but keeps the rows; the sums stay empty.
        Q_EMIT loadFailed(e.message());
    }
    Q_EMIT summariesChanged();
}

qint64 LazySqlModel::keyAt(int row) const {
    // Out of range gives 0, which cannot be told from a real key 0.
    return row >= 0 && row < int(m_keys.size()) ? m_keys[size_t(row)] : 0;
}

int LazySqlModel::rowOfKey(qint64 key) const {
    // Strictly ascending keys are found by binary search; any other order goes through the hash
    // map of each key's first row.
    const auto* index = rowIndex();
    if (!index) {
        const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
        return it != m_keys.end() && *it == key ? int(it - m_keys.begin()) : -1;
    }
    const auto it = index->find(key);
    return it == index->end() ? -1 : it->second;
}

const std::unordered_map<qint64, int>* LazySqlModel::rowIndex() const {
    // Rebuilt when the key vector's buffer, size or generation changed; the swap in applyKeys
    // changes the buffer.
    if (m_rowIndexData != m_keys.data() || m_rowIndexSize != m_keys.size() ||
        m_rowIndexGeneration != m_generation) {
        m_rowIndex.clear();
        // Keys in ascending order (the list in its stored order) are searched as they are: building the
        // index takes seconds at millions of rows.
        m_keysAscending =
            std::adjacent_find(m_keys.begin(), m_keys.end(), std::greater_equal<qint64>()) == m_keys.end();
        if (!m_keysAscending) {
            // Filled from the last row up, so for keys 7, 3, 7 the key 7 maps to row 0.
            m_rowIndex.reserve(m_keys.size());
            // the first row of a key wins, as a search from the top finds it
            for (size_t i = m_keys.size(); i-- > 0;)
                m_rowIndex[m_keys[i]] = int(i);
        }
        m_rowIndexData = m_keys.data();
        m_rowIndexSize = m_keys.size();
        m_rowIndexGeneration = m_generation;
    }
    return m_keysAscending ? nullptr : &m_rowIndex;
}

void LazySqlModel::setPrefixNarrowing(const QString& field, PrefixNarrowing narrowing) {
    // Stored under the upper-cased field name, as prefixMatchSql looks it up.
    m_narrowing.insert(field.toUpper(), std::move(narrowing));
}

int LazySqlModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_keys.size());
}

qint64 LazySqlModel::totalCount() const {
    return m_pending ? -1 : qint64(m_keys.size());
}

QVariant LazySqlModel::sum(const QString& field) const {
    return m_sums.value(field.toUpper());
}

// A cached chunk moves to the front of m_lru. Otherwise the chunk's keys are joined into one row
// statement, and each result row is placed by its key's slot, so the database's row order does not
// matter. With kChunkRows of 100, index 2 covers rows 200 to 299, or fewer at the end.
const LazySqlModel::Chunk* LazySqlModel::chunk(int index) const {
    if (auto it = m_chunks.find(index); it != m_chunks.end()) {
        m_lru.splice(m_lru.begin(), m_lru, it->second.lru);
        return &it->second;
    }
    const size_t first = size_t(index) * kChunkRows;
    const size_t last = std::min(m_keys.size(), first + kChunkRows);
    if (first >= last)
        return nullptr;
    // Key to position in the chunk; emplace keeps the first position of a key repeated within the
    // chunk, so its later positions stay empty.
    std::unordered_map<qint64, size_t> slot;
    slot.reserve(last - first);
    for (size_t i = first; i < last; ++i)
        slot.emplace(m_keys[i], i - first);

    const size_t width = size_t(m_fields.size());
    Chunk c;
    c.cells.resize((last - first) * width);
    try {
        OneShot stmt(m_conn, m_select.rowSql(joinKeys(m_keys.begin() + first, m_keys.begin() + last)),
                     m_select.params);
        while (stmt.step()) {
            const auto s = slot.find(sqlite3_column_int64(stmt.get(), m_keyIndex));
            // Rows of keys not in the chunk, or already filled, are skipped.
            if (s == slot.end())
                continue;
            for (size_t f = 0; f < width; ++f)
                c.cells[s->second * width + f] = db::columnValue(stmt.get(), int(f));
            slot.erase(s); // a key shows its first row only
        }
    } catch (const db::Error&) {
        return nullptr; // shown empty; read again on the next request
    }
    // Evicts the least recently used chunk before inserting, so the cache never grows past
    // m_cacheLimit chunks.
    if (int(m_chunks.size()) >= m_cacheLimit) {
        m_chunks.erase(m_lru.back());
        m_lru.pop_back();
    }
    m_lru.push_front(index);
    // Each chunk keeps its node in m_lru, so a hit splices it to the front without a search.
    c.lru = m_lru.begin();
    return &m_chunks.emplace(index, std::move(c)).first->second;
}

QVariant LazySqlModel::cell(int row, int resultField) const {
    if (row < 0 || row >= int(m_keys.size()) || resultField < 0 || resultField >= m_fields.size())
        return {};
    const Chunk* c = chunk(row / kChunkRows);
    if (!c)
        return {};
    // Row 250 with kChunkRows of 100 and 4 fields reads chunk 2 at cell 50 * 4 + resultField.
    return c->cells[size_t(row % kChunkRows) * size_t(m_fields.size()) + size_t(resultField)];
}

// A narrowing registered for the field may supply its own key statement bound only to the prefix
// pattern; when it returns empty text, the select's match statement runs with the select's
// parameters plus the pattern.
QString LazySqlModel::prefixMatchSql(const QString& field, const QString& prefix, QVariantMap& params) const {
    const QString pattern = QString::fromUtf8(prefixLikePattern(prefix));
    if (const auto narrowing = m_narrowing.constFind(field.toUpper()); narrowing != m_narrowing.constEnd()) {
        QVariantMap own{{LazySelect::kPrefixParam, pattern}};
        const QString keys = (*narrowing)(prefix, own);
        if (!keys.isEmpty()) {
            params = own;
            return keys;
        }
    }
    params = m_select.params;
    params.insert(LazySelect::kPrefixParam, pattern);
    return m_select.matchSql(field);
}

int LazySqlModel::findPrefix(const QString& field, const QString& prefix, int from) const {
    const int f = resultFieldIndex(field);
    if (f < 0 || !m_hasSelect)
        return -1;
    from = qMax(0, from);
    const QByteArray pattern = prefixLikePattern(prefix);
    const int rows = rowCount();
    // Scanning reads at most two chunks past from; later rows are found through the database
    // rather than by loading every chunk. While keys are pending, all shown rows are scanned and
    // the database is not asked.
    const int near = m_pending ? rows : qMin(rows, from + 2 * kChunkRows);
    for (int r = from; r < near; ++r) {
        const QVariant v = cell(r, f);
        if (!v.isNull() && textHasPrefix(pattern, v.toString()))
            return r;
    }
    if (near >= rows)
        return -1;
    QVariantMap params;
    const QString sql = prefixMatchSql(m_fields.at(f), prefix, params);
    std::vector<qint64> matches;
    try {
        matches = readKeys(m_conn, sql, params);
    } catch (const db::Error&) {
        // A failing match statement counts as no match.
        return -1;
    }
    int best = -1;
    for (qint64 k : matches) {
        const int row = rowOfKey(k);
        // Only rows past the scanned range count and the smallest wins, since matches come in no
        // set order; keys missing from the list give -1 and are skipped.
        if (row >= near && (best < 0 || row < best))
            best = row;
    }
    return best;
}
