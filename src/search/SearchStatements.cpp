#include "SearchStatements.h"

#include "catalogue/IdLists.h"
#include "platform/db/NumberKey.h"

namespace {

bool hasLikeWildcard(const QString& text) {
    return text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_'));
}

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
    return QStringLiteral(
               "select i.id, i.num, i.prod_name as name, oi.id as idPrice, i.descr from (items i left "
               "join our_items oi on(oi.id = i.id)) where i.id in (select rowid from ITEMS_NUM_KEY where "
               "ITEMS_NUM_KEY match :KEY_PHRASE)") +
           likeToo + QStringLiteral(" order by number_key(i.num) = :KEY desc, num asc");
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

QString analogListSql(const IdSet& ids) {
    return QStringLiteral(
               "select id, num, descr,(select id from our_items oi where oi.id = items.id) as idPrice, "
               "prod_name as name2 from items where items.id in(") +
           joinIds(ids) + QStringLiteral(") order by prod_name asc");
}
