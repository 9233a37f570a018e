/*
 * Builds and runs the item-number searches. Each search is an exact match, a LIKE substring match,
 * or a separator-insensitive match on number keys through the ITEMS_NUM_KEY full-text table.
 * numberSearchSelect builds the lazy select a grid reads. orderedKeyHits orders key hits from a
 * NumberOrder snapshot without reading item rows. forEachNumberSearchRow streams rows to a
 * callback, and sorts key hits in memory into the order the key statement would give. Two helpers
 * build the statements listing a category's producers and a producer's items.
 */
#include "SearchStatements.h"

#include "platform/db/Collation.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/NumberKey.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <sqlite3.h>

namespace {

bool hasLikeWildcard(const QString& text) {
    // Text with % or _ cannot be searched by its key alone, since these are LIKE wildcards.
    return text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_'));
}

// The LIKE pattern of the numbers that contain the text.
QString containing(const QString& text) {
    // Example: "12-3" gives "%12-3%".
    return QLatin1Char('%') + text + QLatin1Char('%');
}

const QString kItemColumns = QStringLiteral("i.id, i.num, i.prod_name as name, oi.id as idPrice, i.descr");
const QString kItemTables = QStringLiteral("(items i left join our_items oi on(oi.id = i.id))");
const QString kKeyHits =
    QStringLiteral("i.id in (select rowid from ITEMS_NUM_KEY where ITEMS_NUM_KEY match :KEY_PHRASE)");
const QString kKeyOrder = QStringLiteral("number_key(i.num) = :KEY desc, num asc");
const QString kHitsSql =
    QStringLiteral("select rowid from ITEMS_NUM_KEY where ITEMS_NUM_KEY match :KEY_PHRASE");

const QString kHitRowsSql = QStringLiteral(
    "select i.id, i.num, i.prod_name, oi.id from items i left join our_items oi on(oi.id = i.id) "
    "where i.id in (select rowid from ITEMS_NUM_KEY where ITEMS_NUM_KEY match ?)");

QString columnText(sqlite3_stmt* stmt, int column) {
    // A NULL column gives an empty QString. Byte length is taken after the text, as SQLite
    // requires, so the two match.
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

void stepAll(db::Connection& conn, sqlite3_stmt* stmt, const QString& sql,
             const std::function<void(sqlite3_stmt*)>& each) {
    int rc = SQLITE_ROW;
    // A result code other than done throws with the connection's message, after the callback has
    // already seen the earlier rows.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        each(stmt);
    if (rc != SQLITE_DONE)
        throw db::Error(QString::fromUtf8(sqlite3_errmsg(conn.handle())), rc, sql);
}

// A hit of a key search with what its place in the list is decided by.
struct KeyHit {
    bool exactKey = false;
    bool hasNum = false;
    QByteArray num; // UTF-8
    NumberSearchRow row;
};

// The statement's order "number_key(num) = :KEY desc, num asc, id": a null number sorts before any text.
bool listedBefore(const KeyHit& a, const KeyHit& b) {
    // Exact keys come first, then null numbers, then numbers by the database's text comparison,
    // and the id last.
    if (a.exactKey != b.exactKey)
        return a.exactKey;
    if (a.hasNum != b.hasNum)
        return !a.hasNum;
    if (a.hasNum) {
        const int c =
            db::compareText(a.num.constData(), int(a.num.size()), b.num.constData(), int(b.num.size()));
        if (c != 0)
            return c < 0;
    }
    return a.row.id < b.row.id;
}

// A key hit with its place in the list: bit 32 set for a longer key than the text's, the rank below.
struct PlacedHit {
    quint64 place = 0;
    qint64 id = 0;
};

// The hits come from the index in rising id order, scattered over the order's arrays: their slots are
// fetched this many hits ahead of the look-up.
constexpr size_t kLookAhead = 16;

void prefetchPlace(const NumberOrder::Snapshot& order, qint64 id) {
    // Ids are slots counted from the snapshot's first id; an id outside the arrays is not
    // prefetched.
    const qint64 slot = id - order.firstId;
    if (slot < 0 || slot >= qint64(order.rank.size()))
        return;
    __builtin_prefetch(order.rank.data() + slot);
    __builtin_prefetch(order.keyLength.data() + slot);
}

// Places are unique (ranks are) and 33 bits wide: three passes of 11 bits sort a broad search's tens of
// thousands of hits several times faster than comparisons do.
constexpr size_t kRadixFrom = 2048;

void sortByPlace(std::vector<PlacedHit>& hits) {
    // Below 2048 hits a comparison sort is used.
    if (hits.size() < kRadixFrom) {
        std::sort(hits.begin(), hits.end(),
                  [](const PlacedHit& a, const PlacedHit& b) { return a.place < b.place; });
        return;
    }
    constexpr int kDigitBits = 11;
    constexpr quint64 kDigitMask = (1u << kDigitBits) - 1;
    std::vector<PlacedHit> buffer(hits.size());
    for (int shift = 0; shift < 33; shift += kDigitBits) {
        // Counts are kept one slot up, so the partial sum gives each digit's first slot. Example:
        // digits 0, 0, 1 count [0, 2, 1], giving starts 0 and 2.
        std::array<size_t, (1u << kDigitBits) + 1> start{};
        for (const PlacedHit& h : hits)
            ++start[((h.place >> shift) & kDigitMask) + 1];
        std::partial_sum(start.begin(), start.end(), start.begin());
        for (const PlacedHit& h : hits)
            buffer[start[(h.place >> shift) & kDigitMask]++] = h;
        // Each stable pass is swapped into hits. Shifts 0, 11 and 22 cover bits 0 to 32, so hits
        // ends fully sorted.
        hits.swap(buffer);
    }
}

} // namespace

bool usesNumberKey(const QString& text) {
    return db::isSearchableKey(db::numberKey(text));
}

LazySelect numberSearchSelect(const QString& text, bool exact, bool ignoreSeparators) {
    LazySelect s;
    s.columns = kItemColumns;
    s.from = kItemTables;
    s.key = QStringLiteral("i.id");
    s.keyField = QStringLiteral("id");
    if (exact) {
        // An exact search matches the number by equality.
        s.where = QStringLiteral("i.num = :NUM");
        s.orderBy = QStringLiteral("num asc");
        s.params = {{QStringLiteral("NUM"), text}};
    } else if (ignoreSeparators && usesNumberKey(text)) {
        const QString key = db::numberKey(text);
        s.where = kKeyHits;
        s.orderBy = kKeyOrder;
        s.params = {{QStringLiteral("KEY_PHRASE"), db::numberKeyPhrase(key)}, {QStringLiteral("KEY"), key}};
        // Without a wildcard, a number that contains the text also has a key that contains the text's key.
        if (hasLikeWildcard(text)) {
            // The key match is joined with a LIKE on the number, so matches only a wildcard can
            // express still count.
            s.where = QLatin1Char('(') + s.where + QStringLiteral(" or i.num like :NUM)");
            s.params.insert(QStringLiteral("NUM"), containing(text));
        }
    } else {
        s.where = QStringLiteral("i.num like :NUM");
        s.orderBy = QStringLiteral("num asc");
        s.params = {{QStringLiteral("NUM"), containing(text)}};
    }
    return s;
}

QString numberSearchRowsSql(const LazySelect& search) {
    return search.rowsSql();
}

std::optional<std::vector<qint64>> orderedKeyHits(db::Connection& conn, const NumberOrder::Snapshot& order,
                                                  const QString& text) {
    // nullopt tells the caller to use the statement search instead.
    if (hasLikeWildcard(text) || !usesNumberKey(text))
        return std::nullopt;
    const QString key = db::numberKey(text);
    const QByteArray phrase = db::numberKeyPhrase(key).toUtf8();
    // The key's length in UTF-8 bytes, capped at 0xffff to fit quint16; it is compared with the
    // snapshot's stored key length.
    const auto keyLength = quint16(std::min<qsizetype>(key.toUtf8().size(), 0xffff));

    std::vector<qint64> ids;
    {
        // The lease ends with this scope, before the hits are placed and sorted.
        const db::StatementLease lease(conn, kHitsSql);
        sqlite3_stmt* stmt = lease.get();
        sqlite3_bind_text(stmt, 1, phrase.constData(), int(phrase.size()), SQLITE_STATIC);
        stepAll(conn, stmt, kHitsSql, [&](sqlite3_stmt* s) { ids.push_back(sqlite3_column_int64(s, 0)); });
    }

    // Exact keys first, then by rank: a hit's key contains the text's key, so it equals it exactly when
    // it is as long.
    std::vector<PlacedHit> hits(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i + kLookAhead < ids.size())
            prefetchPlace(order, ids[i + kLookAhead]);
        quint32 rank = 0;
        quint16 length = 0;
        // An id the snapshot lacks abandons the ordering, and the result is nullopt.
        if (!order.find(ids[i], rank, length))
            return std::nullopt;
        // Example: rank 7 with a longer key gives (1 << 32) | 7 = 4294967303, while an exact key
        // gives 7. So every exact-length hit precedes every longer one.
        hits[i] = {(quint64(length == keyLength ? 0 : 1) << 32) | rank, ids[i]};
    }
    sortByPlace(hits);
    // The id vector is reused for the sorted result.
    for (size_t i = 0; i < hits.size(); ++i)
        ids[i] = hits[i].id;
    return ids;
}

