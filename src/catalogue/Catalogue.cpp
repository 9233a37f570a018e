/*
 * Builds the data module: it opens the home folder's database, creates the shared queries,
 * upgrades the schema, reads customer and proxy parameters from PARAMETR, and fills the lists and
 * trees that windows copy. Trees and lists are rebuilt only while listsDirty is set; refreshTrees
 * and refreshLists clear it. Both also reset the flags of the two deferred lists (stock texts and
 * producer categories), so those are read again on their next use. Each tree step runs inside
 * runStep, so an AppError is logged and the remaining steps still run.
 */
#include "Catalogue.h"

#include <QDebug>
#include <optional>

#include "HomeFolder.h"
#include "catalogue/IdLists.h"
#include "platform/AppError.h"
#include "platform/db/Schema.h"
#include "platform/db/StatementLines.h"
#include "platform/desktop/Prompts.h"

namespace {

// Each tree step runs on its own: a failure leaves that tree as far as it got, and goes to the log (the
// window shows what was read).
template <typename Step> void runStep(Step&& step) {
    try {
        // Only AppError is caught; any other exception leaves the step and reaches the caller.
        step();
    } catch (const AppError& e) {
        qWarning().noquote() << "catalogue list not read:" << e.message();
    }
}

} // namespace

// The left joins keep every OUR_ITEMS row even without a matching item or discount group; the
// columns of a missing match read null.
QString Catalogue::priceListSql() {
    return statementLines(
        {"select OI.ID, OI.GR_ID, OI.PRICE, OI.REAL_PRICE, I.DESCR, I.PROD_NAME as NAME, GD.DESCR as "
         "GR_DESCR, GD.DISC_VAL, GD.DISC_VAL*100 as DISC_VAL_NEW, OI.SPEC_PRICE,  I.NUM,OI.OST, OI.BONUS, "
         "I.CID ",
         "from ((OUR_ITEMS OI left join ITEMS I on(I.ID=OI.ID)) ",
         "left join gr_discounts GD on(GD.ID=OI.GR_ID))"});
}

Catalogue::Catalogue(const QString& homeFolder, const db::ProgressCallback& upgradeProgress)
    : m_home(homeFolder) {
    listsDirty = true;
    // The open error is kept instead of rethrown at once, so the query objects below are still
    // created on the connection before the constructor fails.
    std::optional<db::Error> openError;
    try {
        connection.close();
        connection.open(databasePath(m_home));
    } catch (const db::Error& e) {
        openError = e;
        showError(QStringLiteral("Ошибка подключения БД!"), QString());
    }

    // All queries are bound to the connection even when it did not open, so each member pointer is
    // set before the check below.
    scratchQuery = std::make_unique<db::Query>(connection);
    scratchCommand = std::make_unique<db::Command>(connection);
    const QString itemList = statementLines({"select items.id,", "       num,", "       prod_name as name ",
                                             "from items", "where num like '%' order by num asc"});
    itemsByNumber = std::make_unique<db::Query>(connection, itemList);
    otherItemsByNumber = std::make_unique<db::Query>(connection, itemList);
    remainsQuery =
        std::make_unique<db::Query>(connection, statementLines({"select distinct OST", "from OUR_ITEMS"}));
    // The distinct groups and producers of the price list, walked along their indexes from value to value
    // instead of reading every price row.
    discountGroupQuery = std::make_unique<db::Query>(
        connection,
        statementLines(
            {"with recursive G(ID) as (", "  select min(GR_ID) from OUR_ITEMS", "  union all",
             "  select (select min(GR_ID) from OUR_ITEMS where GR_ID > G.ID) from G where G.ID is not null)",
             "select distinct GD.DESCR", "from (select ID from G where ID is not null",
             "      union all select null where exists(select 1 from OUR_ITEMS where GR_ID is null)) U",
             "left join GR_DISCOUNTS GD on(GD.ID=U.ID)", "ORDER BY GD.DESCR"}));
    producerQuery = std::make_unique<db::Query>(
        connection,
        statementLines(
            {"with recursive P(NAME) as (", "  select min(PROD_NAME) from ITEMS", "  union all",
             "  select (select min(PROD_NAME) from ITEMS where PROD_NAME > P.NAME) from P",
             "  where P.NAME is not null)", "select NAME from (",
             "  select null as NAME where exists(select 1 from ITEMS I join OUR_ITEMS OI on(OI.ID=I.ID)",
             "                                   where I.PROD_NAME is null)", "  union all",
             "  select NAME from P where NAME is not null and exists(",
             "    select 1 from ITEMS I join OUR_ITEMS OI on(OI.ID=I.ID) where I.PROD_NAME=P.NAME))",
             "ORDER BY 1 COLLATE RU_NOCASE"}));
    priceListQuery = std::make_unique<db::Query>(connection, priceListSql());

    if (!connection.isOpen())
        throw *openError; // what loadParameters would fail on, with the reason the file did not open
    // The upgrade has to run before loadParameters, which reads PARAMETR columns of the current
    // schema.
    db::requireCurrentSchema(connection, upgradeProgress);
    loadParameters();
    loadProxySettings();
    // Compiled, not read: the price list is read in chunks by the views that show it.
    priceListQuery->prepare();
    // NumberOrder is given the file path, not this connection.
    numberOrder = std::make_unique<NumberOrder>(connection.path());
}

