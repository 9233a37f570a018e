/*
 * Builds in-memory lookups over database rows for the apply pass and writes item changes through
 * them. foldedKey makes the case-folded key every lookup uses. NumberIndex is an open-addressing
 * hash table from such keys to row numbers; it holds its keys as pointers into an arena of
 * large-page chunks. ItemSnapshot loads item rows with one select, indexes them by folded NUM, and
 * keeps later inserts in a second index and row list. findOrAddItem consults the snapshot, then
 * issues an UPDATE of only the changed fields or an INSERT with the next ID, and adds new items to
 * the snapshot so later lines find them.
 */
#include "UpdateLookups.h"

#include "ApplyUpdates.h"
#include "UpdateFiles.h"
#include "platform/db/BoundStatement.h"
#include "platform/db/Collation.h"
#include "platform/db/Query.h"

#include <QRegularExpression>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstring>

void foldedKey(std::string_view utf8, std::string& key) {
    key.assign(utf8);
    // Latin and the Cyrillic block U+0400..U+045F fold here byte by byte; anything else as the collation
    // does.
    const size_t n = key.size();
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                key[i] = char(c + 32);
            continue;
        }
        const auto next = i + 1 < n ? static_cast<unsigned char>(key[i + 1]) : 0u;
        // Example: "Ж" (D0 96) becomes "ж" (D0 B6), "Я" (D0 AF) becomes "я" (D1 8F), and "Ѐ" (D0
        // 80) becomes "ѐ" (D1 90). Each keeps its byte count, so the rewrite in place needs no
        // shifting.
        if (c == 0xD0 && next >= 0x80 && next <= 0xBF) {
            if (next <= 0x8F) { // Ѐ..Џ -> ѐ..џ
                key[i] = char(0xD1);
                key[i + 1] = char(next + 0x10);
            } else if (next <= 0x9F) { // А..П -> а..п
                key[i + 1] = char(next + 0x20);
            } else if (next <= 0xAF) { // Р..Я -> р..я
                key[i] = char(0xD1);
                key[i + 1] = char(next - 0x20);
            }
            ++i;
            continue;
        }
        if (c == 0xD1 && next >= 0x80 && next <= 0x9F) { // р..џ
            ++i;
            continue;
        }
        // Any other non-ASCII byte discards the bytes folded so far; the key then comes entirely
        // from db::foldCase of the original input.
        const QByteArray folded = db::foldCase(QByteArray(utf8.data(), qsizetype(utf8.size())));
        key.assign(folded.constData(), size_t(folded.size()));
        return;
    }
}

std::string foldedKey(std::string_view utf8) {
    std::string key;
    foldedKey(utf8, key);
    return key;
}

namespace {

// A negative column, used for absent optional columns, and a NULL value both give an empty view.
// The view points into SQLite's buffer, which stays valid only until the statement steps again;
// that is why rows copy their texts into an arena.
std::string_view columnText(sqlite3_stmt* stmt, int column) {
    if (column < 0)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (!text)
        return {};
    // sqlite3_column_bytes is called after sqlite3_column_text, so it gives the length of the text
    // form just produced.
    return {text, size_t(sqlite3_column_bytes(stmt, column))};
}

// Matches result column names without regard to case. The first match wins, and -1 means the
// column is absent.
int columnIndex(sqlite3_stmt* stmt, const char* name) {
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
        if (sqlite3_stricmp(sqlite3_column_name(stmt, i), name) == 0)
            return i;
    }
    return -1;
}

// A missing required column becomes a db::Error carrying SQLITE_MISUSE and the statement text.
int requiredColumn(sqlite3_stmt* stmt, const char* name, const QString& sql) {
    const int i = columnIndex(stmt, name);
    if (i < 0)
        throw db::Error(QStringLiteral("field '%1' not found").arg(QString::fromLatin1(name)), SQLITE_MISUSE,
                        sql);
    return i;
}

// Steps a select to its end, calling row(stmt) for every row.
template <typename Row> void readAll(db::Connection& conn, const QString& sql, Row&& row) {
    // Any result other than SQLITE_DONE after the last row is handed to conn.fail together with
    // the SQL.
    db::StatementLease lease(conn, sql);
    int rc;
    while ((rc = sqlite3_step(lease.get())) == SQLITE_ROW)
        row(lease.get());
    if (rc != SQLITE_DONE)
        conn.fail(sql);
}

// 2 MiB per arena chunk.
constexpr size_t kChunkSize = size_t(2) << 20;

} // namespace

