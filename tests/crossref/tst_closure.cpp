/*
 * Tests the two-step analog walk over tables that pair ids, plus the SQL text helpers, each test
 * against a fresh catalogue database. init creates a TestHome with a catalogue and opens a
 * connection on its database file, and cleanup releases both, so each slot starts from the pairs
 * it adds itself. Some slots install an SQLite statement trace to record the exact queries the
 * walk runs and their order. The expected id lists assume that IdSet iterates in ascending order.
 */
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "catalogue/IdLists.h"
#include "crossref/AnalogClosure.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QtTest>
#include <sqlite3.h>

using Pairs = QList<QPair<int, int>>;
using Ids = QList<int>;

namespace {

Ids toList(const IdSet& set) {
    return Ids(set.begin(), set.end());
}

IdSet toSet(const Ids& ids) {
    return IdSet(ids.begin(), ids.end());
}

// Records the text of every statement the connection runs, with bound values expanded.
int traceStatement(unsigned, void* context, void* stmt, void*) {
    char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
    static_cast<QStringList*>(context)->append(QString::fromUtf8(sql));
    sqlite3_free(sql);
    return 0;
}

} // namespace

class TstClosure : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<db::Connection> m_conn;

    // Each pair becomes one row through CatalogueBuilder on the test connection; duplicates and
    // self pairs are written as given, so the walk itself has to cope with them.
    void addPairs(const Pairs& pairs) {
        CatalogueBuilder b(*m_conn);
        for (const auto& [a, c] : pairs)
            b.pair(a, c);
    }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        m_conn = std::make_unique<db::Connection>();
        m_conn->open(m_home->dbPath());
    }
    // The connection is dropped before the home that holds its database file.
    void cleanup() {
        m_conn.reset();
        m_home.reset();
    }

    void analogs_data() {
        QTest::addColumn<Pairs>("pairs");
        QTest::addColumn<int>("start");
        QTest::addColumn<Ids>("direct");
        QTest::addColumn<Ids>("closure");
        QTest::addColumn<Ids>("conditional");

        // direct holds the ids paired with start in either column, closure adds the partners of
        // those ids, and conditional is closure minus direct. In every row the start itself never
        // appears.
        QTest::newRow("no pairs of the item") << Pairs{{2, 3}} << 1 << Ids{} << Ids{} << Ids{};
        QTest::newRow("mirrored pair") << Pairs{{1, 2}, {2, 1}} << 1 << Ids{2} << Ids{2} << Ids{};
        QTest::newRow("pair stored twice") << Pairs{{1, 2}, {1, 2}} << 1 << Ids{2} << Ids{2} << Ids{};
        QTest::newRow("self pair") << Pairs{{1, 1}, {1, 2}} << 1 << Ids{2} << Ids{2} << Ids{};
        QTest::newRow("self pair alone") << Pairs{{1, 1}} << 1 << Ids{} << Ids{} << Ids{};
        QTest::newRow("chain a-b-c, (a,b) (c,b)")
            << Pairs{{1, 2}, {3, 2}} << 1 << Ids{2} << Ids{2, 3} << Ids{3};
        QTest::newRow("chain a-b-c, (b,a) (b,c)")
            << Pairs{{2, 1}, {2, 3}} << 1 << Ids{2} << Ids{2, 3} << Ids{3};
        QTest::newRow("chain a-b-c from the middle")
            << Pairs{{1, 2}, {3, 2}} << 2 << Ids{1, 3} << Ids{1, 3} << Ids{};
        QTest::newRow("cycle a-b-c-a")
            << Pairs{{1, 2}, {2, 3}, {3, 1}} << 1 << Ids{2, 3} << Ids{2, 3} << Ids{};
        // The walk stops after two steps: from 1 it reaches 2, then 3, and 4 is three pairs away,
        // so it is left out.
        QTest::newRow("chain a-b-c-d from a")
            << Pairs{{1, 2}, {2, 3}, {3, 4}} << 1 << Ids{2} << Ids{2, 3} << Ids{3};
        QTest::newRow("chain a-b-c-d from d")
            << Pairs{{1, 2}, {2, 3}, {3, 4}} << 4 << Ids{3} << Ids{2, 3} << Ids{2};
        // The partners of 2 and 3 are 1 and 4, so 4 is reached twice but listed once, and 1, the
        // start, is dropped: closure {2, 3, 4}, conditional {4}.
        QTest::newRow("ring 2 reached twice")
            << Pairs{{1, 2}, {1, 3}, {2, 4}, {4, 3}} << 1 << Ids{2, 3} << Ids{2, 3, 4} << Ids{4};
        // The direct partners of 1 are 90, 50, 7 and 30. Their partners add 2 (from 90) and 60
        // (from 50), so the conditional ids are {2, 60}, sorted regardless of insert order.
        QTest::newRow("ascending whatever the row order")
            << Pairs{{1, 90}, {50, 1}, {1, 7}, {30, 1}, {90, 2}, {60, 50}} << 1 << Ids{7, 30, 50, 90}
            << Ids{2, 7, 30, 50, 60, 90} << Ids{2, 60};
    }
    void analogs() {
        QFETCH(Pairs, pairs);
        QFETCH(int, start);
        QFETCH(Ids, direct);
        QFETCH(Ids, closure);
        QFETCH(Ids, conditional);
        addPairs(pairs);

        // One Query object serves both calls, so each function must prepare its own statements on
        // it.
        db::Query q(*m_conn);
        const IdSet c = ::analogClosure(start, QStringLiteral("exchange"), QStringLiteral("iid_1"),
                                        QStringLiteral("iid_2"), q);
        const IdSet d = ::directAnalogs(start, QStringLiteral("exchange"), QStringLiteral("iid_1"),
                                        QStringLiteral("iid_2"), q);
        QCOMPARE(toList(d), direct);
        QCOMPARE(toList(c), closure);
        QCOMPARE(toList(::subtractIds(c, d)), conditional);
    }

    // The walk runs both lookups for the start, then for each item of ring 1, and stops there: ring 2
    // is recorded but not expanded, and 0 is never looked up.
    void statementOrder() {
        // From 1, the lookups find 2 through iid_1 and 3 through iid_2. Expanding 2 yields 4, and
        // 4 is not expanded, so 5 stays out.
        addPairs({{1, 2}, {3, 1}, {2, 4}, {4, 5}});
        QStringList trace;
        // The trace shows the bound :ID value expanded, so each recorded line names the id that
        // was looked up.
        sqlite3_trace_v2(m_conn->handle(), SQLITE_TRACE_STMT, traceStatement, &trace);

        db::Query q(*m_conn);
        const IdSet c = ::analogClosure(1, QStringLiteral("exchange"), QStringLiteral("iid_1"),
                                        QStringLiteral("iid_2"), q);
        // The trace is removed while the local list still exists, so no later statement is
        // appended and the callback never writes to a list that has gone out of scope.
        sqlite3_trace_v2(m_conn->handle(), 0, nullptr, nullptr);

        QCOMPARE(toList(c), (Ids{2, 3, 4}));
        const QStringList expected{
            QStringLiteral("select iid_2 from exchange where iid_1=1"),
            QStringLiteral("select iid_1 from exchange where iid_2=1"),
            QStringLiteral("select iid_2 from exchange where iid_1=2"),
            QStringLiteral("select iid_1 from exchange where iid_2=2"),
            QStringLiteral("select iid_2 from exchange where iid_1=3"),
            QStringLiteral("select iid_1 from exchange where iid_2=3"),
        };
        QCOMPARE(trace, expected);
        QVERIFY(q.isOpen());
        // After the walk the query is left open on its last statement, whose stored text keeps the
        // :ID placeholder.
        QCOMPARE(q.sql(), QStringLiteral("select iid_1 from exchange where iid_2=:ID"));
    }

    void directRunsOneExpansion() {
        addPairs({{1, 2}, {2, 3}});
        QStringList trace;
        sqlite3_trace_v2(m_conn->handle(), SQLITE_TRACE_STMT, traceStatement, &trace);
        db::Query q(*m_conn);
        const IdSet d = ::directAnalogs(1, QStringLiteral("exchange"), QStringLiteral("iid_1"),
                                        QStringLiteral("iid_2"), q);
        sqlite3_trace_v2(m_conn->handle(), 0, nullptr, nullptr);
        QCOMPARE(toList(d), Ids{2});
        // Only the two lookups for the start run; the pair (2,3) is never consulted.
        QCOMPARE(trace, (QStringList{QStringLiteral("select iid_2 from exchange where iid_1=1"),
                                     QStringLiteral("select iid_1 from exchange where iid_2=1")}));
    }

    // Any table that pairs ids in two integer columns serves.
    void otherTable() {
        // Starting from 10: x=10 gives 20 and y=10 gives 40, which are direct. Then y=20 gives 30
        // (and the start 10), and x=40 gives only 10, so the closure is {20, 30, 40}.
        m_conn->execScript(QStringLiteral("create table links (x integer, y integer);"
                                          "insert into links values (10, 20), (30, 20), (40, 10);"));
        db::Query q(*m_conn);
        const IdSet c =
            ::analogClosure(10, QStringLiteral("links"), QStringLiteral("x"), QStringLiteral("y"), q);
        const IdSet d =
            ::directAnalogs(10, QStringLiteral("links"), QStringLiteral("x"), QStringLiteral("y"), q);
        QCOMPARE(toList(c), (Ids{20, 30, 40}));
        QCOMPARE(toList(d), (Ids{20, 40}));
    }

    // A pair whose other side is empty names no item.
    void nullPartnerIsNoItem() {
        m_conn->execute(
            QStringLiteral("insert into exchange (ID, iid_1, iid_2) values (1, 5, NULL), (2, 5, 6)"));
        db::Query q(*m_conn);
        QCOMPARE(toList(::analogClosure(5, QStringLiteral("exchange"), QStringLiteral("iid_1"),
                                        QStringLiteral("iid_2"), q)),
                 Ids{6});
        QCOMPARE(toList(::directAnalogs(5, QStringLiteral("exchange"), QStringLiteral("iid_1"),
                                        QStringLiteral("iid_2"), q)),
                 Ids{6});
    }

    void missingTable() {
        db::Query q(*m_conn);
        // A missing table or column must surface as db::Error rather than as an empty result.
        QVERIFY_THROWS_EXCEPTION(db::Error,
                                 ::analogClosure(1, QStringLiteral("no_such_table"), QStringLiteral("iid_1"),
                                                 QStringLiteral("iid_2"), q));
        QVERIFY_THROWS_EXCEPTION(db::Error,
                                 ::directAnalogs(1, QStringLiteral("exchange"), QStringLiteral("iid_1"),
                                                 QStringLiteral("no_such_column"), q));
    }

    void subtractSet_data() {
        QTest::addColumn<Ids>("a");
        QTest::addColumn<Ids>("b");
        QTest::addColumn<Ids>("expected");
        QTest::newRow("common and foreign elements") << Ids{1, 2, 3, 5} << Ids{2, 4, 5} << Ids{1, 3};
        QTest::newRow("nothing removed") << Ids{1, 2} << Ids{} << Ids{1, 2};
        QTest::newRow("everything removed") << Ids{1, 2} << Ids{2, 1} << Ids{};
        QTest::newRow("from empty") << Ids{} << Ids{1} << Ids{};
        QTest::newRow("every occurrence") << Ids{4, 4, 7} << Ids{4} << Ids{7};
    }
    void subtractSet() {
        QFETCH(Ids, a);
        QFETCH(Ids, b);
        QFETCH(Ids, expected);
        const IdSet setA = toSet(a);
        QCOMPARE(toList(::subtractIds(setA, toSet(b))), expected);
        // subtractIds must leave its first argument unchanged.
        QCOMPARE(toList(setA), a); // the argument is left as it was
    }

    void joinIds_data() {
        QTest::addColumn<Ids>("ids");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascending") << Ids{7, 3, 12} << QStringLiteral("3, 7, 12");
        QTest::newRow("one") << Ids{42} << QStringLiteral("42");
        // An empty set gives a null QString.
        QTest::newRow("empty") << Ids{} << QString();
    }
    void joinIds() {
        QFETCH(Ids, ids);
        QFETCH(QString, text);
        QCOMPARE(::joinIds(toSet(ids)), text);
    }

    void makeSelect() {
        QCOMPARE(::selectStatement(QStringLiteral("id,name"), QStringLiteral("itree"),
                                   QStringLiteral("parent_id=1")),
                 QStringLiteral("select id,name from itree where parent_id=1"));
    }

    // The editor's form, with a join condition on the left side, selects the listed items.
    void makeSelectIn() {
        CatalogueBuilder(*m_conn)
            .producer(1, QStringLiteral("ТЕСТА"))
            .producer(2, QStringLiteral("Бета"))
            .item(10, QStringLiteral("A-10"), QStringLiteral("ТЕСТА"))
            .item(20, QStringLiteral("B-20"), QStringLiteral("Бета"))
            .item(30, QStringLiteral("B-30"), QStringLiteral("Бета"));
        // Item 10 is linked to producer 1 and the rest to producer 2, so the join condition pairs
        // each item with a single producer.
        m_conn->execute(QStringLiteral("update items set pid = case when id = 10 then 1 else 2 end"));

        const QString sql = ::selectInStatement(
            QStringLiteral("items.id,items.num,producers.name"), QStringLiteral("items,producers"),
            QStringLiteral("producers.id=items.pid and items.id"), IdSet{30, 10});
        // The ids from IdSet{30, 10} come out ascending as (10, 30), after the condition that ends
        // in the column name.
        QCOMPARE(sql, QStringLiteral("select items.id,items.num,producers.name from items,producers where "
                                     "producers.id=items.pid and items.id in (10, 30)"));
        db::Query q(*m_conn, sql + QStringLiteral(" order by name asc"));
        q.open();
        QStringList rows;
        for (; !q.eof(); q.next())
            rows << q.field(1).asString() + QLatin1Char('/') + q.field(2).asString();
        // Item 20 is not listed, so it is absent. Fields 1 and 2 are num and name, and ordering by
        // name puts Бета before ТЕСТА.
        QCOMPARE(rows, (QStringList{QStringLiteral("B-30/Бета"), QStringLiteral("A-10/ТЕСТА")}));
    }

    void makeSelectInEmpty() {
        // An empty set still produces the "in ()" clause with nothing inside.
        QCOMPARE(
            ::selectInStatement(QStringLiteral("id"), QStringLiteral("items"), QStringLiteral("id"), IdSet{}),
            QStringLiteral("select id from items where id in ()"));
    }
};

QTEST_GUILESS_MAIN(TstClosure)
#include "tst_closure.moc"
