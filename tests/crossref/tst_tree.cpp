/*
 * Tests fillTree and producerCategories against a small seeded catalogue. fillTree builds nested
 * TreeNodes from a table of id, parent id and name, with the table and column names passed in.
 * producerCategories collects the categories of a producer's items together with all their
 * ancestors. init seeds a seven-node category tree under root 1, plus items of several producers,
 * including items in category 0 and in 99, which has no node. Trees are compared as compact text
 * through render. In mode 0 the id set lists subtrees to leave out, and in mode 1 it lists the
 * only nodes that may be shown.
 */
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "catalogue/CategoryTree.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QtTest>

using Ids = QList<int>;

namespace {

// Copies in the set's own iteration order, which the expected lists, written in ascending order,
// must match.
Ids toList(const IdSet& set) {
    return Ids(set.begin(), set.end());
}

// "id:caption[children],..." in node order.
QString render(const TreeNodes& nodes) {
    QStringList parts;
    for (const TreeNode& n : nodes) {
        QString part = QString::number(n.id) + QLatin1Char(':') + n.caption;
        // Leaves print without brackets, and an empty node list renders as an empty string.
        if (!n.children.empty())
            part += QLatin1Char('[') + render(n.children) + QLatin1Char(']');
        parts << part;
    }
    return parts.join(QLatin1Char(','));
}

// The seeded tree below root 1. The root itself is not listed, because fillTree fills in the
// children of the start id.
const QString kWholeTree =
    QStringLiteral("2:Двигатель[4:Фильтры[7:Масляные],5:Ремни],3:Ходовая[6:Амортизаторы]");

} // namespace

