#include "SearchStatements.h"

#include "catalogue/IdLists.h"
#include "platform/db/Connection.h"
#include "platform/db/NumberKey.h"

#include <algorithm>
#include <sqlite3.h>

namespace {

bool hasLikeWildcard(const QString& text) {
    return text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_'));
}

const QString kItemColumns = QStringLiteral("i.id, i.num, i.prod_name as name, oi.id as idPrice, i.descr");
const QString kItemTables = QStringLiteral("(items i left join our_items oi on(oi.id = i.id))");
const QString kKeyHits =
    QStringLiteral("i.id in (select rowid from ITEMS_NUM_KEY where ITEMS_NUM_KEY match :KEY_PHRASE)");
const QString kKeyOrder = QStringLiteral("number_key(i.num) = :KEY desc, num asc");
const QString kHitsSql =
    QStringLiteral("select rowid from ITEMS_NUM_KEY where ITEMS_NUM_KEY match :KEY_PHRASE");

} // namespace

QString numberSearchSql(bool exact) {
    if (exact)
        return QStringLiteral(
            "select i.id, i.num, i.prod_name as name, oi.id as idPrice, i.descr from (items i left "
            "join our_items oi on(oi.id = i.id)) where i.num = :NUM order by num asc");
    return QStringLiteral(
        "select i.id, i.num, i.prod_name as name, oi.id as idPrice, i.descr  from (items i left "
        "join our_items oi on(oi.id = i.id)) where i.num like :NUM order by num asc");
}

QVariantMap numberSearchParams(const QString& text, bool exact) {
    return {{QStringLiteral("NUM"), exact ? text : QLatin1Char('%') + text + QLatin1Char('%')}};
}

bool usesNumberKey(const QString& text) {
    return db::isSearchableKey(db::numberKey(text));
}

QString numberKeySearchSql(const QString& text) {
    // Without a wildcard, a number that contains the text also has a key that contains the text's key.
    const QString likeToo = hasLikeWildcard(text) ? QStringLiteral(" or i.num like :NUM") : QString();
    return QStringLiteral("select ") + kItemColumns + QStringLiteral(" from ") + kItemTables +
           QStringLiteral(" where ") + kKeyHits + likeToo + QStringLiteral(" order by ") + kKeyOrder;
}

QVariantMap numberKeySearchParams(const QString& text) {
    const QString key = db::numberKey(text);
    QVariantMap params{{QStringLiteral("KEY_PHRASE"), db::numberKeyPhrase(key)},
                       {QStringLiteral("KEY"), key}};
    if (hasLikeWildcard(text))
        params.insert(QStringLiteral("NUM"), QLatin1Char('%') + text + QLatin1Char('%'));
    return params;
}

NumberSearch numberSearch(const QString& text, bool ignoreSeparators) {
    if (ignoreSeparators && usesNumberKey(text))
        return {numberKeySearchSql(text), numberKeySearchParams(text)};
    return {numberSearchSql(false), numberSearchParams(text, false)};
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
        s.params = numberSearchParams(text, true);
    } else if (ignoreSeparators && usesNumberKey(text)) {
        s.where = kKeyHits;
        if (hasLikeWildcard(text))
            s.where = QLatin1Char('(') + s.where + QStringLiteral(" or i.num like :NUM)");
        s.orderBy = kKeyOrder;
        s.params = numberKeySearchParams(text);
    } else {
        s.where = QStringLiteral("i.num like :NUM");
        s.orderBy = QStringLiteral("num asc");
        s.params = numberSearchParams(text, false);
    }
    return s;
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

QString analogListSql(const IdSet& ids) {
    return QStringLiteral(
               "select id, num, descr,(select id from our_items oi where oi.id = items.id) as idPrice, "
               "prod_name as name2 from items where items.id in(") +
           joinIds(ids) + QStringLiteral(") order by prod_name asc");
}
