/*
 * Tests the Catalogue class directly: reading customer parameters and proxy settings, building the
 * producer and discount-group lists, and building the category and producer trees, plus the errors
 * raised on a damaged database. Each test gets a fresh home from init; seed fills it through
 * CatalogueBuilder on a connection the test keeps open, so it can change rows under a live
 * Catalogue. shape and ids flatten trees so whole trees can be compared in one line. listsDirty
 * controls refreshing: refreshTrees rebuilds only while it is set, and clears it.
 */
#include "support/CatalogueBuilder.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "platform/db/Query.h"

#include <QtTest>

namespace {

// caption/children as "A(B,C(D))" so that whole trees compare in one line.
QString shape(const TreeNodes& nodes) {
    // Leaves print as their caption alone, for example the two top nodes under the seeded root
    // give "Двигатель(Фильтры масляные),Подвеска(Амортизаторы)".
    QStringList parts;
    for (const TreeNode& n : nodes)
        parts << (n.children.empty() ? n.caption
                                     : n.caption + QLatin1Char('(') + shape(n.children) + QLatin1Char(')'));
    return parts.join(QLatin1Char(','));
}

// Collects IDs parent first, then its children, so the seeded tree gives {2, 3, 4, 5}.
QList<int> ids(const TreeNodes& nodes) {
    QList<int> out;
    for (const TreeNode& n : nodes) {
        out << n.id;
        out << ids(n.children);
    }
    return out;
}

} // namespace

class TstCatalogue : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

    // Category 1 is the root; category 6 also has parent 0 but is outside it. Item 13's price row
    // points at group 99, which has no group row; item 11 has no price row.
    db::Connection& seed(db::Connection& conn) {
        conn.open(m_home->dbPath());
        CatalogueBuilder(conn)
            .category(1, 0, 1, QStringLiteral("Каталог"))
            .category(2, 1, 1, QStringLiteral("Двигатель"))
            .category(3, 2, 1, QStringLiteral("Фильтры масляные"))
            .category(4, 1, 2, QStringLiteral("Подвеска"))
            .category(5, 4, 1, QStringLiteral("Амортизаторы"))
            .category(6, 0, 2, QStringLiteral("Вне каталога"))
            .item(10, QStringLiteral("KV-1"), QStringLiteral("Алтера"), 3)
            .item(11, QStringLiteral("KV-2"), QStringLiteral("Алтера"), 3)
            .item(12, QStringLiteral("NM-1"), QStringLiteral("Нордмаш"), 5)
            .item(13, QStringLiteral("ZZ-1"), QStringLiteral("KORVEX"), 5)
            .group(1, QStringLiteral("Масла"), 0.1)
            .group(2, QStringLiteral("Амортизаторы"), 0.2)
            .price(10, 100, 90, 1, QStringLiteral("5"))
            .price(12, 200, 160, 2, QStringLiteral(">50"))
            .price(13, 300, 300, 99, QStringLiteral("5"))
            .params({{QStringLiteral("POK_ART"), QStringLiteral("D0042")},
                     {QStringLiteral("POK_V"), QStringLiteral("01")},
                     {QStringLiteral("BRANCH"), QStringLiteral("MSK")},
                     {QStringLiteral("BRANCH_DESCR"), QStringLiteral("Москва")},
                     {QStringLiteral("VERSION"), QStringLiteral("demo-1")},
                     {QStringLiteral("USE_PROXY"), 1},
                     {QStringLiteral("PROXY_SERVER"), QStringLiteral("proxy.local")},
                     {QStringLiteral("PROXY_PORT"), 3128},
                     {QStringLiteral("PROXY_USER"), QStringLiteral("u")},
                     {QStringLiteral("PROXY_PASS"), QStringLiteral("p")},
                     {QStringLiteral("PROXY_TYPE"), QStringLiteral("HttpProxyWithFtp")}});
        // The same open connection is returned, so the test can keep writing to the file the
        // Catalogue reads.
        return conn;
    }

