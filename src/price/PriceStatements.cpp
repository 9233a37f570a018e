/*
 * Builds the SQL text of the price window's statements: the category tree, a category's items, the
 * flat list, finds and the export, plus filtered forms that splice in a clause from
 * buildFilterClause. Such a clause begins " AND (" and has no closing parenthesis. Each filtered
 * statement therefore either appends the clause after an existing where and adds ")", or strips
 * the leading "AND" first. priceViewState picks a mode's source, and itemListStatement picks that
 * source's statement.
 */
#include "PriceStatements.h"

#include "catalogue/IdLists.h"
#include "platform/db/LazySelect.h"
#include "platform/db/StatementLines.h"
#include "platform/text/RussianFormat.h"
#include "price/FilterClause.h"

#include <QDateTime>
#include <QStringList>

namespace {

// ITEMS.NUM's length limit (its CHECK).
constexpr int kLongestNumber = 50;

} // namespace

// A category is listed when it is some category's parent or holds items; children follow their
// parent, ordered by ORD.
QString categoryTreeStatement() {
    return statementLines({"select ID,", "PARENT_ID,", "NAME, ORD", "from ITREE",
                           "where ID in (select PARENT_ID from itree)",
                           "OR ID in (select distinct cid from items)", "order by PARENT_ID, ORD"});
}

QString categoryItemsStatement() {
    return statementLines({"select OI.ID,", "OI.GR_ID,", "OI.PRICE,", "OI.REAL_PRICE,", "I.DESCR,",
                           "I.PROD_NAME as NAME,", "GD.DESCR as GR_DESCR,",
                           "GD.DISC_VAL, GD.DISC_VAL*100 as DISC_VAL_NEW,", "OI.SPEC_PRICE,",
                           "I.NUM,OI.OST,OI.OST_DEP,I.CID, OI.BONUS", "from ",
                           "(OUR_ITEMS OI left join ITEMS I on(I.ID=OI.ID))",
                           "left join gr_discounts GD on(GD.ID=OI.GR_ID)", "where I.CID=:ID"});
}

QString remainsStatement() {
    return statementLines({"SELECT * from REMS_DEPART r", "where r.our_items_id = :id", "order by r.ORD"});
}

// The scalar subselects give a null idPrice, PRICE and OST for an item that is not in OUR_ITEMS.
QString analogsStatement(const IdSet& ids) {
    return QStringLiteral(
               "select id, num, DESCR, (select id from our_items oi where oi.id = items.id) as idPrice, "
               "(select PRICE from our_items oi where oi.id = items.id) as PRICE, (select oi.OST from "
               "our_items oi where oi.id = items.id) as OST, prod_name as name2 from items where "
               "items.id in (") +
           joinIds(ids) + QStringLiteral(") order by prod_name asc ");
}

QString flatStatement() {
    return QStringLiteral(
        "select OI.ID, OI.GR_ID, OI.PRICE, OI.REAL_PRICE, I.DESCR, I.PROD_NAME as NAME, "
        "GD.DESCR as GR_DESCR, GD.DISC_VAL, GD.DISC_VAL*100 as DISC_VAL_NEW, OI.SPEC_PRICE, "
        "I.NUM, OI.OST, OI.OST_DEP, I.CID, OI.BONUS  from  (OUR_ITEMS OI left join ITEMS I "
        "on(I.ID=OI.ID))  left join gr_discounts GD on(GD.ID=OI.GR_ID)");
}

// The first half ends inside the inner where, so a clause's " AND (" adds to its joins; the ")" in
// filteredTreeStatement closes it. The second half closes the derived table, which lists each
// matching item's category and that category's parent.
QString treeStatementFirstHalf() {
    return QStringLiteral(
        " select distinct T.ID, T.PARENT_ID, T.NAME, T.ORD from ITREE as T, (select distinct "
        "TR.ID, TR.PARENT_ID from items as I, OUR_ITEMS as OI, ITREE as TR, GR_DISCOUNTS GD "
        "where OI.ID = I.ID AND TR.ID = I.CID AND GD.ID = OI.GR_ID ");
}

QString treeStatementSecondHalf() {
    return QStringLiteral(") as TR1 where T.ID = TR1.ID OR T.ID = TR1.PARENT_ID ORDER BY T.PARENT_ID, T.ORD");
}

QString priceCountStatement() {
    return QStringLiteral("select count(*) as cnt from our_items");
}

// The statement ends in "where I.CID=:ID", so the clause narrows the category's items and the ")"
// closes it.
QString filteredCategoryItemsStatement(const QString& clause) {
    return categoryItemsStatement() + clause + QLatin1Char(')');
}

QString filteredTreeStatement(const QString& clause) {
    return treeStatementFirstHalf() + clause + QLatin1Char(')') + treeStatementSecondHalf();
}

// mid(4) drops " AND" and keeps " (", so " AND (I.NUM LIKE :F1" becomes " (I.NUM LIKE :F1)". This
// needs a clause that starts with " AND (".
QString filteredListCondition(const QString& clause) {
    return clause.mid(4) + QLatin1Char(')');
}

