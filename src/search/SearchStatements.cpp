#include "SearchStatements.h"

#include "platform/db/Connection.h"
#include "platform/db/NumberKey.h"

#include <algorithm>
#include <sqlite3.h>

namespace {

bool hasLikeWildcard(const QString& text) {
    return text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_'));
}

// The LIKE pattern of the numbers that contain the text.
QString containing(const QString& text) {
    return QLatin1Char('%') + text + QLatin1Char('%');
}

const QString kItemColumns = QStringLiteral("i.id, i.num, i.prod_name as name, oi.id as idPrice, i.descr");
const QString kItemTables = QStringLiteral("(items i left join our_items oi on(oi.id = i.id))");
const QString kKeyHits =
    QStringLiteral("i.id in (select rowid from ITEMS_NUM_KEY where ITEMS_NUM_KEY match :KEY_PHRASE)");
const QString kKeyOrder = QStringLiteral("number_key(i.num) = :KEY desc, num asc");
const QString kHitsSql =
    QStringLiteral("select rowid from ITEMS_NUM_KEY where ITEMS_NUM_KEY match :KEY_PHRASE");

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
    if (hasLikeWildcard(text) || !usesNumberKey(text))
        return std::nullopt;
    const QString key = db::numberKey(text);
    const QByteArray phrase = db::numberKeyPhrase(key).toUtf8();
    const auto keyLength = quint16(std::min<qsizetype>(key.toUtf8().size(), 0xffff));

    // Exact keys first, then by rank: a hit's key contains the text's key, so it equals it exactly when
    // it is as long.
    std::vector<std::pair<quint64, qint64>> hits;
    const db::StatementLease lease(conn, kHitsSql);
    sqlite3_stmt* stmt = lease.get();
    sqlite3_bind_text(stmt, 1, phrase.constData(), int(phrase.size()), SQLITE_STATIC);
    int rc = SQLITE_ROW;
    bool covered = true;
    while (covered && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(stmt, 0);
        quint32 rank = 0;
        quint16 length = 0;
        covered = order.find(id, rank, length);
        hits.emplace_back((quint64(length == keyLength ? 0 : 1) << 32) | rank, id);
    }
    if (covered && rc != SQLITE_DONE)
        throw db::Error(QString::fromUtf8(sqlite3_errmsg(conn.handle())), rc, kHitsSql);
    if (!covered)
        return std::nullopt;
    std::sort(hits.begin(), hits.end());
    std::vector<qint64> ids;
    ids.reserve(hits.size());
    for (const auto& hit : hits)
        ids.push_back(hit.second);
    return ids;
}

QString categoryProducersSql() {
    return QStringLiteral(
        "select prod_name as name from items where cid = :CID group by prod_name order by prod_name");
}

QString producerItemsSql(bool inCategory) {
    const QString sql = QStringLiteral("select id, num, descr, (select id from our_items oi where oi.id = "
                                       "items.id) as idPrice from items where prod_name = :NAME");
    return inCategory ? sql + QStringLiteral(" and cid = :CID") : sql;
}