private Q_SLOTS:
    void init() {
        // Every test starts from a fresh home with an empty catalogue; cleanup deletes it again.
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
    }
    void cleanup() { m_home.reset(); }

    void readsCustomerParametersAndProxy() {
        db::Connection conn;
        seed(conn);
        Catalogue catalogue(m_home->path());
        QVERIFY(catalogue.connection.isOpen());
        QCOMPARE(catalogue.customerCode, QStringLiteral("D0042"));
        QCOMPARE(catalogue.customerCodeVersion, QStringLiteral("01"));
        // The stem joins code and version with an underscore: "D0042" + "_" + "01".
        QCOMPARE(catalogue.customerFileStem, QStringLiteral("D0042_01"));
        QCOMPARE(catalogue.branchCode, QStringLiteral("MSK"));
        QCOMPARE(catalogue.branchName, QStringLiteral("Москва"));
        QCOMPARE(catalogue.dataVersion, QStringLiteral("demo-1"));
        QCOMPARE(catalogue.proxy.useProxy, 1);
        QCOMPARE(catalogue.proxy.server, QStringLiteral("proxy.local"));
        // The port is read as text, "3128", not as a number.
        QCOMPARE(catalogue.proxy.port, QStringLiteral("3128"));
        QCOMPARE(catalogue.proxy.type, QStringLiteral("HttpProxyWithFtp"));
        // The lists start out dirty after construction, so the first refreshTrees builds them.
        QVERIFY(catalogue.listsDirty);

        // Parameters change and are read again.
        conn.execute(QStringLiteral("update PARAMETR set POK_ART='', POK_V='' where ID=1"));
        // Reloading picks up the change; with code and version both empty, the stem is just "_".
        catalogue.loadParameters();
        QCOMPARE(catalogue.customerCode, QString());
        QCOMPARE(catalogue.customerFileStem, QStringLiteral("_"));
    }

    void missingDatabaseIsReportedAndStopsConstruction() {
        QFile::remove(m_home->dbPath());
        ScriptedPrompts prompts;
        QVERIFY_THROWS_EXCEPTION(db::Error, Catalogue catalogue(m_home->path()));
        // A missing file gives exactly one error prompt with an empty caption before the
        // exception.
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Ошибка подключения БД!"));
        QCOMPARE(prompts.last().caption, QString());
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        // The constructor only opens; it never creates the file.
        QVERIFY(!QFile::exists(m_home->dbPath())); // never created by opening
    }

    void missingParameterColumnIsAnError() {
        db::Connection conn;
        conn.open(m_home->dbPath());
        conn.execute(QStringLiteral("alter table PARAMETR drop column BRANCH_DESCR"));
        ScriptedPrompts prompts;
        QVERIFY_THROWS_EXCEPTION(db::Error, Catalogue catalogue(m_home->path()));
        // Unlike a missing file, a missing column throws without any prompt.
        QCOMPARE(prompts.count(), 0);
    }

    void missingPriceTableStopsConstruction() {
        db::Connection conn;
        conn.open(m_home->dbPath());
        conn.execute(QStringLiteral("drop table GR_DISCOUNTS"));
        // Construction already reads GR_DISCOUNTS, so its absence stops the Catalogue from being
        // built.
        QVERIFY_THROWS_EXCEPTION(db::Error, Catalogue catalogue(m_home->path()));
    }

    void buildsListsAndTrees() {
        db::Connection conn;
        seed(conn);
        Catalogue catalogue(m_home->path());
        catalogue.fillList(*catalogue.producerQuery, catalogue.producerList);
        catalogue.fillList(*catalogue.discountGroupQuery, catalogue.discountGroupList);
        // Producers come from items that have price rows, so item 11 adds no name; Latin names
        // sort before Cyrillic.
        QCOMPARE(catalogue.producerList, (QStringList{"KORVEX", "Алтера", "Нордмаш"}));
        // a price row whose group is missing gives the empty name, sorted first
        QCOMPARE(catalogue.discountGroupList, (QStringList{"", "Амортизаторы", "Масла"}));
        QCOMPARE(QSet<QString>(catalogue.remainsList().begin(), catalogue.remainsList().end()),
                 (QSet<QString>{"5", ">50"}));
        // fillList leaves the query closed after reading.
        QVERIFY(!catalogue.producerQuery->isOpen());

        catalogue.refreshTrees();
        QVERIFY(!catalogue.listsDirty);
        // The root is dropped and its children become the top level; category 6 is outside the
        // root and is absent.
        QCOMPARE(shape(catalogue.categoryTree),
                 QStringLiteral("Двигатель(Фильтры масляные),Подвеска(Амортизаторы)"));
        QCOMPARE(ids(catalogue.categoryTree), (QList<int>{2, 3, 4, 5}));
        QCOMPARE(shape(catalogue.editorCategoryTree), shape(catalogue.categoryTree));
        QCOMPARE(shape(catalogue.producerTree), QStringLiteral("KORVEX,Алтера,Нордмаш"));
        QCOMPARE(catalogue.producerTree.front().name, QStringLiteral("KORVEX"));
        // KORVEX's one item lies in 5, under 4
        QCOMPARE(shape(catalogue.producerCategoryTree()), QStringLiteral("Подвеска(Амортизаторы)"));
    }

    // The lists walk the indexes; they must give what reading every price row gives, NULLs included.
    void listsEqualFullReads_data() {
        QTest::addColumn<bool>("oddRows");
        QTest::newRow("plain catalogue") << false;
        // This row gives item 12 no group, adds a priced item with a NULL producer and one whose
        // producer differs only in case, and adds an unpriced item.
        QTest::newRow("no group, no producer, one name in two cases") << true;
    }
    void listsEqualFullReads() {
        QFETCH(bool, oddRows);
        db::Connection conn;
        seed(conn);
        if (oddRows) {
            conn.execScript(QStringLiteral("UPDATE OUR_ITEMS SET GR_ID = NULL WHERE ID = 12"));
            CatalogueBuilder(conn)
                .item(20, QStringLiteral("X-1"), QString())
                .item(21, QStringLiteral("X-2"), QStringLiteral("нордмаш"))
                .item(22, QStringLiteral("X-3"), QStringLiteral("Вне прайса"))
                .price(20, 1, 1, 1)
                .price(21, 1, 1, 2);
            conn.execScript(QStringLiteral("UPDATE ITEMS SET PROD_NAME = NULL WHERE ID = 20"));
        }
        const auto read = [&conn](const QString& sql) {
            QStringList out;
            db::Query q(conn, sql);
            for (q.open(); !q.eof(); q.next())
                out << (q.field(0).isNull() ? QStringLiteral("<null>") : q.field(0).asString().toLower());
            return out;
        };
        Catalogue catalogue(m_home->path());
        QCOMPARE(read(catalogue.producerQuery->sql()),
                 read(QStringLiteral("select distinct I.PROD_NAME from OUR_ITEMS OI left join ITEMS I "
                                     "on(I.ID=OI.ID) ORDER BY 1")));
        QCOMPARE(read(catalogue.discountGroupQuery->sql()),
                 read(QStringLiteral("select distinct GD.DESCR from OUR_ITEMS OI left join GR_DISCOUNTS GD "
                                     "on(GD.ID=OI.GR_ID) ORDER BY GD.DESCR")));
        catalogue.refreshTrees();
        QStringList treeNames;
        for (const TreeNode& n : catalogue.producerTree)
            treeNames << (n.caption.isNull() ? QStringLiteral("<null>") : n.caption.toLower());
        // The producer tree takes names from all ITEMS rows, including unpriced ones and NULL,
        // unlike the priced-only producer list.
        QCOMPARE(treeNames, read(QStringLiteral("select prod_name from items group by prod_name "
                                                "order by prod_name")));
    }

    void refreshOnlyWhenDirtyAndCopiesStayValid() {
        db::Connection conn;
        seed(conn);
        Catalogue catalogue(m_home->path());
        catalogue.refreshTrees();
        const TreeNodes copy = catalogue.categoryTree;

        conn.execute(QStringLiteral("update ITREE set NAME='Мотор' where ID=2"));
        // listsDirty is false after the previous refresh, so the renamed category is not seen yet.
        catalogue.refreshTrees(); // nothing changed as far as the module knows
        QCOMPARE(catalogue.categoryTree.front().caption, QStringLiteral("Двигатель"));

        catalogue.listsDirty = true;
        catalogue.producerList = QStringList{"unchanged"};
        // refreshLists clears the flag but leaves producerList as it was, so this value survives.
        catalogue.refreshLists();
        QVERIFY(!catalogue.listsDirty);
        QCOMPARE(catalogue.producerList, QStringList{"unchanged"});

        conn.execute(QStringLiteral("delete from ITREE where ID in (4, 5)"));
        catalogue.listsDirty = true;
        catalogue.refreshTrees();
        QCOMPARE(shape(catalogue.categoryTree), QStringLiteral("Мотор(Фильтры масляные)"));
        // The earlier copy keeps the old captions and IDs after the rebuild, so copies do not
        // share nodes with the live tree.
        QCOMPARE(shape(copy), QStringLiteral("Двигатель(Фильтры масляные),Подвеска(Амортизаторы)"));
        QCOMPARE(ids(copy), (QList<int>{2, 3, 4, 5}));
    }

    void emptyCatalogueAndMissingRoot() {
        Catalogue catalogue(m_home->path());
        catalogue.refreshTrees();
        QVERIFY(catalogue.producerTree.empty());
        QVERIFY(catalogue.producerCategoryTree().empty());
        QVERIFY(catalogue.categoryTree.empty());

        db::Connection conn;
        seed(conn);
        conn.execute(QStringLiteral("delete from ITREE where ID=1"));
        // With root 1 gone and its children moved to parent 0, the category trees come out empty:
        // they are built only under that root.
        conn.execute(QStringLiteral("update ITREE set PARENT_ID=0 where PARENT_ID=1"));
        catalogue.listsDirty = true;
        catalogue.refreshTrees();
        QVERIFY(catalogue.categoryTree.empty());
        QVERIFY(catalogue.editorCategoryTree.empty());
        QVERIFY(!catalogue.producerTree.empty());
    }

    void failingTreeStepLeavesTheOthers() {
        db::Connection conn;
        seed(conn);
        Catalogue catalogue(m_home->path());
        conn.execute(QStringLiteral("alter table ITREE rename to ITREE_OLD"));
        // The category step fails on the missing table without throwing; the producer tree is
        // still built and the flag is still cleared.
        catalogue.refreshTrees();
        QVERIFY(catalogue.categoryTree.empty());
        QCOMPARE(shape(catalogue.producerTree), QStringLiteral("KORVEX,Алтера,Нордмаш"));
        QVERIFY(!catalogue.listsDirty);
    }
};

QTEST_GUILESS_MAIN(TstCatalogue)
#include "tst_catalogue.moc"
