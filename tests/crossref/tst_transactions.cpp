/*
 * Exercises the cross-reference write functions for analog pairs, items, producers and
 * descriptions against a freshly created catalogue database. init builds a new TestHome catalogue
 * and opens a connection before every data row, and cleanup drops both afterwards. Each test seeds
 * rows through store, CatalogueBuilder or plain SQL, then calls the function. It checks the return
 * code, the id written to the out parameter and the table contents read back through rows. Across
 * the rows, code 1 means an existing record matched, 2 means a row was inserted with the next id,
 * and 3 marks a pair of one id with itself.
 */
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "crossref/CrossReferenceWrites.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QtTest>

// One exchange row as (ID, iid_1, iid_2); the metatype declaration below lets a list of them serve
// as a QTest data column.
struct StoredPair {
    int id, a, b;
};
using StoredPairs = QList<StoredPair>;
Q_DECLARE_METATYPE(StoredPairs)

class TstTransactions : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Opened in init on the home's database file and reset in cleanup before the home itself.
    std::unique_ptr<db::Connection> m_conn;

    // Renders each result row as its cells joined by '|', with NULL spelled out, so whole rows
    // compare as strings such as "4|5|5"; an empty result gives an empty list.
    QStringList rows(const QString& sql) {
        db::Query q(*m_conn, sql);
        q.open();
        QStringList out;
        for (; !q.eof(); q.next()) {
            QStringList cells;
            for (int i = 0; i < q.fieldCount(); ++i)
                cells << (q.field(i).isNull() ? QStringLiteral("NULL") : q.field(i).asString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Ordering by ID keeps the expected lists independent of insertion order.
    QStringList pairs() { return rows(QStringLiteral("select ID, iid_1, iid_2 from exchange order by ID")); }
    // Inserts with explicit IDs, so each case fixes which id the next insert must follow; an empty
    // list leaves exchange empty.
    void store(const StoredPairs& stored) {
        for (const StoredPair& p : stored)
            m_conn->execute(
                QStringLiteral("insert into exchange (ID, iid_1, iid_2) values (:id, :a, :b)"),
                {{QStringLiteral("id"), p.id}, {QStringLiteral("a"), p.a}, {QStringLiteral("b"), p.b}});
    }

private Q_SLOTS:
    // Runs before every data row, so no row sees data written by an earlier one.
    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        m_conn = std::make_unique<db::Connection>();
        m_conn->open(m_home->dbPath());
    }
    // The connection goes first, so the database is closed before the home that holds its file is
    // removed.
    void cleanup() {
        m_conn.reset();
        m_home.reset();
    }

    // The expected new id is the largest ID plus one: with IDs 3 and 7 stored the new pair gets 8,
    // and on an empty table it gets 1. A pair already stored in either orientation is not inserted
    // again; its ID comes back with code 1.
    void addAnalogPair_data() {
        QTest::addColumn<StoredPairs>("stored");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("outId");
        QTest::addColumn<QStringList>("after");

        // Equal ids are refused with code 3 and out 0, and the stored row stays as it was.
        QTest::newRow("equal ids") << StoredPairs{{4, 5, 5}} << 5 << 5 << 3 << 0 << QStringList{"4|5|5"};
        QTest::newRow("first pair gets id 1") << StoredPairs{} << 5 << 9 << 2 << 1 << QStringList{"1|5|9"};
        QTest::newRow("new pair after the largest id") << StoredPairs{{3, 1, 2}, {7, 2, 3}} << 9 << 5 << 2
                                                       << 8 << QStringList{"3|1|2", "7|2|3", "8|9|5"};
        QTest::newRow("stored as given")
            << StoredPairs{{6, 5, 9}} << 5 << 9 << 1 << 6 << QStringList{"6|5|9"};
        QTest::newRow("stored reversed")
            << StoredPairs{{6, 9, 5}} << 5 << 9 << 1 << 6 << QStringList{"6|9|5"};
        // When both orientations are stored, the out id is 6, the reversed row's, not 2.
        QTest::newRow("both orientations: reversed wins")
            << StoredPairs{{2, 5, 9}, {6, 9, 5}} << 5 << 9 << 1 << 6 << QStringList{"2|5|9", "6|9|5"};
    }
    void addAnalogPair() {
        QFETCH(StoredPairs, stored);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, code);
        QFETCH(int, outId);
        QFETCH(QStringList, after);
        store(stored);
        // Starting at -1 shows that the function writes out even when the value it writes is 0.
        int out = -1;
        QCOMPARE(::addAnalogPair(*m_conn, a, b, out), code);
        QCOMPARE(out, outId);
        QCOMPARE(pairs(), after);
    }

    void deleteAnalogPair_data() {
        QTest::addColumn<StoredPairs>("stored");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("after");
        // Always ::deleteAnalogPair(5, 9); the pair (1, 2) stands by.
        QTest::newRow("stored as given") << StoredPairs{{1, 1, 2}, {4, 5, 9}} << 4 << QStringList{"1|1|2"};
        QTest::newRow("stored reversed") << StoredPairs{{1, 1, 2}, {4, 9, 5}} << 4 << QStringList{"1|1|2"};
        // Both rows of the pair are removed, and the result is 4, the id of the reversed row.
        QTest::newRow("both orientations")
            << StoredPairs{{1, 1, 2}, {4, 9, 5}, {6, 5, 9}} << 4 << QStringList{"1|1|2"};
        // No stored row joins 5 and 9, so the result is 0 and the row (5, 8), which shares one id,
        // stays.
        QTest::newRow("neither") << StoredPairs{{1, 1, 2}, {3, 5, 8}} << 0 << QStringList{"1|1|2", "3|5|8"};
    }
    void deleteAnalogPair() {
        QFETCH(StoredPairs, stored);
        QFETCH(int, result);
        QFETCH(QStringList, after);
        store(stored);
        QCOMPARE(::deleteAnalogPair(*m_conn, 5, 9), result);
        QCOMPARE(pairs(), after);
    }

    // The number is matched without regard to case or producer: "ф-3" finds item 3 and "A-7" under
    // BETA finds item 7, both with code 1. New numbers get 8, one past the largest seeded id 7.
    void addItem_data() {
        QTest::addColumn<QString>("producer");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("outId");
        QTest::newRow("new number") << QStringLiteral("BETA") << QStringLiteral("X-100") << 2 << 8;
        QTest::newRow("number under another producer")
            << QStringLiteral("BETA") << QStringLiteral("A-7") << 1 << 7;
        QTest::newRow("number in another case") << QStringLiteral("АЛЬФА") << QStringLiteral("ф-3") << 1 << 3;
        QTest::newRow("apostrophes") << QStringLiteral("O'BRIEN") << QStringLiteral("O'1") << 2 << 8;
    }
    void addItem() {
        QFETCH(QString, producer);
        QFETCH(QString, number);
        QFETCH(int, code);
        QFETCH(int, outId);
        CatalogueBuilder(*m_conn)
            .item(3, QStringLiteral("Ф-3"), QStringLiteral("АЛЬФА"), 4, QStringLiteral("Фильтр"))
            .item(7, QStringLiteral("A-7"), QStringLiteral("АЛЬФА"), 4, QStringLiteral("Ремень"));
        // Snapshot of the seeded rows; every case expects them unchanged.
        const QStringList before = rows(QStringLiteral("select * from items order by id"));

        int out = -1;
        QCOMPARE(::addItem(*m_conn, producer, number, out), code);
        QCOMPARE(out, outId);
        QStringList expected = before;
        // An inserted item holds only id, number and producer, with the other four columns NULL,
        // and is appended after the seeded rows.
        if (code == 2)
            expected << QStringLiteral("%1|%2|%3|NULL|NULL|NULL|NULL").arg(outId).arg(number, producer);
        QCOMPARE(rows(QStringLiteral("select * from items order by id")), expected);
    }

    // On an empty items table the first new id is 1.
    void addItemFirstId() {
        int out = -1;
        QCOMPARE(::addItem(*m_conn, QStringLiteral("P"), QStringLiteral("N"), out), 2);
        QCOMPARE(out, 1);
    }

    // The dataset is sorted so that the new row is never the first one shown after reopening.
    void addProducer_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("outId");
        // Names match without case, so "якорь" finds producer 5; new producers get 10, one past
        // the largest seeded id 9.
        QTest::newRow("found") << QStringLiteral("ЯКОРЬ") << 1 << 5;
        QTest::newRow("found without case") << QStringLiteral("якорь") << 1 << 5;
        QTest::newRow("inserted") << QStringLiteral("МОСТ") << 2 << 10;
        QTest::newRow("inserted with apostrophe") << QStringLiteral("O'NEIL") << 2 << 10;
    }
    void addProducer() {
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(int, outId);
        CatalogueBuilder(*m_conn).producer(5, QStringLiteral("ЯКОРЬ")).producer(9, QStringLiteral("AAA"));
        // The open dataset is handed to addProducer, which must leave it open and positioned on
        // the found or inserted producer, since field(0) is then compared with the out id.
        db::Query dataset(*m_conn, QStringLiteral("select id, name from producers ORDER BY name"));
        dataset.open();

        int out = -1;
        QCOMPARE(::addProducer(dataset, *m_conn, name, out, QString()), code);
        QCOMPARE(out, outId);
        QVERIFY(dataset.isOpen());
        QCOMPARE(dataset.field(0).asInt(), outId);
        const QStringList stored = rows(QStringLiteral("select id, name, descr from producers order by id"));
        if (code == 2) {
            QCOMPARE(stored.size(), 3);
            // The trailing empty cell shows that a null description is stored as empty text,
            // because rows would print NULL for a NULL value.
            QCOMPARE(stored.last(), QStringLiteral("%1|%2|").arg(outId).arg(name));
        } else {
            QCOMPARE(stored.size(), 2);
        }
    }

    void addProducerFirstId() {
        db::Query dataset(*m_conn, QStringLiteral("select id, name from producers ORDER BY name"));
        dataset.open();
        int out = -1;
        QCOMPARE(::addProducer(dataset, *m_conn, QStringLiteral("P"), out, QStringLiteral("описание")), 2);
        QCOMPARE(out, 1);
        // The description argument lands in the descr column of the new row.
        QCOMPARE(rows(QStringLiteral("select id, name, descr from producers")), QStringList{"1|P|описание"});
    }

    void addDescr_data() {
        QTest::addColumn<QString>("descr");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("outId");
        // The found description has CID 3 while the call passes 1, so the lookup matches on the
        // text alone.
        QTest::newRow("found") << QStringLiteral("Фильтр масляный") << 1 << 4;
        QTest::newRow("inserted") << QStringLiteral("Свеча") << 2 << 8;
        QTest::newRow("inserted with apostrophe") << QStringLiteral("Болт 1/2'") << 2 << 8;
    }
    void addDescr() {
        QFETCH(QString, descr);
        QFETCH(int, code);
        QFETCH(int, outId);
        m_conn->execute(
            QStringLiteral("insert into descrs (ID, CID, DESCR) values (4, 3, 'Фильтр масляный'), "
                           "(7, 3, 'Амортизатор')"));
        db::Query dataset(*m_conn, QStringLiteral("select id, descr from descrs order by descr"));
        dataset.open();

        int out = -1;
        QCOMPARE(::addDescription(dataset, *m_conn, 1, out, descr), code);
        QCOMPARE(out, outId);
        QCOMPARE(dataset.field(0).asInt(), outId);
        if (code == 2) {
            // typeof(cid) confirms that the category id is stored as an integer, not as text.
            QCOMPARE(rows(QStringLiteral("select id, cid, typeof(cid), descr from descrs where id = %1")
                              .arg(outId)),
                     QStringList{QStringLiteral("%1|1|integer|%2").arg(outId).arg(descr)});
        }
        // A found description adds no row, so there are three rows only after an insert.
        QCOMPARE(m_conn->scalar(QStringLiteral("select count(*) from descrs")).toInt(), code == 2 ? 3 : 2);
    }

    void missingTable() {
        // Without the exchange table both functions throw db::Error, and out must still read 0
        // after the throw rather than the -1 it started with.
        m_conn->execScript(QStringLiteral("drop table exchange"));
        int out = -1;
        QVERIFY_THROWS_EXCEPTION(db::Error, ::addAnalogPair(*m_conn, 1, 2, out));
        QCOMPARE(out, 0);
        QVERIFY_THROWS_EXCEPTION(db::Error, ::deleteAnalogPair(*m_conn, 1, 2));
    }
};

// Generates main for a test that needs no GUI; the moc include supplies the meta-object code for
// the Q_OBJECT class defined here.
QTEST_GUILESS_MAIN(TstTransactions)
#include "tst_transactions.moc"