class TstTree : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<db::Connection> m_conn;

    // Fills from the top, with no parent node, starting under root 1 unless another id is given.
    TreeNodes categoryTree(int mode, const IdSet& set, int parentId = 1) {
        TreeNodes nodes;
        ::fillTree(*m_conn, nodes, nullptr, mode, set, QStringLiteral("name"), QStringLiteral("parent_id"),
                   QStringLiteral("id"), QStringLiteral("itree"), parentId);
        return nodes;
    }

    IdSet categoriesOf(const QString& producer) {
        return ::producerCategories(*m_conn, producer, QStringLiteral("id"), QStringLiteral("parent_id"),
                                    QStringLiteral("itree"), QStringLiteral("cid"));
    }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        m_conn = std::make_unique<db::Connection>();
        m_conn->open(m_home->dbPath());
        // Resulting tree: 2 and 3 under root 1, 4 and 5 under 2, 6 under 3, and 7 under 4. GAMMA
        // has one item in category 0 and DELTA one in 99, which has no node.
        CatalogueBuilder(*m_conn)
            .category(1, 0, 1, QStringLiteral("Каталог"))
            .category(2, 1, 1, QStringLiteral("Двигатель"))
            .category(3, 1, 2, QStringLiteral("Ходовая"))
            .category(4, 2, 1, QStringLiteral("Фильтры"))
            .category(5, 2, 2, QStringLiteral("Ремни"))
            .category(6, 3, 1, QStringLiteral("Амортизаторы"))
            .category(7, 4, 1, QStringLiteral("Масляные"))
            .item(10, QStringLiteral("A-1"), QStringLiteral("АЛЬФА"), 7)
            .item(11, QStringLiteral("A-2"), QStringLiteral("АЛЬФА"), 5)
            .item(20, QStringLiteral("B-1"), QStringLiteral("BETA"), 6)
            .item(21, QStringLiteral("B-2"), QStringLiteral("BETA"), 6)
            .item(30, QStringLiteral("O-1"), QStringLiteral("O'BRIEN"), 5)
            .item(40, QStringLiteral("G-1"), QStringLiteral("GAMMA"), 0)
            .item(41, QStringLiteral("G-2"), QStringLiteral("GAMMA"), 6)
            .item(50, QStringLiteral("D-1"), QStringLiteral("DELTA"), 99);
    }
    void cleanup() {
        m_conn.reset();
        m_home.reset();
    }

    void fillTree_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<Ids>("set");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole tree") << 0 << Ids{} << kWholeTree;
        // Leaving out 4 also drops its child 7.
        QTest::newRow("exclude a subtree")
            << 0 << Ids{4} << QStringLiteral("2:Двигатель[5:Ремни],3:Ходовая[6:Амортизаторы]");
        QTest::newRow("include a branch")
            << 1 << Ids{2, 4, 7} << QStringLiteral("2:Двигатель[4:Фильтры[7:Масляные]]");
        // In mode 1 a node also needs its ancestors in the set: 7 lacks 4 and 6 lacks 3, so only 2
        // shows.
        QTest::newRow("include, ancestor missing") << 1 << Ids{2, 7, 6} << QStringLiteral("2:Двигатель");
        QTest::newRow("include nothing") << 1 << Ids{} << QString();
    }
    void fillTree() {
        QFETCH(int, mode);
        QFETCH(Ids, set);
        QFETCH(QString, expected);
        QCOMPARE(render(categoryTree(mode, IdSet(set.begin(), set.end()))), expected);
    }

    void fillUnderParentNode() {
        // A node for 2 already exists and is passed as the parent, so the children of 2 attach
        // under it instead of being appended to the list.
        TreeNodes nodes(1);
        nodes[0].caption = QStringLiteral("Двигатель");
        nodes[0].id = 2;
        ::fillTree(*m_conn, nodes, &nodes[0], 0, {}, QStringLiteral("name"), QStringLiteral("parent_id"),
                   QStringLiteral("id"), QStringLiteral("itree"), 2);
        QCOMPARE(render(nodes), QStringLiteral("2:Двигатель[4:Фильтры[7:Масляные],5:Ремни]"));
    }

    // Siblings keep the order in which the database returns them; each subtree sits under its node.
    void nodeOrder() {
        CatalogueBuilder(*m_conn)
            .category(9, 1, 0, QStringLiteral("Кузов"))
            .category(8, 9, 1, QStringLiteral("Двери"));
        // No ORDER BY is used: the expected order is whatever the database returns for the root's
        // three children.
        db::Query q(*m_conn, QStringLiteral("select id,name from itree where parent_id=1"));
        q.open();
        Ids dbOrder;
        for (; !q.eof(); q.next())
            dbOrder << q.field(0).asInt();
        QCOMPARE(dbOrder.size(), 3);

        const TreeNodes nodes = categoryTree(0, {});
        Ids shown;
        for (const TreeNode& n : nodes)
            shown << n.id;
        QCOMPARE(shown, dbOrder);
        for (const TreeNode& n : nodes) {
            // The new child 8 must sit under 9, not beside it.
            if (n.id == 9)
                QCOMPARE(render(n.children), QStringLiteral("8:Двери"));
        }
    }

    void cycleGuard_data() {
        QTest::addColumn<QString>("change");
        // Both changes put the root into a loop, yet the rendered tree must still match, with each
        // node appearing once.
        QTest::newRow("start node is its own parent")
            << QStringLiteral("update itree set parent_id=1 where id=1");
        QTest::newRow("loop back to the start") << QStringLiteral("update itree set parent_id=7 where id=1");
    }
    void cycleGuard() {
        QFETCH(QString, change);
        m_conn->execute(change);
        QCOMPARE(render(categoryTree(0, {})), kWholeTree);
    }

    // A table without a key can list one id under two parents, closing a loop below the start.
    void cycleGuardBelowStart() {
        m_conn->execScript(
            QStringLiteral("create table t (id integer, parent_id integer, name text);"
                           "insert into t values (2, 1, 'a'), (3, 2, 'b'), (2, 3, 'a again');"));
        TreeNodes nodes;
        ::fillTree(*m_conn, nodes, nullptr, 0, {}, QStringLiteral("name"), QStringLiteral("parent_id"),
                   QStringLiteral("id"), QStringLiteral("t"), 1);
        QCOMPARE(render(nodes), QStringLiteral("2:a[3:b]"));
    }

    void producerCategories_data() {
        QTest::addColumn<QString>("producer");
        QTest::addColumn<Ids>("expected");
        // Expected sets hold every ancestor up to the root and also 0, the parent value stored on
        // the root. Items in 7 and 5 give 7, 4, 2, 1 and 5.
        QTest::newRow("categories with their ancestors") << QStringLiteral("АЛЬФА") << Ids{0, 1, 2, 4, 5, 7};
        QTest::newRow("name compared without case") << QStringLiteral("альфа") << Ids{0, 1, 2, 4, 5, 7};
        QTest::newRow("no items") << QStringLiteral("NOBODY") << Ids{};
        QTest::newRow("two items in one category") << QStringLiteral("BETA") << Ids{0, 1, 3, 6};
        QTest::newRow("apostrophe in the name") << QStringLiteral("O'BRIEN") << Ids{0, 1, 2, 5};
        // GAMMA's item in category 0 adds only 0, and its item in 6 gives 6, 3 and 1.
        QTest::newRow("NULL category") << QStringLiteral("GAMMA") << Ids{0, 1, 3, 6};
        // Category 99 has no node, so DELTA's set is just 99 and 0.
        QTest::newRow("category without a node") << QStringLiteral("DELTA") << Ids{0, 99};
    }
    void producerCategories() {
        QFETCH(QString, producer);
        QFETCH(Ids, expected);
        QCOMPARE(toList(categoriesOf(producer)), expected);
    }

    void producerCategoriesCycle() {
        // With the root's parent set to 7, the walk from 7 comes back to 7 and stops, and 0 drops
        // out because no node has it as parent any more.
        m_conn->execute(QStringLiteral("update itree set parent_id=7 where id=1"));
        QCOMPARE(toList(categoriesOf(QStringLiteral("АЛЬФА"))), (Ids{1, 2, 4, 5, 7}));
    }

    // The producer tree: only the producer's categories and their ancestors below the root.
    void producerTree() {
        // Mode 1 with АЛЬФА's categories shows only the branches leading to 7 and 5.
        QCOMPARE(render(categoryTree(1, categoriesOf(QStringLiteral("АЛЬФА")))),
                 QStringLiteral("2:Двигатель[4:Фильтры[7:Масляные],5:Ремни]"));
        // A producer with no items gives an empty set, so mode 1 shows nothing.
        QVERIFY(categoryTree(1, categoriesOf(QStringLiteral("NOBODY"))).empty());
    }

    void missingTable() {
        // An unknown table name makes both functions throw db::Error.
        TreeNodes nodes;
        QVERIFY_THROWS_EXCEPTION(db::Error, ::fillTree(*m_conn, nodes, nullptr, 0, {}, QStringLiteral("name"),
                                                       QStringLiteral("parent_id"), QStringLiteral("id"),
                                                       QStringLiteral("no_such_table"), 1));
        QVERIFY_THROWS_EXCEPTION(
            db::Error, ::producerCategories(*m_conn, QStringLiteral("АЛЬФА"), QStringLiteral("id"),
                                            QStringLiteral("parent_id"), QStringLiteral("no_such_table"),
                                            QStringLiteral("cid")));
    }
};

// Generates main without a GUI; the moc include supplies meta-object code for the class above.
QTEST_GUILESS_MAIN(TstTree)
#include "tst_tree.moc"