namespace {

// Room for size bytes in an arena of large chunks; the memory stays valid while the arena lives.
char* allocateIn(std::vector<LargePageArray<char>>& chunks, size_t& left, char*& at, size_t size) {
    // Bump allocation. A request that does not fit opens a new chunk and leaves the old chunk's
    // tail unused; a request above 2 MiB gets a chunk of exactly its size. Example: with 100 bytes
    // left, a 300-byte request opens a fresh chunk and leaves 2097152 - 300 bytes.
    if (size > left) {
        const size_t chunk = std::max(kChunkSize, size);
        chunks.emplace_back(static_cast<char*>(allocateLargePages(chunk)));
        at = chunks.back().get();
        left = chunk;
    }
    char* start = at;
    at += size;
    left -= size;
    return start;
}

std::string_view storeIn(std::vector<LargePageArray<char>>& chunks, size_t& left, char*& at,
                         std::string_view text) {
    // Empty text takes no room and yields a view with a null pointer; entryFolded turns such a
    // null into "" to mark its slot.
    if (text.empty())
        return {};
    char* start = allocateIn(chunks, left, at, text.size());
    std::memcpy(start, text.data(), text.size());
    return {start, text.size()};
}

} // namespace

// clear() sets up the initial 1024 empty slots. The size stays a power of two because slot indices
// are taken with a mask.
NumberIndex::NumberIndex() {
    clear();
}

NumberIndex::~NumberIndex() = default;

quint64 NumberIndex::hashOf(std::string_view key) {
    return quint64(std::hash<std::string_view>()(key));
}

void NumberIndex::clear() {
    m_slots.assign(1024, Slot());
    m_count = 0;
    m_chunks.clear();
    m_chunkLeft = 0;
    m_chunkAt = nullptr;
}

// Grows the table once, ahead of count new keys, so the half-full limit does not trigger rehashes
// while they go in. Example: an empty index reserving 1000 keys needs (0 + 1000 + 1) * 2 = 2002
// slots, so 1024 doubles once to 2048.
void NumberIndex::reserve(size_t count) {
    size_t size = m_slots.size();
    while ((m_count + count + 1) * 2 > size)
        size *= 2;
    if (size != m_slots.size())
        rehash(size);
}

// Only a cache hint for the home slot of hash; it changes no state.
void NumberIndex::prefetch(quint64 hash) const {
    __builtin_prefetch(&m_slots[size_t(hash) & (m_slots.size() - 1)]);
}

// Linear probing from the home slot until it reaches an empty slot or one with the same hash,
// length and bytes. The table is kept at most half full, so an empty slot always ends the search.
size_t NumberIndex::slotOf(std::string_view key, quint64 hash) const {
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
        const Slot& s = m_slots[slot];
        if (!s.key ||
            (s.hash == hash && s.length == key.size() && std::memcmp(s.key, key.data(), key.size()) == 0))
            return slot;
    }
}

void NumberIndex::grow() {
    rehash(m_slots.size() * 2);
}

// Keys are not hashed again: each stored hash picks the new home slot, and the slots keep pointing
// at the same key bytes.
void NumberIndex::rehash(size_t size) {
    std::vector<Slot, LargePageAllocator<Slot>> slots(size);
    const size_t mask = slots.size() - 1;
    for (const Slot& s : m_slots) {
        if (!s.key)
            continue;
        size_t slot = size_t(s.hash) & mask;
        while (slots[slot].key)
            slot = (slot + 1) & mask;
        slots[slot] = s;
    }
    m_slots.swap(slots);
}

// Only the key's pointer is kept, so its bytes must outlive the index; callers pass arena copies.
// For a key already present, row is ignored and the existing row is returned. The returned
// reference holds only until the next growth.
quint32& NumberIndex::entryFolded(std::string_view key, quint64 hash, quint32 row, bool* inserted) {
    // Growing before the probe keeps the slot found valid and leaves the table at most half full
    // after this insert.
    if ((m_count + 1) * 2 > m_slots.size())
        grow();
    Slot& s = m_slots[slotOf(key, hash)];
    *inserted = !s.key;
    if (!s.key) {
        // An empty key still needs a non-null pointer to mark its slot used.
        s.key = key.data() ? key.data() : "";
        s.hash = hash;
        s.length = quint32(key.size());
        s.row = row;
        ++m_count;
    }
    return s.row;
}

qint64 NumberIndex::findFolded(std::string_view key, quint64 hash) const {
    const Slot& s = m_slots[slotOf(key, hash)];
    return s.key ? qint64(s.row) : -1;
}