Catalogue::~Catalogue() = default;

void Catalogue::loadParameters() {
    scratchQuery->close();
    scratchQuery->setSql(QStringLiteral("select * from PARAMETR"));
    scratchQuery->open();
    // Only the first row returned is read: PARAMETR is used as a one-row table.
    customerCodeVersion = scratchQuery->field(QStringLiteral("POK_V")).asString();
    customerCode = scratchQuery->field(QStringLiteral("POK_ART")).asString();
    branchCode = scratchQuery->field(QStringLiteral("BRANCH")).asString();
    branchName = scratchQuery->field(QStringLiteral("BRANCH_DESCR")).asString();
    dataVersion = scratchQuery->field(QStringLiteral("VERSION")).asString();
    // For example, customer code "123" with version "4" gives the stem "123_4".
    customerFileStem = customerCode + QLatin1Char('_') + customerCodeVersion;
    scratchQuery->close();
}

void Catalogue::loadProxySettings() {
    scratchQuery->close();
    // Opens the same statement again on its own, so this method can be called without
    // loadParameters.
    scratchQuery->setSql(QStringLiteral("select * from PARAMETR"));
    scratchQuery->open();
    proxy.useProxy = scratchQuery->field(QStringLiteral("USE_PROXY")).asInt();
    proxy.server = scratchQuery->field(QStringLiteral("PROXY_SERVER")).asString();
    proxy.port = scratchQuery->field(QStringLiteral("PROXY_PORT")).asString();
    proxy.user = scratchQuery->field(QStringLiteral("PROXY_USER")).asString();
    proxy.password = scratchQuery->field(QStringLiteral("PROXY_PASS")).asString();
    proxy.type = scratchQuery->field(QStringLiteral("PROXY_TYPE")).asString();
    scratchQuery->close();
}

// The list is cleared first and the query reopened, so each call reads fresh rows; if the open
// throws, the list stays empty.
void Catalogue::fillList(db::Query& query, QStringList& combo) {
    combo.clear();
    query.close();
    query.open();
    for (query.first(); !query.eof(); query.next())
        combo << query.field(0).asString();
    query.close();
}

