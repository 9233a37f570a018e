/*
 * Checks the demo catalogue generator. initTestCase builds one catalogue of kItems items, and the
 * tests check it in several ways. The summary must match the table counts, and the category tree
 * must have the right shape. Items must link to their producers and descriptions, and the analog
 * clusters in exchange must be well formed. Prices, discounts, remains rows, text limits, the
 * customer row, the orders and the finished file are checked as well. Further catalogues built in
 * the same home compare seeds, larger and tiny scales, and the refusal to overwrite a file. rows
 * and count read query results, tableDigests hashes every table, and analogGraph with components
 * turns exchange into clusters of linked items.
 */
#include "support/TestHome.h"

#include "demo/DemoCatalogue.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Schema.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QtTest>
#include <sqlite3.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace {

// Binds each named parameter before opening, then returns every row as its field values in column
// order.
QList<QVariantList> rows(db::Connection& conn, const QString& sql, const QVariantMap& params = {}) {
    db::Query q(conn, sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    QList<QVariantList> out;
    for (; !q.eof(); q.next()) {
        QVariantList row;
        for (int i = 0; i < q.fieldCount(); ++i)
            row << q.field(i).value();
        out << row;
    }
    return out;
}

// Reads the first value as a 64-bit integer; a NULL, such as min(ID) of an empty table, reads as
// 0.
qint64 count(db::Connection& conn, const QString& sql) {
    return conn.scalar(sql).toLongLong();
}

// Digest of every row of every table, by table name, read in key order with exact values and types.
std::map<QString, QByteArray> tableDigests(const QString& path) {
    db::Connection conn;
    conn.open(path);
    std::map<QString, QByteArray> out;
    const auto tables =
        rows(conn, QStringLiteral("select name from sqlite_master where type='table' and name not like "
                                  "'ITEMS_NUM_KEY%' order by name"));
    for (const auto& t : tables) {
        const QString name = t[0].toString();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        sqlite3_stmt* stmt = nullptr;
        // A table without rowid (PRICE_CHANGES) is read in its key's order.
        QByteArray sql = "select * from \"" + name.toUtf8() + "\" order by rowid";
        // Preparing fails for a table with no rowid. The ORDER BY suffix is then chopped, and
        // because stmt stays null after the failure, the statement is prepared again without it.
        if (sqlite3_prepare_v2(conn.handle(), sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            sql.chop(int(qstrlen(" order by rowid")));
        // A second failure is passed to conn.fail together with the SQL text.
        if (!stmt && sqlite3_prepare_v2(conn.handle(), sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            conn.fail(QString::fromUtf8(sql));
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const int type = sqlite3_column_type(stmt, c);
                // The storage class is hashed first, so integer 1 and text '1' give different
                // digests.
                hash.addData(QByteArray::number(type));
                // Floats are written with 17 significant digits, enough to tell any two doubles
                // apart. Integers and text are hashed as the bytes SQLite returns for them.
                if (type == SQLITE_FLOAT)
                    hash.addData(QByteArray::number(sqlite3_column_double(stmt, c), 'g', 17));
                else if (type != SQLITE_NULL)
                    hash.addData(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                            sqlite3_column_bytes(stmt, c)));
                // Unit and record separators close each column and row, so ("ab", "c") and ("a",
                // "bc") give different digests.
                hash.addData("\x1f");
            }
            hash.addData("\x1e");
        }
        sqlite3_finalize(stmt);
        out[name] = hash.result();
    }
    return out;
}

// Item ids adjacent to each item through exchange, both columns, without the item itself.
std::map<qint64, std::set<qint64>> analogGraph(db::Connection& conn) {
    std::map<qint64, std::set<qint64>> adj;
    for (const auto& r : rows(conn, QStringLiteral("select iid_1, iid_2 from exchange"))) {
        // Self-pairs are skipped. A pair stored twice or in both orientations collapses into one
        // set entry, and an item that appears in no pair has no key.
        const qint64 a = r[0].toLongLong(), b = r[1].toLongLong();
        if (a != b) {
            adj[a].insert(b);
            adj[b].insert(a);
        }
    }
    return adj;
}

// Breadth-first search that uses comp itself as the queue: index i walks forward while newly seen
// neighbours are appended. Start points are taken in map order, so each component begins with its
// smallest id; edges 1-2, 2-3 and 5-6 give {1, 2, 3} and {5, 6}.
std::vector<std::vector<qint64>> components(const std::map<qint64, std::set<qint64>>& adj) {
    std::vector<std::vector<qint64>> out;
    std::set<qint64> seen;
    for (const auto& [start, _] : adj) {
        if (seen.count(start))
            continue;
        std::vector<qint64> comp{start};
        seen.insert(start);
        for (size_t i = 0; i < comp.size(); ++i) {
            for (qint64 n : adj.at(comp[i])) {
                if (seen.insert(n).second)
                    comp.push_back(n);
            }
        }
        out.push_back(std::move(comp));
    }
    return out;
}

bool hasTwoDecimals(double v) {
    // Scaled by 100, the value must lie within 1e-6 of an integer, which absorbs binary rounding
    // in values such as 19.99, while 19.995 fails because 1999.5 is 0.5 away.
    return std::abs(v * 100 - std::round(v * 100)) < 1e-6;
}

} // namespace

class TstDemo : public QObject {
    Q_OBJECT

    static constexpr int kItems = 3000;
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<db::Connection> m_conn;
    // Summary returned by the shared build in initTestCase and compared with the tables of that
    // catalogue.
    demo::Summary m_summary{};

    db::Connection& conn() { return *m_conn; }

    // Builds another catalogue under name inside the test home and returns its path. The default
    // seed is the one initTestCase uses, so a build with the same item count can be compared with
    // the shared one.
    QString build(const QString& name, int items, quint64 seed = demo::Options().seed,
                  demo::Summary* summary = nullptr) {
        demo::Options options;
        options.items = items;
        options.seed = seed;
        const QString path = m_home->filePath(name);
        const demo::Summary s = demo::buildDemoCatalogue(path, options);
        if (summary)
            *summary = s;
        return path;
    }

private Q_SLOTS:
    // Runs once for the whole class, so the kItems catalogue is built a single time and every test
    // reads the same file. The callback collects stage names, and at least five are expected. The
    // connection opens only after the build returns.
    void initTestCase() {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
        QStringList stages;
        demo::Options options;
        options.items = kItems;
        m_summary = demo::buildDemoCatalogue(m_home->dbPath(), options,
                                             [&](const QString& stage) { stages << stage; });
        QVERIFY(stages.size() >= 5);
        m_conn = std::make_unique<db::Connection>();
        m_conn->open(m_home->dbPath());
    }
    void cleanupTestCase() {
        m_conn.reset();
        m_home.reset();
    }

    void sameSeedGivesSameContent() {
        // The same item count and default seed must give identical content in every table,
        // compared through digests because the files are separate.
        const auto first = tableDigests(m_home->dbPath());
        const auto second = tableDigests(build(QStringLiteral("again.db"), kItems));
        QCOMPARE(second.size(), first.size());
        for (const auto& [table, digest] : first)
            QVERIFY2(second.at(table) == digest, qPrintable(table));
    }

    void otherSeedGivesOtherContent() {
        const auto first = tableDigests(m_home->dbPath());
        // Seed plus one must change each listed table.
        const auto other = tableDigests(build(QStringLiteral("other.db"), kItems, demo::Options().seed + 1));
        for (const char* table : {"ITEMS", "DESCRS", "exchange", "OUR_ITEMS", "REMS_DEPART", "TOV"})
            QVERIFY2(other.at(QString::fromLatin1(table)) != first.at(QString::fromLatin1(table)), table);
        // The tree and the producers are fixed texts, the same for every seed.
        QCOMPARE(other.at(QStringLiteral("ITREE")), first.at(QStringLiteral("ITREE")));
        QCOMPARE(other.at(QStringLiteral("PRODUCERS")), first.at(QStringLiteral("PRODUCERS")));
    }

    void summaryMatchesTables() {
        // The summary must report exactly the requested item count and the row count of each
        // table.
        QCOMPARE(m_summary.items, qint64(kItems));
        QCOMPARE(m_summary.items, count(conn(), QStringLiteral("select count(*) from ITEMS")));
        QCOMPARE(m_summary.categories, count(conn(), QStringLiteral("select count(*) from ITREE")));
        QCOMPARE(m_summary.producers, count(conn(), QStringLiteral("select count(*) from PRODUCERS")));
        QCOMPARE(m_summary.priceRows, count(conn(), QStringLiteral("select count(*) from OUR_ITEMS")));
        QCOMPARE(m_summary.pairs, count(conn(), QStringLiteral("select count(*) from exchange")));
        QCOMPARE(m_summary.remainsRows, count(conn(), QStringLiteral("select count(*) from REMS_DEPART")));
    }

    void countsFollowTheScale() {
        demo::Summary large{};
        // A second catalogue at eight times the size, 24000 items, checks that the ratios hold at
        // both scales.
        const QString path = build(QStringLiteral("large.db"), 8 * kItems, demo::Options().seed, &large);
        for (const demo::Summary& s : {m_summary, large}) {
            const double items = double(s.items);
            // Price rows cover 82 to 88 percent of items, there are about three exchange pairs per
            // item, and every price row has exactly three remains rows.
            QVERIFY2(s.priceRows >= 0.82 * items && s.priceRows <= 0.88 * items,
                     qPrintable(QString::number(s.priceRows)));
            QVERIFY2(s.pairs >= 2.9 * items && s.pairs <= 3.1 * items, qPrintable(QString::number(s.pairs)));
            QCOMPARE(s.remainsRows, 3 * s.priceRows);
        }
        // The tree and the producer list do not grow with the item count.
        QCOMPARE(large.categories, m_summary.categories);
        QCOMPARE(large.producers, m_summary.producers);
        QVERIFY(m_summary.producers >= 35 && m_summary.producers <= 45);

        db::Connection big;
        big.open(path);
        const qint64 descrs = count(big, QStringLiteral("select count(*) from DESCRS"));
        // Descriptions number between a tenth and a sixth of the items, which is 2400 to 4000 for
        // 24000 items.
        QVERIFY2(descrs >= large.items / 10 && descrs <= large.items / 6,
                 qPrintable(QString::number(descrs)));
        // The discount groups do not depend on the scale either.
        QCOMPARE(count(big, QStringLiteral("select count(*) from GR_DISCOUNTS")),
                 count(conn(), QStringLiteral("select count(*) from GR_DISCOUNTS")));
    }

    void tinyScales_data() {
        QTest::addColumn<int>("items");
        // Tiny sizes, including zero, must still produce the full tree and leave no dangling
        // references.
        QTest::newRow("empty") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
        QTest::newRow("seven") << 7;
    }
    void tinyScales() {
        QFETCH(int, items);
        demo::Summary s{};
        const QString path = build(QStringLiteral("tiny-%1.db").arg(items), items, demo::Options().seed, &s);
        QCOMPARE(s.items, qint64(items));
        QCOMPARE(s.categories, m_summary.categories);
        db::Connection c;
        c.open(path);
        QCOMPARE(count(c, QStringLiteral("select count(*) from ITEMS")), qint64(items));
        // Left joins with an IS NULL test count exchange rows with either side naming a missing
        // item. None are allowed, and the same holds for order lines in TOV.
        QCOMPARE(count(c, QStringLiteral(
                              "select count(*) from exchange e left join ITEMS a on a.ID = e.iid_1 "
                              "left join ITEMS b on b.ID = e.iid_2 where a.ID is null or b.ID is null")),
                 qint64(0));
        QCOMPARE(count(c, QStringLiteral("select count(*) from TOV t left join ITEMS i on i.ID = t.ID_ITEM "
                                         "where i.ID is null")),
                 qint64(0));
    }

    void categoryTree() {
        const auto nodes = rows(conn(), QStringLiteral("select ID, PARENT_ID, ORD from ITREE"));
        // About 300 nodes and a single root, id 1, whose PARENT_ID is 0.
        QVERIFY2(nodes.size() >= 280 && nodes.size() <= 320, qPrintable(QString::number(nodes.size())));
        QCOMPARE(rows(conn(), QStringLiteral("select ID from ITREE where PARENT_ID = 0")),
                 QList<QVariantList>{{QVariant(qlonglong(1))}});

        std::map<qint64, qint64> parent;
        std::map<qint64, std::vector<qint64>> ordsByParent;
        for (const auto& n : nodes) {
            parent[n[0].toLongLong()] = n[1].toLongLong();
            ordsByParent[n[1].toLongLong()].push_back(n[2].toLongLong());
        }
        std::map<int, int> perDepth;
        std::set<qint64> leaves;
        for (const auto& [id, p] : parent) {
            int depth = 0;
            // Walks the parents up to root 1 and counts the steps. The check inside catches an id
            // with no row, and the depth limit of 10 catches a loop.
            for (qint64 at = id; at != 1; at = parent.at(at)) {
                QVERIFY2(parent.count(at) && depth < 10, "node off the tree");
                ++depth;
            }
            ++perDepth[depth];
            // A node that is no one's parent is a leaf, and every leaf must lie three steps below
            // the root.
            if (!ordsByParent.count(id)) {
                QCOMPARE(depth, 3);
                leaves.insert(id);
            }
        }
        // Depths 0 to 3 all occur, and each level below the root has more nodes than the one
        // above, with at least ten at depth 1.
        QCOMPARE(int(perDepth.size()), 4);
        QVERIFY(perDepth[1] >= 10 && perDepth[2] > perDepth[1] && perDepth[3] > perDepth[2]);
        for (auto& [p, ords] : ordsByParent) {
            // After sorting, the ORD values under each parent must be exactly 1, 2, …, n, with no
            // gaps or repeats.
            std::sort(ords.begin(), ords.end());
            for (size_t i = 0; i < ords.size(); ++i)
                QCOMPARE(ords[i], qint64(i) + 1);
        }
        // One fixed top-level category is checked by name.
        QVERIFY(conn()
                    .scalar(QStringLiteral("select count(*) from ITREE where NAME = 'Тормозная система' "
                                           "and PARENT_ID = 1"))
                    .toInt() == 1);

        // Items and descriptions may only sit in leaf categories.
        for (const char* sql : {"select distinct CID from ITEMS", "select distinct CID from DESCRS"}) {
            for (const auto& r : rows(conn(), QString::fromLatin1(sql)))
                QVERIFY2(leaves.count(r[0].toLongLong()), sql);
        }
    }

    void itemsAgreeWithProducersAndDescriptions() {
        // Each item must find its producer and its description, and its copied producer name,
        // description text and category must agree with them.
        QCOMPARE(count(conn(),
                       QStringLiteral("select count(*) from ITEMS i left join PRODUCERS p on p.ID = i.PID "
                                      "left join DESCRS d on d.ID = i.DID where p.ID is null or d.ID is null "
                                      "or i.PROD_NAME <> p.NAME or i.DESCR <> d.DESCR or d.CID <> i.CID")),
                 qint64(0));
        // Part numbers are unique, the number of distinct producer names equals the producer
        // count, and item ids span 1 to kItems.
        QCOMPARE(count(conn(), QStringLiteral("select count(distinct NUM) from ITEMS")), qint64(kItems));
        QCOMPARE(count(conn(), QStringLiteral("select count(distinct PROD_NAME) from ITEMS")),
                 count(conn(), QStringLiteral("select count(*) from PRODUCERS")));
        QCOMPARE(count(conn(), QStringLiteral("select min(ID) from ITEMS")), qint64(1));
        QCOMPARE(count(conn(), QStringLiteral("select max(ID) from ITEMS")), qint64(kItems));
    }

    // Every producer writes its numbers in one style of its own; the catalogue mixes many styles.
    void partNumberStyles() {
        const QList<QRegularExpression> styles = {
            QRegularExpression(QStringLiteral("^[A-Z]{2}-\\d{5,}$")),          // KV-12345
            QRegularExpression(QStringLiteral("^\\d \\d{3} \\d{3} \\d{3,}$")), // 0 986 452 041
            QRegularExpression(QStringLiteral("^\\d{4}-\\d{7,}(-\\d{2})?$")),  // 2108-1003010
            QRegularExpression(QStringLiteral("^[A-Z]\\d{4,}\\.\\d{2}$")),     // A1234.56
            QRegularExpression(QStringLiteral("^[A-Z]{2}\\d{5,}$")),           // ST12987
            QRegularExpression(
                QStringLiteral("^\\d[A-Z]\\d \\d{3,} \\d{3}( [A-Z]{1,2})?$")), // 1K0 615 301 AA
            QRegularExpression(QStringLiteral("^\\d{2}\\.\\d{3,}\\.\\d{3}$")), // 11.427.001
            QRegularExpression(QStringLiteral("^\\d{7,}$")),                   // 45123678
            QRegularExpression(QStringLiteral("^[А-Я]{2}-\\d{4,}\\.\\d{3}$")), // РТ-1234.567
            QRegularExpression(QStringLiteral("^\\d{5,}-[A-Z]{2}$")),          // 31245-KT
            QRegularExpression(QStringLiteral("^[A-Z]{2} \\d{4,} [A-Z]$")),    // BR 4521 B
            QRegularExpression(QStringLiteral("^\\d{2}/\\d{3,}-\\d{2}$")),     // 12/345-67
        };
        std::map<QString, std::set<int>> styleOf;
        std::set<int> used;
        for (const auto& r : rows(conn(), QStringLiteral("select PROD_NAME, NUM from ITEMS"))) {
            const QString num = r[1].toString();
            int style = -1;
            // The first matching pattern wins, so a number that fits two patterns counts for the
            // earlier one, and a number matching none fails the test.
            for (int i = 0; i < styles.size() && style < 0; ++i) {
                if (styles[i].match(num).hasMatch())
                    style = i;
            }
            QVERIFY2(style >= 0, qPrintable(num));
            styleOf[r[0].toString()].insert(style);
            used.insert(style);
        }
        // Each producer's numbers keep to one pattern, and all twelve patterns occur somewhere in
        // the catalogue.
        for (const auto& [producer, s] : styleOf)
            QVERIFY2(s.size() == 1, qPrintable(producer));
        QCOMPARE(int(used.size()), int(styles.size()));
    }

    void clustersAreDifferentProducersOfOneCategory() {
        std::map<qint64, std::pair<qint64, qint64>> item; // id -> (PID, CID)
        for (const auto& r : rows(conn(), QStringLiteral("select ID, PID, CID from ITEMS")))
            item[r[0].toLongLong()] = {r[1].toLongLong(), r[2].toLongLong()};
        const auto adj = analogGraph(conn());
        const auto comps = components(adj);
        // There are more than a hundred clusters, each of 3 to 15 items from as many different
        // producers and from one category.
        QVERIFY(comps.size() > 100);
        int incomplete = 0;
        for (const auto& comp : comps) {
            QVERIFY2(comp.size() >= 3 && comp.size() <= 15, qPrintable(QString::number(comp.size())));
            std::set<qint64> producers, categories;
            size_t links = 0;
            for (qint64 id : comp) {
                QVERIFY(item.count(id));
                producers.insert(item[id].first);
                categories.insert(item[id].second);
                links += adj.at(id).size();
            }
            QCOMPARE(producers.size(), comp.size());
            QCOMPARE(categories.size(), size_t(1));
            // links sums the degrees, so halving it gives the edge count. A complete cluster of n
            // items has n(n-1)/2 edges, for example 6 for four items, while a chain of four has 3.
            if (links / 2 < comp.size() * (comp.size() - 1) / 2)
                ++incomplete;
        }
        QCOMPARE(incomplete, int(comps.size())); // chains, never cliques
        // about one item in ten has no analog
        QVERIFY(adj.size() >= size_t(kItems) * 85 / 100 && adj.size() <= size_t(kItems) * 95 / 100);
    }

    void conditionalAnalogsExist() {
        const auto adj = analogGraph(conn());
        int withConditional = 0;
        // An item has a conditional analog when a neighbour of a neighbour is neither the item
        // itself nor a direct neighbour. More than half of the linked items must have one.
        for (const auto& [id, direct] : adj) {
            bool found = false;
            for (qint64 d : direct) {
                for (qint64 second : adj.at(d)) {
                    if (second != id && !direct.count(second))
                        found = true;
                }
            }
            withConditional += found;
        }
        QVERIFY2(withConditional > int(adj.size()) / 2, qPrintable(QString::number(withConditional)));
    }

    void exchangeRows() {
        const qint64 n = count(conn(), QStringLiteral("select count(*) from exchange"));
        // IDs run from 1 to the row count, and no item is paired with itself.
        QCOMPARE(count(conn(), QStringLiteral("select min(ID) from exchange")), qint64(1));
        QCOMPARE(count(conn(), QStringLiteral("select max(ID) from exchange")), n);
        QCOMPARE(count(conn(), QStringLiteral("select count(*) from exchange where iid_1 = iid_2")),
                 qint64(0));
        // Pairs run both ways in id order, with between a third and two thirds ascending.
        const qint64 forward =
            count(conn(), QStringLiteral("select count(*) from exchange where iid_1 < iid_2"));
        QVERIFY(forward > n / 3 && forward < 2 * n / 3);
        // Some pairs are also stored mirrored, in under one percent of rows, but no orientation is
        // stored twice.
        const qint64 mirrored =
            count(conn(), QStringLiteral("select count(*) from exchange a join exchange b "
                                         "on a.iid_1 = b.iid_2 and a.iid_2 = b.iid_1"));
        QVERIFY(mirrored > 0 && mirrored < n / 100);
        QCOMPARE(count(conn(), QStringLiteral("select count(*) from (select iid_1, iid_2 from exchange "
                                              "group by iid_1, iid_2 having count(*) > 1)")),
                 qint64(0));
    }

    void pricesKeepTheDiscountInvariant() {
        // There are 8 to 12 discount groups, each with a rate from 5 to 30 percent.
        const auto groups = rows(conn(), QStringLiteral("select ID, DISC_VAL from GR_DISCOUNTS"));
        QVERIFY(groups.size() >= 8 && groups.size() <= 12);
        for (const auto& g : groups)
            QVERIFY(g[1].toDouble() >= 0.05 - 1e-9 && g[1].toDouble() <= 0.30 + 1e-9);

        const auto prices = rows(
            conn(), QStringLiteral("select OI.ID, OI.PRICE, OI.REAL_PRICE, OI.SPEC_PRICE, GD.DISC_VAL, I.ID "
                                   "from OUR_ITEMS OI left join GR_DISCOUNTS GD on GD.ID = OI.GR_ID "
                                   "left join ITEMS I on I.ID = OI.ID"));
        int special = 0;
        for (const auto& p : prices) {
            const double price = p[1].toDouble(), real = p[2].toDouble();
            // Every price row must belong to a discount group and to an item with the same ID.
            QVERIFY2(!p[4].isNull() && !p[5].isNull(), qPrintable(p[0].toString()));
            // Prices lie between 50 and 150000 and have at most two decimals.
            QVERIFY(price >= 50 && price <= 150000 && hasTwoDecimals(price) && hasTwoDecimals(real));
            // A positive special price replaces the real price and stays below the list price.
            if (!p[3].isNull() && p[3].toDouble() > 0) {
                ++special;
                QCOMPARE(real, p[3].toDouble());
                QVERIFY(real < price);
            } else {
                // The retail rounding raises the discounted price by less than 0.06.
                const double discounted = price * (1 - p[4].toDouble());
                // For a price of 100 with a 0.15 discount, the real price must fall in [84.995,
                // 85.065).
                QVERIFY2(real >= discounted - 0.005 && real < discounted + 0.065,
                         qPrintable(p[0].toString()));
            }
        }
        // Special prices are rare, under 3 percent of rows, and SPEC_PRICES mirrors them row for
        // row.
        QVERIFY(special > 0 && special < prices.size() * 3 / 100);
        QCOMPARE(
            rows(conn(),
                 QStringLiteral("select OUR_ITEMS_ID, SPEC_PRICE from SPEC_PRICES order by OUR_ITEMS_ID")),
            rows(conn(),
                 QStringLiteral("select ID, SPEC_PRICE from OUR_ITEMS where SPEC_PRICE > 0 order by ID")));

        const qint64 bonus =
            count(conn(), QStringLiteral("select count(*) from OUR_ITEMS where BONUS is not null"));
        // Bonuses are rarer still, under 2 percent of rows.
        QVERIFY(bonus > 0 && bonus < prices.size() * 2 / 100);
    }

    void remainsPerPriceRow() {
        // Stock levels are short texts from a small vocabulary, with 6 to 29 distinct values
        // across both OUR_ITEMS columns and REMS_DEPART.
        const qint64 distinctStock = count(
            conn(), QStringLiteral(
                        "select count(*) from (select OST from OUR_ITEMS union select OST_DEP from OUR_ITEMS "
                        "union select VAL from REMS_DEPART)"));
        QVERIFY2(distinctStock > 5 && distinctStock < 30, qPrintable(QString::number(distinctStock)));
        QCOMPARE(count(conn(),
                       QStringLiteral("select count(*) from OUR_ITEMS where OST is null or OST_DEP is null")),
                 qint64(0));

        // The rows of an ordinary branch remains file: every price row, in key order, gets "Ожидается",
        // "Прочие филиалы" and "Киев" with the file's fixed ORD values.
        const auto remains = rows(conn(), QStringLiteral("select r.ID, r.OUR_ITEMS_ID, r.DEPART_NAME, r.ORD "
                                                         "from REMS_DEPART r order by r.ID"));
        const auto priceIds = rows(conn(), QStringLiteral("select ID from OUR_ITEMS order by ID"));
        QCOMPARE(remains.size(), 3 * priceIds.size());
        const QStringList names = {QStringLiteral("Ожидается"), QStringLiteral("Прочие филиалы"),
                                   QStringLiteral("Киев")};
        const QList<int> ords = {11, 10, 1};
        // Row i belongs to price row i / 3 and takes the (i % 3)-th name and ORD. For example, row
        // 5 (ID 6) belongs to the second price row, is named "Киев" and has ORD 1.
        for (int i = 0; i < remains.size(); ++i) {
            QCOMPARE(remains[i][0].toLongLong(), qint64(i) + 1);
            QCOMPARE(remains[i][1], priceIds[i / 3][0]);
            QCOMPARE(remains[i][2].toString(), names[i % 3]);
            QCOMPARE(remains[i][3].toInt(), ords[i % 3]);
        }
    }

    // Texts fit their columns and pass unchanged through the distributor's update files: Windows-1251,
    // no apostrophe, no field separator, no quote, no leading blank.
    void textsFitColumnsAndFiles_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("width");
        QTest::newRow("ITEMS.NUM") << "ITEMS"
                                   << "NUM" << 50;
        QTest::newRow("ITEMS.PROD_NAME") << "ITEMS"
                                         << "PROD_NAME" << 30;
        QTest::newRow("ITEMS.DESCR") << "ITEMS"
                                     << "DESCR" << 255;
        QTest::newRow("PRODUCERS.NAME") << "PRODUCERS"
                                        << "NAME" << 30;
        QTest::newRow("DESCRS.DESCR") << "DESCRS"
                                      << "DESCR" << 255;
        QTest::newRow("ITREE.NAME") << "ITREE"
                                    << "NAME" << 100;
        QTest::newRow("GR_DISCOUNTS.DESCR") << "GR_DISCOUNTS"
                                            << "DESCR" << 30;
        QTest::newRow("OUR_ITEMS.OST") << "OUR_ITEMS"
                                       << "OST" << 20;
        QTest::newRow("OUR_ITEMS.OST_DEP") << "OUR_ITEMS"
                                           << "OST_DEP" << 20;
        QTest::newRow("OUR_ITEMS.BONUS") << "OUR_ITEMS"
                                         << "BONUS" << 100;
        QTest::newRow("REMS_DEPART.DEPART_NAME") << "REMS_DEPART"
                                                 << "DEPART_NAME" << 50;
        QTest::newRow("REMS_DEPART.VAL") << "REMS_DEPART"
                                         << "VAL" << 50;
        QTest::newRow("TOV.INFO") << "TOV"
                                  << "INFO" << 100;
        QTest::newRow("PARAMETR.BRANCH_DESCR") << "PARAMETR"
                                               << "BRANCH_DESCR" << 25;
    }
    void textsFitColumnsAndFiles() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(int, width);
        const auto values = rows(conn(), QStringLiteral("select distinct %1 from %2 where %1 is not null")
                                             .arg(column, table)); // names from the data table above
        // Each checked column must hold at least one value.
        QVERIFY(!values.isEmpty());
        for (const auto& v : values) {
            const QString text = v[0].toString();
            QVERIFY2(!text.isEmpty() && text.size() <= width, qPrintable(text));
            QVERIFY2(!text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char(';')) &&
                         !text.contains(QLatin1Char('"')) && !text.startsWith(QLatin1Char(' ')),
                     qPrintable(text));
            // A fresh encoder is made for each value, so an error flag from one text does not
            // carry over. hasError after encoding means the text has a character outside
            // Windows-1251.
            QStringEncoder encoder("windows-1251");
            QVERIFY(encoder.isValid());
            encoder.encode(text);
            QVERIFY2(!encoder.hasError(), qPrintable(text));
        }
    }

    void customerParameters() {
        const auto p =
            rows(conn(), QStringLiteral("select NAME, POK_ART, POK_V, BRANCH, BRANCH_DESCR, VERSION, "
                                        "FIRST_LOAD, USE_PROXY, PROXY_TYPE, CITY, ADRESS, PHONE, EMAIL, "
                                        "RECIPIENT from PARAMETR"));
        // Exactly one customer row with fixed values; the five contact columns only need to be
        // non-empty.
        QCOMPARE(p.size(), 1);
        QCOMPARE(p[0][0].toString(), QStringLiteral("ООО «Демо-Авто»"));
        QCOMPARE(p[0][1].toString(), QStringLiteral("D0042"));
        QCOMPARE(p[0][2].toString(), QStringLiteral("01"));
        QCOMPARE(p[0][3].toString(), QStringLiteral("MSK"));
        QCOMPARE(p[0][4].toString(), QStringLiteral("Москва"));
        QCOMPARE(p[0][5].toString(), QStringLiteral("demo-1"));
        QCOMPARE(p[0][6].toInt(), 0);
        QCOMPARE(p[0][7].toInt(), 0);
        QCOMPARE(p[0][8].toString(), QStringLiteral("None"));
        for (int i = 9; i < 14; ++i)
            QVERIFY(!p[0][i].toString().isEmpty());
    }

    void ordersAddUp() {
        const auto orders =
            rows(conn(), QStringLiteral("select ID, DATA, STATUS, SUM_VAL, SUM_CONF, NUM from ZAKAZ "
                                        "order by ID"));
        std::set<int> statuses;
        for (const auto& o : orders) {
            const int status = o[2].toInt();
            statuses.insert(status);
            // Order dates are stored as ISO text without a time zone.
            QVERIFY(QDateTime::fromString(o[1].toString(), QStringLiteral("yyyy-MM-ddTHH:mm:ss")).isValid());
            const auto lines = rows(conn(),
                                    QStringLiteral("select t.QTY, t.PRICE, t.REALQTY, t.REALPRICE, "
                                                   "t.NUM = i.NUM and t.PRODUCER = i.PROD_NAME and "
                                                   "t.DESCR = i.DESCR from TOV t join ITEMS i on i.ID = "
                                                   "t.ID_ITEM where t.ID_ZAKAZA = :ID"),
                                    {{QStringLiteral("ID"), o[0]}});
            // Only lines whose item exists come through the join, and every order needs at least
            // one.
            QVERIFY(!lines.isEmpty());
            double sum = 0, confirmed = 0;
            for (const auto& l : lines) {
                // Quantities are whole numbers of at least 1, and each line's number, producer and
                // description equal those of its item.
                QVERIFY(l[0].toDouble() >= 1 && l[0].toDouble() == std::floor(l[0].toDouble()));
                QVERIFY(l[4].toBool());
                sum += l[0].toDouble() * l[1].toDouble();
                confirmed += l[2].toDouble() * l[3].toDouble();
                // Only confirmed orders (status 2) carry confirmed quantities and prices; on the
                // other lines the two add up to zero.
                if (status != 2)
                    QCOMPARE(l[2].toDouble() + l[3].toDouble(), 0.0);
            }
            // SUM_VAL must equal the sum of quantity times price to within 0.005.
            QVERIFY(std::abs(o[3].toDouble() - sum) < 0.005);
            // A confirmed order has a number and a SUM_CONF that matches its confirmed lines;
            // other orders leave both NULL.
            if (status == 2) {
                QVERIFY(!o[5].toString().isEmpty());
                QVERIFY(std::abs(o[4].toDouble() - confirmed) < 0.005);
                QVERIFY(confirmed < sum); // one line confirmed short
            } else {
                QVERIFY(o[4].isNull() && o[5].isNull());
            }
        }
        // All three statuses occur among the orders.
        QCOMPARE(statuses, (std::set<int>{0, 1, 2}));
    }

    void fileIsReadyForUse() {
        // Opening a connection switches to WAL by itself, so the mode is read from the file header,
        // from a file that no connection has opened since it was built.
        const QString path = build(QStringLiteral("untouched.db"), 100);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(20);
        QCOMPARE(header.mid(18, 2), QByteArray("\x02\x02")); // write and read versions 2: WAL

        // The built file carries the current schema version and the same index definitions as an
        // empty catalogue, and that set of indexes is not empty.
        QCOMPARE(db::schemaVersion(conn()), db::kSchemaVersion);
        TestHome fresh;
        fresh.createCatalogue();
        db::Connection empty;
        empty.open(fresh.dbPath());
        const QString indexes =
            QStringLiteral("select name, sql from sqlite_master where type='index' order by name");
        QCOMPARE(rows(conn(), indexes), rows(empty, indexes));
        QVERIFY(!rows(empty, indexes).isEmpty());
    }

    void refusesAnExistingFile() {
        // A non-database file already at the target path must make the build throw db::Error and
        // stay byte for byte as it was.
        const QString path = m_home->filePath(QStringLiteral("taken.db"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        demo::Options options;
        options.items = 10;
        QVERIFY_THROWS_EXCEPTION(db::Error, demo::buildDemoCatalogue(path, options));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
    }
};

// Generates main without a GUI; the moc include supplies meta-object code for the class above.
QTEST_GUILESS_MAIN(TstDemo)
#include "tst_demo.moc"