// Folds into the member buffer m_key, so every call on one index shares that buffer.
qint64 NumberIndex::find(std::string_view num) const {
    foldedKey(num, m_key);
    return findFolded(m_key, hashOf(m_key));
}

// An existing key returns before any copy is made, so duplicates take no arena space. A new key is
// copied into the index's own arena and inserted through entryFolded, whose growth check then has
// nothing left to do.
quint32& NumberIndex::entry(std::string_view num, quint32 row, bool* inserted) {
    foldedKey(num, m_key);
    const quint64 hash = hashOf(m_key);
    if ((m_count + 1) * 2 > m_slots.size())
        grow();
    Slot& s = m_slots[slotOf(m_key, hash)];
    if (s.key) {
        *inserted = false;
        return s.row;
    }
    return entryFolded(storeIn(m_chunks, m_chunkLeft, m_chunkAt, m_key), hash, row, inserted);
}

ItemSnapshot::ItemSnapshot() = default;
ItemSnapshot::~ItemSnapshot() = default;

std::string_view ItemSnapshot::store(std::string_view text) {
    return storeIn(m_chunks, m_chunkLeft, m_chunkAt, text);
}

// The three texts sit back to back in one arena block, in the order product name, description,
// category, and their lengths are kept to cut them apart. A row with all three empty takes no
// memory.
ItemSnapshot::Row ItemSnapshot::makeRow(qint64 id, std::string_view prodName, std::string_view descr,
                                        std::string_view cid) {
    Row row;
    row.id = id;
    row.m_prodLength = quint32(prodName.size());
    row.m_descrLength = quint32(descr.size());
    row.m_cidLength = quint32(cid.size());
    const size_t total = prodName.size() + descr.size() + cid.size();
    if (total == 0)
        return row;
    char* text = allocateIn(m_chunks, m_chunkLeft, m_chunkAt, total);
    row.m_text = text;
    for (std::string_view part : {prodName, descr, cid}) {
        if (!part.empty())
            std::memcpy(text, part.data(), part.size());
        text += part.size();
    }
    return row;
}

// Rows sharing a folded NUM become one row. The discount comes from the first row that has one,
// and the other fields from the lowest id. Example: a known row with id 7 and no discount, merged
// with id 3 carrying discount 5, takes discount 5, id 3, and id 3's texts and old price.
void ItemSnapshot::merge(Row& known, const Row& row) {
    if (!known.hasDiscount && row.hasDiscount) {
        known.discount = row.discount;
        known.hasDiscount = true;
    }
    if (row.id < known.id) {
        known.id = row.id;
        known.oldPrice = row.oldPrice;
        known.hasOldPrice = row.hasOldPrice;
        known.m_text = row.m_text;
        known.m_prodLength = row.m_prodLength;
        known.m_descrLength = row.m_descrLength;
        known.m_cidLength = row.m_cidLength;
    }
}

// A number already in the loaded index merges into that row. Otherwise it goes to the added rows
// through m_added, whose row number is the next position in m_addedRows. The texts are copied into
// this snapshot's arena in either case.
void ItemSnapshot::add(qint64 id, std::string_view num, std::string_view prodName, std::string_view descr,
                       std::string_view cid) {
    const Row row = makeRow(id, prodName, descr, cid);
    if (const qint64 at = m_index.find(num); at >= 0) {
        merge(m_rows[size_t(at)], row);
        return;
    }
    bool inserted = false;
    const quint32 at = m_added.entry(num, quint32(m_addedRows.size()), &inserted);
    if (inserted)
        m_addedRows.push_back(row);
    else
        merge(m_addedRows[at], row);
}