void forEachNumberSearchRow(db::Connection& conn, const QString& text, bool exact, bool ignoreSeparators,
                            const std::function<void(const NumberSearchRow&)>& row) {
    // Exact, separator-sensitive, keyless or wildcard searches run the statement built by
    // numberSearchSelect.
    if (exact || !ignoreSeparators || !usesNumberKey(text) || hasLikeWildcard(text)) {
        const LazySelect select = numberSearchSelect(text, exact, ignoreSeparators);
        const QString sql = numberSearchRowsSql(select);
        const db::StatementLease lease(conn, sql);
        db::bindParams(conn, lease.get(), select.params, sql);
        NumberSearchRow r;
        stepAll(conn, lease.get(), sql, [&](sqlite3_stmt* stmt) {
            r.id = sqlite3_column_int64(stmt, 0);
            r.num = columnText(stmt, 1);
            r.name = columnText(stmt, 2);
            // onPrice is true when the item has a row in our_items.
            r.onPrice = sqlite3_column_type(stmt, 3) != SQLITE_NULL;
            row(r);
        });
        return;
    }
    const QString key = db::numberKey(text);
    const QByteArray keyUtf8 = key.toUtf8();
    const QByteArray phrase = db::numberKeyPhrase(key).toUtf8();
    std::vector<KeyHit> hits;
    {
        const db::StatementLease lease(conn, kHitRowsSql);
        sqlite3_stmt* stmt = lease.get();
        sqlite3_bind_text(stmt, 1, phrase.constData(), int(phrase.size()), SQLITE_STATIC);
        stepAll(conn, stmt, kHitRowsSql, [&](sqlite3_stmt* s) {
            KeyHit hit;
            hit.row.id = sqlite3_column_int64(s, 0);
            hit.hasNum = sqlite3_column_type(s, 1) != SQLITE_NULL;
            if (hit.hasNum) {
                const auto* num = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
                hit.num = QByteArray(num, sqlite3_column_bytes(s, 1));
                // The hit's number is reduced to its key and compared byte for byte with the
                // text's key.
                hit.exactKey = db::numberKeyUtf8(hit.num.constData(), int(hit.num.size())) == keyUtf8;
            }
            hit.row.name = columnText(s, 2);
            hit.row.onPrice = sqlite3_column_type(s, 3) != SQLITE_NULL;
            hits.push_back(std::move(hit));
        });
    }
    // This gives the same order as the key statement's ORDER BY, so both paths list hits alike.
    std::sort(hits.begin(), hits.end(), listedBefore);
    for (KeyHit& hit : hits) {
        // Numbers are turned into QString only after the sort, which compares UTF-8 bytes.
        if (hit.hasNum)
            hit.row.num = QString::fromUtf8(hit.num);
        row(hit.row);
    }
}

QString categoryProducersSql() {
    // One row per producer name in the category, in name order.
    return QStringLiteral(
        "select prod_name as name from items where cid = :CID group by prod_name order by prod_name");
}

QString producerItemsSql(bool inCategory) {
    const QString sql = QStringLiteral("select id, num, descr, (select id from our_items oi where oi.id = "
                                       "items.id) as idPrice from items where prod_name = :NAME");
    // With inCategory, the producer's items are narrowed to the category as well.
    return inCategory ? sql + QStringLiteral(" and cid = :CID") : sql;
}