QString filteredListStatement(const QString& clause) {
    return flatStatement() + QStringLiteral(" where \n") + filteredListCondition(clause);
}

// Joins ITREE so each matched row carries its category id, read as the second column.
QString findStatement(const QString& clause) {
    return QStringLiteral(
               "select OI.ID, IT.ID as TREE_ID from ((OUR_ITEMS OI left join ITEMS I on(I.ID=OI.ID)) "
               "left join gr_discounts GD on(GD.ID=OI.GR_ID)) left join ITREE IT on(IT.ID = I.CID)"
               " where \n") +
           filteredListCondition(clause);
}

QString exportAllStatement() {
    return QStringLiteral(
        "select OI.ID, OI.PRICE, OI.REAL_PRICE, I.DESCR, I.PROD_NAME as NAME,  GD.DESCR as GR_DESCR, "
        "OI.SPEC_PRICE, I.NUM, OI.OST, OI.OST_DEP, OI.BONUS, IT.NAME as CATNAME  from ((OUR_ITEMS OI left "
        "join "
        "ITEMS I on(I.ID=OI.ID))  left join gr_discounts GD on(GD.ID=OI.GR_ID))  left join ITREE IT "
        "on(IT.ID=I.CID)");
}

// Decided by the clause's text through clauseFiltersNumber.
bool filterNeedsListMode(const QString& clause) {
    return clauseFiltersNumber(clause);
}

QString sortKey(const QString& field) {
    const QString upper = field.toUpper();
    if (upper == QLatin1String("DESCR"))
        return QStringLiteral("I.DESCR");
    if (upper == QLatin1String("GR_DESCR"))
        return QStringLiteral("GD.DESCR");
    // Aliases of the select list: the key statement names only the row key, so they are spelt out.
    if (upper == QLatin1String("NAME"))
        return QStringLiteral("I.PROD_NAME");
    if (upper == QLatin1String("DISC_VAL_NEW"))
        return QStringLiteral("GD.DISC_VAL*100");
    return upper;
}

// The surrounding spaces keep the direction apart from the key and from anything appended after
// it.
QString sortDirection(bool descending) {
    return descending ? QStringLiteral(" desc ") : QStringLiteral(" asc ");
}

QString sortedFlatStatement(const QString& field, bool descending) {
    return flatStatement() + QStringLiteral(" order by ") + sortKey(field) + sortDirection(descending);
}

// Tree mode wins over the filter. Only the unfiltered flat list sets the last two flags.
PriceViewState priceViewState(bool treeMode, bool filterOn) {
    if (treeMode)
        return {PriceSource::CategoryItems, true, false, false};
    if (filterOn)
        return {PriceSource::FilteredList, false, false, false};
    return {PriceSource::PriceList, false, true, true};
}

// The unfiltered price list gets an empty statement here.
QString itemListStatement(bool treeMode, bool filterOn, const QString& clause) {
    switch (priceViewState(treeMode, filterOn).source) {
    case PriceSource::CategoryItems:
        return filterOn ? filteredCategoryItemsStatement(clause) : categoryItemsStatement();
    case PriceSource::FilteredList:
        return filteredListStatement(clause);
    case PriceSource::PriceList:
        break;
    }
    return {};
}

// Only panels 2, 3 and 4 have hints; any other number gets an empty text.
QString statusPanelHint(int panel) {
    switch (panel) {
    case 2:
        return QStringLiteral("Дата и время");
    case 3:
        return QStringLiteral("Фильтр");
    case 4:
        return QStringLiteral("Дата последнего обновления");
    default:
        return {};
    }
}

QString lastUpdateText(const QDateTime& newest) {
    // An invalid time means no update file had a valid date.
    if (!newest.isValid())
        return QStringLiteral("Обновлений не было");
    return QStringLiteral("Последнее обновление: ") + formatDate(newest.date()) + QLatin1Char(' ') +
           newest.time().toString(QStringLiteral("hh:mm"));
}

QString numberPrefixKeys(const QString& prefix, QVariantMap& params) {
    // An empty prefix gives no statement and adds no params.
    if (prefix.isEmpty())
        return {};
    // Under RU_NOCASE every number starting with the prefix (as the case-folded LIKE compares) lies in
    // [prefix, prefix + U+10FFFF repeated up to the longest number]: a number's characters never weigh
    // more than U+10FFFF. ITEMS_NUM answers the range and holds the number, so no row is read.
    QString highest = prefix;
    // For example, prefix "AB" gives the range from "AB" to "AB" followed by 50 copies of
    // U+10FFFF. The LIKE on kPrefixParam then checks each key in the range, and its escape lets a
    // caller escape % and _.
    const QString last = QString::fromUcs4(U"\U0010FFFF", 1);
    for (int i = 0; i < kLongestNumber; ++i)
        highest += last;
    params.insert(QStringLiteral("GRID_NUM_LO"), prefix);
    params.insert(QStringLiteral("GRID_NUM_HI"), highest);
    return QStringLiteral(
               "select ID from ITEMS where NUM >= :GRID_NUM_LO and NUM <= :GRID_NUM_HI and NUM like :") +
           LazySelect::kPrefixParam + QStringLiteral(" escape '\\'");
}