// Clearing the chunks frees every text and key the earlier rows pointed to, which is why all rows
// and indexes are cleared together.
void ItemSnapshot::load(db::Connection& conn, const QString& sql) {
    m_rows.clear();
    m_index.clear();
    m_addedRows.clear();
    m_added.clear();
    m_chunks.clear();
    m_chunkLeft = 0;
    m_chunkAt = nullptr;
    int cId = -1, cNum = -1, cProd = -1, cDescr = -1, cCid = -1, cDisc = -1, cOldPrice = -1;
    bool columnsKnown = false;
    char digits[24];
    // Every row is read first; the index is then built in one go, each slot fetched ahead of its use.
    std::vector<std::string_view, LargePageAllocator<std::string_view>> keys;
    std::string key;
    readAll(conn, sql, [&](sqlite3_stmt* stmt) {
        // Columns are looked up from the first row only. ID and NUM are required and throw
        // db::Error when absent; the other columns are optional and stay -1 when absent.
        if (!columnsKnown) {
            cId = requiredColumn(stmt, "ID", sql);
            cNum = requiredColumn(stmt, "NUM", sql);
            cProd = columnIndex(stmt, "PROD_NAME");
            cDescr = columnIndex(stmt, "DESCR");
            cCid = columnIndex(stmt, "CID");
            cDisc = columnIndex(stmt, "DISC_VAL");
            cOldPrice = columnIndex(stmt, "OLD_PRICE");
            columnsKnown = true;
        }
        std::string_view cid;
        // An integer CID is written into digits as decimal text. makeRow copies it, so the buffer
        // can be reused on the next row.
        if (cCid >= 0 && sqlite3_column_type(stmt, cCid) == SQLITE_INTEGER) {
            const auto [end, ec] =
                std::to_chars(digits, digits + sizeof digits, sqlite3_column_int64(stmt, cCid));
            cid = std::string_view(digits, size_t(end - digits));
        } else {
            cid = columnText(stmt, cCid);
        }
        Row row =
            makeRow(sqlite3_column_int64(stmt, cId), columnText(stmt, cProd), columnText(stmt, cDescr), cid);
        if (cDisc >= 0 && sqlite3_column_type(stmt, cDisc) != SQLITE_NULL) {
            row.discount = sqlite3_column_double(stmt, cDisc);
            row.hasDiscount = true;
        }
        if (cOldPrice >= 0 && sqlite3_column_type(stmt, cOldPrice) != SQLITE_NULL) {
            row.oldPrice = sqlite3_column_double(stmt, cOldPrice);
            row.hasOldPrice = true;
        }
        m_rows.push_back(row);
        // The folded NUM is copied into the arena, because SQLite's text is gone after the next
        // step.
        foldedKey(columnText(stmt, cNum), key);
        keys.push_back(store(key));
    });

    std::vector<quint64, LargePageAllocator<quint64>> hashes(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        hashes[i] = NumberIndex::hashOf(keys[i]);
    // Computes all hashes first, reserves once, then inserts while prefetching the slot 16 rows
    // ahead. A repeated NUM merges into the first row that had it; the later duplicate stays in
    // m_rows with no index entry.
    m_index.reserve(keys.size());
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (i + kAhead < m_rows.size())
            m_index.prefetch(hashes[i + kAhead]);
        bool inserted = false;
        const quint32 at = m_index.entryFolded(keys[i], hashes[i], quint32(i), &inserted);
        if (!inserted)
            merge(m_rows[at], m_rows[i]);
    }
}

// Loaded rows are searched first. The key findLoaded folded into m_findKey is then reused for the
// added index, which is skipped while it is empty.
const ItemSnapshot::Row* ItemSnapshot::find(std::string_view num) const {
    if (const Row* row = findLoaded(num, m_findKey))
        return row;
    if (m_added.size() == 0)
        return nullptr;
    const qint64 at = m_added.findFolded(m_findKey, NumberIndex::hashOf(m_findKey));
    return at < 0 ? nullptr : &m_addedRows[size_t(at)];
}

void ItemSnapshot::prefetch(std::string_view num) const {
    prefetchLoaded(num, m_prefetchKey);
}

const ItemSnapshot::Row* ItemSnapshot::findLoaded(std::string_view num, std::string& key) const {
    foldedKey(num, key);
    const qint64 at = m_index.findFolded(key, NumberIndex::hashOf(key));
    return at < 0 ? nullptr : &m_rows[size_t(at)];
}

void ItemSnapshot::prefetchLoaded(std::string_view num, std::string& key) const {
    foldedKey(num, key);
    m_index.prefetch(NumberIndex::hashOf(key));
}

// Each row looks up its three columns again. All three are required, so a select missing one
// throws on its first row.
void GroupSnapshot::load(db::Connection& conn, const QString& sql) {
    rows.clear();
    readAll(conn, sql, [&](sqlite3_stmt* stmt) {
        Row row;
        row.id = sqlite3_column_int64(stmt, requiredColumn(stmt, "ID", sql));
        row.descr = columnText(stmt, requiredColumn(stmt, "DESCR", sql));
        row.key = foldedKey(row.descr);
        row.discount = sqlite3_column_double(stmt, requiredColumn(stmt, "DISC_VAL", sql));
        rows.push_back(std::move(row));
    });
}

// A linear scan comparing folded keys: the first match wins, and 0 means no group. key is
// thread_local, so each thread reuses its own buffer.
qint64 findGroupId(const GroupSnapshot& groups, std::string_view descr) {
    thread_local std::string key;
    foldedKey(descr, key);
    for (const auto& g : groups.rows) {
        if (g.key == key)
            return g.id;
    }
    return 0;
}