void Catalogue::fillProducers(TreeNodes& tree) {
    // Every distinct producer of the items, walked along the index from name to name.
    db::Query q(
        connection,
        statementLines({"with recursive P(NAME) as (", "  select min(PROD_NAME) from ITEMS", "  union all",
                        "  select (select min(PROD_NAME) from ITEMS where PROD_NAME > P.NAME) from P",
                        "  where P.NAME is not null)",
                        "select null as name where exists(select 1 from ITEMS where PROD_NAME is null)",
                        "union all", "select NAME from P where NAME is not null",
                        "order by 1 COLLATE RU_NOCASE"}));
    q.open();
    for (; !q.eof(); q.next()) {
        TreeNode node;
        node.caption = q.field(0).asString();
        node.name = node.caption;
        tree.push_back(std::move(node));
    }
}

void Catalogue::fillCategoryTree(TreeNodes& tree) {
    // Mode 0 with an empty set takes every row, starting from parent 1, so the top level holds the
    // children of category 1 and not category 1 itself.
    fillTree(connection, tree, nullptr, 0, IdSet(), QStringLiteral("name"), QStringLiteral("parent_id"),
             QStringLiteral("id"), QStringLiteral("itree"), 1);
}

void Catalogue::refreshTrees() {
    // A clean state returns at once, so repeated calls cost nothing until listsDirty is set again.
    if (!listsDirty)
        return;
    runStep([&] {
        // Each tree is cleared before it is refilled, so a failed step leaves a partial tree and
        // no stale nodes.
        categoryTree.clear();
        fillCategoryTree(categoryTree);
    });
    runStep([&] {
        producerTree.clear();
        fillProducers(producerTree);
    });
    runStep([&] {
        editorCategoryTree.clear();
        fillCategoryTree(editorCategoryTree);
    });
    // The item lists hold the whole catalogue: only lists that a window has opened are read again.
    runStep([&] {
        // Reopening only open queries keeps unopened lists unread.
        if (itemsByNumber->isOpen())
            itemsByNumber->open();
    });
    runStep([&] {
        if (otherItemsByNumber->isOpen())
            otherItemsByNumber->open();
    });
    forgetDeferredLists();
    // The flag is cleared even when a step failed, so a partial tree stays until listsDirty is set
    // again.
    listsDirty = false;
}

void Catalogue::refreshLists() {
    if (!listsDirty)
        return;
    // Only the discount groups are reread here, yet listsDirty is cleared, so a refreshTrees
    // called after this returns without reading the trees.
    fillList(*discountGroupQuery, discountGroupList);
    forgetDeferredLists();
    listsDirty = false;
}

void Catalogue::forgetDeferredLists() {
    m_remainsRead = false;
    m_producerCategoriesRead = false;
}

const QStringList& Catalogue::remainsList() {
    // The read flag is set before reading, so a failed read is not retried on each call; it is
    // retried after forgetDeferredLists or while listsDirty is set.
    if (!m_remainsRead || listsDirty) {
        m_remainsRead = true;
        m_remainsList.clear();
        runStep([&] { fillList(*remainsQuery, m_remainsList); });
    }
    return m_remainsList;
}

const TreeNodes& Catalogue::producerCategoryTree() {
    if (!m_producerCategoriesRead || listsDirty) {
        m_producerCategoriesRead = true;
        m_producerCategoryTree.clear();
        runStep([&] {
            // This depends on producerTree filled by refreshTrees; with no producers, the tree
            // stays empty.
            if (producerTree.empty())
                return;
            // The first producer may be the null entry, which fillProducers puts first when some
            // item has no producer.
            const IdSet set = producerCategories(connection, producerTree.front().name, QStringLiteral("id"),
                                                 QStringLiteral("parent_id"), QStringLiteral("itree"),
                                                 QStringLiteral("cid"));
            // Mode 1 keeps only categories in the collected set, still starting from parent 1.
            fillTree(connection, m_producerCategoryTree, nullptr, 1, set, QStringLiteral("name"),
                     QStringLiteral("parent_id"), QStringLiteral("id"), QStringLiteral("itree"), 1);
        });
    }
    return m_producerCategoryTree;
}
