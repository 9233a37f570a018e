/*
 * Holds the data module: it opens the home's database, builds the shared queries, reads the
 * customer and proxy parameters from PARAMETR, and fills the lists and trees that windows copy.
 * The constructor creates every query even when the open fails and only then throws, so that
 * failure arrives with the reason the file did not open. RefreshTrees and RefreshCombos both
 * rebuild only while ListsDirty is set, and both clear it. Once one of them has run, the other
 * does nothing until the flag is set again.
 */
#include "Dm.h"

#include "HomeFolder.h"
#include "Prompts.h"
#include "crossref/U_types.h"

namespace {

// Joins the parts with newlines, so each given part becomes one line of the SQL text.
QString lines(std::initializer_list<const char*> parts) {
    QStringList out;
    for (const char* p : parts)
        out << QString::fromUtf8(p);
    return out.join(QLatin1Char('\n'));
}

// Each tree step runs on its own: a failure leaves that tree as far as it got.
template <typename Step> void runStep(Step&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

} // namespace

// The left joins keep every OUR_ITEMS row, even one that has no ITEMS row or no discount group.
// Those columns are then null.
QString TF_DM::priceListSql() {
    return lines(
        {"select OI.ID, OI.GR_ID, OI.PRICE, OI.REAL_PRICE, I.DESCR, I.PROD_NAME as NAME, GD.DESCR as "
         "GR_DESCR, GD.DISC_VAL, GD.DISC_VAL*100 as DISC_VAL_NEW, OI.SPEC_PRICE,  I.NUM,OI.OST, OI.BONUS, "
         "I.CID ",
         "from ((OUR_ITEMS OI left join ITEMS I on(I.ID=OI.ID)) ",
         "left join gr_discounts GD on(GD.ID=OI.GR_ID))"});
}

// Set so that the first refresh fills everything.
TF_DM::TF_DM(const QString& homeFolder) : m_home(homeFolder) {
    ListsDirty = true;
    QString openError;
    try {
        DB.close();
        DB.open(databasePath(m_home));
    } catch (const db::Error& e) {
        openError = e.message();
        // The message shown is generic. The driver's text is kept in openError for the throw
        // below.
        ShowError(QStringLiteral("Ошибка подключения БД!"), QString());
    }

    // Created even on a closed connection, so none of these members is ever null after
    // construction.
    ADOTemp = std::make_unique<db::Query>(DB);
    ADOCTemp = std::make_unique<db::Command>(DB);
    const QString itemList = lines({"select items.id,", "       num,", "       prod_name as name ",
                                    "from items", "where num like '%' order by num asc"});
    // ods2 and ods3 run the same SQL but are separate cursors, so two windows can each hold their
    // own position.
    ods2 = std::make_unique<db::Query>(DB, itemList);
    ods3 = std::make_unique<db::Query>(DB, itemList);
    Q_OST = std::make_unique<db::Query>(DB, lines({"select distinct OST", "from OUR_ITEMS"}));
    Q_GrDisc = std::make_unique<db::Query>(
        DB, lines({"select distinct GD.DESCR", "from OUR_ITEMS OI ",
                   "left join GR_DISCOUNTS GD on(GD.ID=OI.GR_ID)", "ORDER BY GD.DESCR"}));
    Q_Prod = std::make_unique<db::Query>(
        DB, lines({"select distinct I.PROD_NAME as NAME", "from ",
                   "OUR_ITEMS OI left join ITEMS I on(I.ID=OI.ID)", "ORDER BY 1"}));
    Q_PriceList = std::make_unique<db::Query>(DB, priceListSql());

    if (!DB.isOpen())
        throw db::Error(openError); // what LoadParams would fail on, with the reason the file did not open
    LoadParams();
    LoadProxy();
    // Compiled, not read: the price list is read in chunks by the views that show it.
    Q_PriceList->prepare();
}

TF_DM::~TF_DM() = default;

// Reads the current row of PARAMETR right after open. For example, code "123" with version "4"
// gives the file stem "123_4".
void TF_DM::LoadParams() {
    ADOTemp->close();
    ADOTemp->setSql(QStringLiteral("select * from PARAMETR"));
    ADOTemp->open();
    CustomerCodeVersion = ADOTemp->field(QStringLiteral("POK_V")).asString();
    CustomerCode = ADOTemp->field(QStringLiteral("POK_ART")).asString();
    BranchCode = ADOTemp->field(QStringLiteral("BRANCH")).asString();
    BranchName = ADOTemp->field(QStringLiteral("BRANCH_DESCR")).asString();
    DataVersion = ADOTemp->field(QStringLiteral("VERSION")).asString();
    CustomerFileStem = CustomerCode + QLatin1Char('_') + CustomerCodeVersion;
    ADOTemp->close();
}

void TF_DM::LoadProxy() {
    ADOTemp->close();
    ADOTemp->setSql(QStringLiteral("select * from PARAMETR"));
    ADOTemp->open();
    Proxy.useProxy = ADOTemp->field(QStringLiteral("USE_PROXY")).asInt();
    Proxy.server = ADOTemp->field(QStringLiteral("PROXY_SERVER")).asString();
    Proxy.port = ADOTemp->field(QStringLiteral("PROXY_PORT")).asString();
    Proxy.user = ADOTemp->field(QStringLiteral("PROXY_USER")).asString();
    Proxy.password = ADOTemp->field(QStringLiteral("PROXY_PASS")).asString();
    Proxy.type = ADOTemp->field(QStringLiteral("PROXY_TYPE")).asString();
    ADOTemp->close();
}

// Empties combo first, then appends column 0 of each row in the query's order. The query is left
// closed.
void TF_DM::FillCombo(db::Query& query, QStringList& combo) {
    combo.clear();
    query.close();
    query.open();
    for (query.first(); !query.eof(); query.next())
        combo << query.field(0).asString();
    query.close();
}

// Appends to tree without clearing it, one node per producer because of the group by. Caption and
// name are the same text.
void TF_DM::FillProducers(TreeNodes& tree) {
    db::Query q(DB,
                QStringLiteral("select prod_name as name from items group by prod_name order by prod_name"));
    q.open();
    for (; !q.eof(); q.next()) {
        TreeNode node;
        node.caption = q.field(0).asString();
        node.name = node.caption;
        tree.push_back(std::move(node));
    }
}

void TF_DM::fillCategoryTree(TreeNodes& tree) {
    FillTree(DB, tree, nullptr, 0, IdSet(), QStringLiteral("name"), QStringLiteral("parent_id"),
             QStringLiteral("id"), QStringLiteral("itree"), 1);
}

void TF_DM::RefreshTrees() {
    if (!ListsDirty)
        return;
    runStep([&] {
        CategoryTree.clear();
        fillCategoryTree(CategoryTree);
    });
    runStep([&] {
        ProducerTree.clear();
        FillProducers(ProducerTree);
    });
    runStep([&] {
        ProducerCategoryTree.clear();
        // Built for the first producer only, which is the alphabetically first one because
        // FillProducers orders by name. It stays empty when there are no producers.
        if (ProducerTree.empty())
            return;
        const IdSet set = CollectProducerCategories(DB, ProducerTree.front().name, QStringLiteral("id"),
                                                    QStringLiteral("parent_id"), QStringLiteral("itree"),
                                                    QStringLiteral("cid"));
        FillTree(DB, ProducerCategoryTree, nullptr, 1, set, QStringLiteral("name"),
                 QStringLiteral("parent_id"), QStringLiteral("id"), QStringLiteral("itree"), 1);
    });
    runStep([&] {
        EditorCategoryTree.clear();
        fillCategoryTree(EditorCategoryTree);
    });
    // The item lists hold the whole catalogue: only lists that a window has opened are read again.
    runStep([&] {
        // Reopened only if a window had opened it, so the catalogue is not read for lists that
        // nobody shows.
        if (ods2->isOpen())
            ods2->open();
    });
    runStep([&] {
        if (ods3->isOpen())
            ods3->open();
    });
    ListsDirty = false;
}

void TF_DM::RefreshCombos() {
    if (!ListsDirty)
        return;
    // The discount group names and the distinct stock values, each in the order its query returns.
    FillCombo(*Q_GrDisc, DiscGroupList);
    FillCombo(*Q_OST, RemainsList);
    ListsDirty = false;
}