// Gives 0.0 both for an unknown number and for a row without a discount.
double findItemDiscount(const ItemSnapshot& discounts, std::string_view num) {
    const ItemSnapshot::Row* row = discounts.find(num);
    return row && row->hasDiscount ? row->discount : 0.0;
}

// Both names are joined into the SQL text, so each must be a plain identifier. A bad name or a
// failed query is shown through progress and gives 0, as does an empty table, whose max is NULL.
qint64 maxFieldValue(db::Connection& conn, const QString& table, const QString& field,
                     UpdateProgress& progress) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    try {
        if (!name.match(table).hasMatch() || !name.match(field).hasMatch())
            throw db::Error(QStringLiteral("invalid name %1.%2").arg(table, field));
        const QVariant v =
            conn.scalar(QStringLiteral("select max(") + field + QStringLiteral(") as MAXF from ") + table);
        return v.isNull() ? 0 : v.toLongLong();
    } catch (const db::Error& e) {
        progress.showError(e.message(), QStringLiteral("Ошибка"));
        return 0;
    }
}

// An empty incoming field means no value and always matches, so only non-empty fields that differ
// count as changes.
bool itemUnchanged(const ItemSnapshot::Row& row, std::string_view cid, std::string_view descr,
                   std::string_view prodName) {
    return (prodName.empty() || prodName == row.prodName()) && (cid.empty() || cid == row.cid()) &&
           (descr.empty() || descr == row.descr());
}

// Returns the item's id, or 0 when a new item could not be inserted. Each failure adds one to
// *failed when failed is given.
qint64 findOrAddItem(db::Connection& conn, ItemSnapshot& items, std::string_view num, std::string_view cid,
                     std::string_view descr, std::string_view prodName, UpdateProgress& progress,
                     int* failed) {
    auto countFailure = [&] {
        if (failed)
            ++*failed;
    };
    if (const ItemSnapshot::Row* row = items.find(num)) {
        const qint64 id = row->id;
        if (itemUnchanged(*row, cid, descr, prodName))
            return id;
        // Only changed non-empty fields go into the SET list. At least one is set here, since
        // itemUnchanged was false.
        const bool setProd = !prodName.empty() && prodName != row->prodName();
        const bool setCid = !cid.empty() && cid != row->cid();
        const bool setDescr = !descr.empty() && descr != row->descr();
        qint64 cidValue = 0;
        if (setCid && !parseFileInteger(cid, &cidValue)) {
            countFailure(); // the statement with a non-numeric category cannot run
            return id;
        }
        QString sql = QStringLiteral("UPDATE ITEMS SET ");
        QStringList parts;
        if (setProd)
            parts << QStringLiteral("PROD_NAME=:PROD_NAME");
        if (setCid)
            parts << QStringLiteral("CID=:CID");
        if (setDescr)
            parts << QStringLiteral("DESCR=:DESCR");
        sql += parts.join(QStringLiteral(", ")) + QStringLiteral(" WHERE NUM=:NUM");
        db::BoundStatement update(conn, sql);
        if (setProd)
            update.text(":PROD_NAME", prodName);
        if (setCid)
            update.integer(":CID", cidValue);
        if (setDescr)
            update.text(":DESCR", descr);
        update.text(":NUM", num);
        // A failed update still returns the existing id.
        if (!update.run())
            countFailure();
        return id;
    }

    // Example: with a largest ID of 41 the new item gets 42. If maxFieldValue reports an error it
    // returns 0, and the id becomes 1.
    const qint64 id = maxFieldValue(conn, QStringLiteral("ITEMS"), QStringLiteral("ID"), progress) + 1;
    qint64 cidValue = 0;
    // A new item needs a CID that parses as a 32-bit integer, so an empty CID also fails here.
    if (!parseFileInteger(cid, &cidValue)) {
        countFailure();
        return 0;
    }
    db::BoundStatement insert(conn,
                              QStringLiteral("INSERT INTO ITEMS(ID, NUM, PROD_NAME, DESCR, CID) VALUES(:ID, "
                                             ":NUM, :PROD_NAME, :DESCR, :CID)"));
    insert.integer(":ID", id).text(":NUM", num).text(":PROD_NAME", prodName).text(":DESCR", descr);
    insert.integer(":CID", cidValue);
    if (!insert.run()) {
        countFailure();
        return 0;
    }
    // The new row joins the snapshot, so a later line with the same number finds it instead of
    // inserting again.
    items.add(id, num, prodName, descr, cid);
    return id;
}
