/*
 * Exercises the price window's SQL statement builders and view rules against a catalogue that
 * initTestCase writes once and that every test reads through the shared connection. Most checks
 * run a built statement through the ids helper and compare the returned IDs. Each _data function
 * feeds rows to the test of the same name through QFETCH. One test builds its own 700-item
 * catalogue to check the order and query plan of the price sort, and the last computes basket
 * panel rows from the same prices.
 */
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "orders/Basket.h"
#include "platform/db/LazySelect.h"
#include "platform/db/Query.h"
#include "price/BasketPanel.h"
#include "price/FilterClause.h"
#include "price/PriceStatements.h"

#include <QtTest>
#include <algorithm>

// PriceSource must be a registered metatype so that stateTable_data can declare a column of it and
// QFETCH can read it back.
Q_DECLARE_METATYPE(PriceSource)

namespace {

// Binds every entry of params by name, runs sql and collects the named field as ints. Sorting by
// default lets tests compare sets of rows; sorted=false keeps the statement's own order for the
// tests that check ordering.
QList<int> ids(db::Connection& conn, const QString& sql, const QVariantMap& params = {},
               const QString& field = QStringLiteral("ID"), bool sorted = true) {
    db::Query q(conn, sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.open();
    QList<int> out;
    for (; !q.eof(); q.next())
        out << q.field(field).asInt();
    if (sorted)
        std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// The price window's statements run against a small catalogue, and the rules that choose among them.
class TstPriceStatements : public QObject {
    Q_OBJECT

    TestHome m_home;
    // Opened in initTestCase and kept for all slots, so every test sees the same catalogue.
    db::Connection m_conn;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_home.createCatalogue();
        m_conn.open(m_home.dbPath());
        // The assertions below read the arguments this way. A category's second argument is its
        // parent and its third its order. An item's fourth argument is its category. A price row's
        // fourth argument is its discount group (0 for none) and its fifth the remains text. Item
        // 14 gets no price row, so it is the off-list case.
        CatalogueBuilder(m_conn)
            .category(1, 0, 1, QStringLiteral("Каталог"))
            .category(2, 1, 2, QStringLiteral("Фильтры"))
            .category(3, 1, 1, QStringLiteral("Масла"))
            .category(4, 1, 3, QStringLiteral("Пустая"))
            .category(5, 3, 1, QStringLiteral("Моторные"))
            .item(10, QStringLiteral("KV-1"), QStringLiteral("Алтера"), 2, QStringLiteral("Фильтр масляный"))
            .item(11, QStringLiteral("NM-1"), QStringLiteral("Нордмаш"), 2,
                  QStringLiteral("Фильтр воздушный"))
            .item(12, QStringLiteral("ZR-7"), QStringLiteral("Зенит"), 5, QStringLiteral("Масло моторное"))
            .item(13, QStringLiteral("A-123"), QStringLiteral("алтера"), 5, QStringLiteral("Болт O'Neil"))
            .item(14, QStringLiteral("X-9"), QStringLiteral("Ксенон"), 2, QStringLiteral("Не в прайсе"))
            .item(15, QStringLiteral("Q-5"), QStringLiteral("Нордмаш"), 5)
            .group(1, QStringLiteral("Масла"), 0.1)
            .group(2, QStringLiteral("Фильтры"), 0.05)
            .price(10, 100, 90, 2, QStringLiteral("5"), QStringLiteral("2"))
            .price(11, 200, 180, 2, QStringLiteral(">50"), QStringLiteral("1"), 150)
            .price(12, 300.5, 270, 1, QStringLiteral("3"))
            .price(13, 12.5, 11, 1, QStringLiteral("1"))
            .price(15, 70, 60, 0, QStringLiteral("0"))
            .remains(10, QStringLiteral("Склад 2"), QStringLiteral("0"), 2)
            .remains(10, QStringLiteral("Склад 1"), QStringLiteral("5"), 1)
            .pair(10, 14)
            .pair(15, 10)
            .pair(12, 13);
    }

    // Categories with items, and every parent; the empty leaf drops out. Order: by parent, then ORD.
    void categoryTree() {
        // Unsorted, so the order itself is checked. Parent 0 gives 1. Parent 1 gives 3, then 2, by
        // their order values 1 and 2, while 4 has no items. Parent 3 gives 5.
        QCOMPARE(ids(m_conn, categoryTreeStatement(), {}, QStringLiteral("ID"), false),
                 QList<int>({1, 3, 2, 5}));
    }

    void categoryItemsFollowTheCategory() {
        // Item 14 also sits in category 2 but has no price row, so only 10 and 11 come back.
        QCOMPARE(ids(m_conn, categoryItemsStatement(), {{QStringLiteral("ID"), 2}}), QList<int>({10, 11}));
        QCOMPARE(ids(m_conn, categoryItemsStatement(), {{QStringLiteral("ID"), 5}}),
                 QList<int>({12, 13, 15}));
        QCOMPARE(ids(m_conn, categoryItemsStatement(), {{QStringLiteral("ID"), 4}}), QList<int>());
    }

    void remainsInWarehouseOrder() {
        // Item 10 has two remains rows. "Склад 1" was added second, with ordering value 1, so
        // seeing it first shows that rows follow that value rather than insertion order.
        db::Query q(m_conn, remainsStatement());
        q.setParam(QStringLiteral("id"), 10);
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.field(QStringLiteral("DEPART_NAME")).asString(), QStringLiteral("Склад 1"));
    }

    // Direct analogs with their price-list fields; one off the price list has none.
    void analogsOfAnItem() {
        db::Query q(m_conn, analogsStatement(IdSet{14, 15}));
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QVERIFY(q.locate(QStringLiteral("id"), 14));
        // Item 14 has no price row, so its price-list fields come back null instead of the row
        // being dropped.
        QVERIFY(q.field(QStringLiteral("PRICE")).isNull());
        QVERIFY(q.field(QStringLiteral("idPrice")).isNull());
        QVERIFY(q.locate(QStringLiteral("id"), 15));
        QCOMPARE(q.field(QStringLiteral("PRICE")).asDouble(), 70.0);
        QCOMPARE(q.field(QStringLiteral("OST")).asString(), QStringLiteral("0"));
        QCOMPARE(q.field(QStringLiteral("name2")).asString(), QStringLiteral("Нордмаш"));
    }

    void flatListHasEveryPriceRow() {
        // Item 14 is the only item without a price row, so both the list and the count give five.
        QCOMPARE(ids(m_conn, flatStatement()), QList<int>({10, 11, 12, 13, 15}));
        QCOMPARE(m_conn.scalar(priceCountStatement()).toInt(), 5);
    }

    // Example filters and a value with an apostrophe, through the three filtered statements.
    void filteredStatements_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("row"); // 0 producer, 1 description, 2 price
        QTest::addColumn<QList<int>>("listIds");
        QTest::addColumn<QList<int>>("category5Ids");
        QTest::addColumn<QList<int>>("treeIds");

        // Rows without a discount group do not count for the tree.
        QTest::newRow("producer <> Алтера")
            << "<>"
            << "Алтера" << 0 << QList<int>{11, 12, 15} << QList<int>{12, 15} << QList<int>{1, 2, 3, 5};
        QTest::newRow("description ~ масл")
            << "~"
            << "масл" << 1 << QList<int>{10, 12} << QList<int>{12} << QList<int>{1, 2, 3, 5};
        // The comma is read as a decimal separator: "12,5" equals item 13's price of 12.5, so >=
        // keeps all five priced items.
        QTest::newRow("price >= 12,5") << ">="
                                       << "12,5" << 2 << QList<int>{10, 11, 12, 13, 15}
                                       << QList<int>{12, 13, 15} << QList<int>{1, 2, 3, 5};
        QTest::newRow("price < 50") << "<"
                                    << "50" << 2 << QList<int>{13} << QList<int>{13} << QList<int>{3, 5};
        // The value holds an apostrophe and must still match item 13's description exactly.
        QTest::newRow("apostrophe") << "="
                                    << "Болт O'Neil" << 1 << QList<int>{13} << QList<int>{13}
                                    << QList<int>{3, 5};
    }
    void filteredStatements() {
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(int, row);
        QFETCH(QList<int>, listIds);
        QFETCH(QList<int>, category5Ids);
        QFETCH(QList<int>, treeIds);

        FilterInput input;
        // Binds by reference the one filter row that receives the operator and value; the other
        // rows stay default-constructed.
        FilterRow& target = row == 0 ? input.producer : row == 1 ? input.descr : input.price;
        target = {op, value};
        const FilterClauseResult f = buildFilterClause(input);
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));

        QCOMPARE(ids(m_conn, filteredListStatement(f.clause), f.params), listIds);
        // The category statement also needs its ID parameter, so it gets a copy with ID 5 added;
        // f.params stays unchanged for the tree statement.
        QVariantMap withCategory = f.params;
        withCategory.insert(QStringLiteral("ID"), 5);
        QCOMPARE(ids(m_conn, filteredCategoryItemsStatement(f.clause), withCategory), category5Ids);
        QCOMPARE(ids(m_conn, filteredTreeStatement(f.clause), f.params), treeIds);
    }

    void listConditionDropsTheLeadingAnd() {
        // Clauses arrive with a leading AND and an unclosed parenthesis. The list condition drops
        // the AND and closes the parenthesis, so it can follow a bare where.
        QCOMPARE(filteredListCondition(QStringLiteral(" AND (I.DESCR LIKE :F1 OR I.NUM=:F2")),
                 QStringLiteral(" (I.DESCR LIKE :F1 OR I.NUM=:F2)"));
        QVERIFY(filteredListStatement(QStringLiteral(" AND (OI.PRICE>=:F1"))
                    .endsWith(QStringLiteral(" where \n (OI.PRICE>=:F1)")));
    }

    void numberFilterNeedsListMode_data() {
        QTest::addColumn<QString>("clause");
        QTest::addColumn<bool>("list");
        // Only clauses that touch I.NUM need list mode, even when the number term comes after a
        // description term.
        QTest::newRow("number") << " AND (I.NUM LIKE :F1" << true;
        QTest::newRow("number after description") << " AND (I.DESCR LIKE :F1 OR I.NUM=:F2" << true;
        QTest::newRow("producer") << " AND (I.PROD_NAME<>:F1" << false;
        QTest::newRow("remains") << " AND (OI.OST=:F1" << false;
    }
    void numberFilterNeedsListMode() {
        QFETCH(QString, clause);
        QFETCH(bool, list);
        QCOMPARE(filterNeedsListMode(clause), list);
    }

    // Every field of the price grid sorts the flat list; aliases map to their columns. CATNAME is not a
    // field of any statement of the window.
    void sortKeys_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<int>>("ascending");
        QTest::newRow("NUM") << "NUM"
                             << "NUM" << QList<int>{13, 10, 11, 15, 12};
        QTest::newRow("NAME") << "NAME"
                              << "I.PROD_NAME" << QList<int>{10, 13, 12, 11, 15};
        QTest::newRow("DESCR") << "descr"
                               << "I.DESCR" << QList<int>{15, 13, 12, 11, 10};
        // Worked order: 12.5 (13), 70 (15), 100 (10), 200 (11), 300.5 (12).
        QTest::newRow("PRICE") << "PRICE"
                               << "PRICE" << QList<int>{13, 15, 10, 11, 12};
        QTest::newRow("REAL_PRICE") << "REAL_PRICE"
                                    << "REAL_PRICE" << QList<int>{13, 15, 10, 11, 12};
        QTest::newRow("GR_DESCR") << "GR_DESCR"
                                  << "GD.DESCR" << QList<int>{15, 12, 13, 10, 11};
        // Item 15 has no discount group and sorts first. Items 10 and 11 share group 2 at 0.05,
        // and 12 and 13 share group 1 at 0.1; within each group the id settles the tie.
        QTest::newRow("DISC_VAL_NEW") << "DISC_VAL_NEW"
                                      << "GD.DISC_VAL*100" << QList<int>{15, 10, 11, 12, 13};
        QTest::newRow("SPEC_PRICE") << "SPEC_PRICE"
                                    << "SPEC_PRICE" << QList<int>{10, 12, 13, 15, 11};
        QTest::newRow("OST_DEP") << "OST_DEP"
                                 << "OST_DEP" << QList<int>{12, 13, 15, 11, 10};
        // OST compares as text: "0", "1", "3", "5", then ">50", since '>' sorts after every digit.
        QTest::newRow("OST") << "OST"
                             << "OST" << QList<int>{15, 13, 12, 10, 11};
        QTest::newRow("BONUS") << "BONUS"
                               << "BONUS" << QList<int>{10, 11, 12, 13, 15};
    }
    void sortKeys() {
        QFETCH(QString, field);
        QFETCH(QString, key);
        QFETCH(QList<int>, ascending);
        QCOMPARE(sortKey(field), key);
        // Ties fall back on the id, as the grid's key statement orders them.
        const QString tieBreak = QStringLiteral(", OI.ID");
        // The statements end in " asc " or " desc ", so the appended tie break adds OI.ID as a
        // second ordering term.
        QCOMPARE(ids(m_conn, sortedFlatStatement(field, false) + tieBreak, {}, QStringLiteral("ID"), false),
                 ascending);
        QList<int> descending =
            ids(m_conn, sortedFlatStatement(field, true) + tieBreak, {}, QStringLiteral("ID"), false);
        // Ties still run by ascending id in the descending statement, so it is not the reverse of
        // the ascending one, and only its size is compared.
        QCOMPARE(descending.size(), ascending.size());
        QVERIFY(sortedFlatStatement(field, true).endsWith(QStringLiteral(" desc ")));
        QVERIFY(sortedFlatStatement(field, false).endsWith(QStringLiteral(" asc ")));
    }

    // The list sorted by the retail price reads along the price index: its first screen (the key statement
    // with the model's limit) and its whole key vector are those of a full sort, nulls first, ties by id.
    void sortByPriceReadsTheIndex_data() {
        QTest::addColumn<bool>("descending");
        QTest::newRow("ascending") << false;
        QTest::newRow("descending") << true;
    }
    void sortByPriceReadsTheIndex() {
        QFETCH(bool, descending);
        // A fresh home keeps the 700 items and the nulled prices out of the shared catalogue.
        TestHome home;
        home.createCatalogue();
        db::Connection conn;
        conn.open(home.dbPath());
        CatalogueBuilder b(conn);
        struct Row {
            bool hasPrice;
            double price;
            int id;
        };
        std::vector<Row> expected;
        for (int id = 1; id <= 700; ++id) {
            // For example, id 1 gives 37 and id 2 gives 74 % 50 = 24. There are only 50 distinct
            // prices over 700 ids, so each price repeats about fourteen times.
            const double price = double((id * 37) % 50); // many ties
            b.item(id, QStringLiteral("N-%1").arg(id), QStringLiteral("P")).price(id, price, price);
            expected.push_back({id % 7 != 0, price, id});
        }
        // Every seventh id loses its price after insertion. These are the null rows the expected
        // order must place.
        conn.execute(QStringLiteral("update OUR_ITEMS set PRICE = null where ID % 7 = 0"));
        // This mirrors the statement's order. Ascending puts unpriced rows before priced ones, and
        // descending puts priced rows first. Equal prices, and pairs of unpriced rows, fall back
        // on ascending id in both directions.
        std::sort(expected.begin(), expected.end(), [descending](const Row& a, const Row& b) {
            if (a.hasPrice != b.hasPrice)
                return descending ? a.hasPrice : b.hasPrice;
            if (a.hasPrice && a.price != b.price)
                return descending ? a.price > b.price : a.price < b.price;
            return a.id < b.id;
        });
        QList<int> all;
        for (const Row& r : expected)
            all << r.id;

        LazySelect select =
            LazySelect::fromStatement(flatStatement(), QStringLiteral("OI.ID"), QStringLiteral("ID"));
        select.orderBy = sortKey(QStringLiteral("PRICE")) + sortDirection(descending);
        // The 256-row limit stands for the model's first screen, which must be exactly the first
        // 256 ids of the full order.
        const QString head = select.keySql() + QStringLiteral(" limit 256");
        QCOMPARE(ids(conn, head, {}, QStringLiteral("ID"), false), all.mid(0, 256));
        QCOMPARE(ids(conn, select.keySql(), {}, QStringLiteral("ID"), false), all);

        // SQLite's explain query plan returns one row per step, with a detail column. The steps
        // are joined so the whole plan prints if the index check fails.
        db::Query plan(conn, QStringLiteral("explain query plan ") + head);
        plan.open();
        QStringList steps;
        for (; !plan.eof(); plan.next())
            steps << plan.field(QStringLiteral("detail")).asString();
        QVERIFY2(steps.join(QLatin1Char('\n')).contains(QStringLiteral("USING INDEX OUR_ITEMS_PRICE")),
                 qPrintable(steps.join(QLatin1Char('\n'))));
        // Ascending, the index gives the whole order; descending, only the ties of one price are sorted.
        QCOMPARE(steps.join(QLatin1Char('\n')).contains(QStringLiteral("TEMP B-TREE FOR ORDER BY")), false);
    }

    void sortByMissingFieldFails() {
        // CATNAME is not a column of the flat statement, so running it raises db::Error inside
        // ids.
        QVERIFY_THROWS_EXCEPTION(db::Error,
                                 ids(m_conn, sortedFlatStatement(QStringLiteral("CATNAME"), false)));
    }

    void stateTable_data() {
        QTest::addColumn<bool>("treeMode");
        QTest::addColumn<bool>("filterOn");
        QTest::addColumn<PriceSource>("source");
        QTest::addColumn<bool>("treeShown");
        QTest::addColumn<bool>("countFromStatement");
        QTest::addColumn<bool>("headerSorting");
        QTest::addColumn<QString>("statement");
        // The same unclosed clause goes to itemListStatement below. The tree rows expect it
        // appended and then closed; the list-with-filter row expects it rewritten after where.
        const QString clause = QStringLiteral(" AND (I.DESCR LIKE :F1");
        QTest::newRow("tree") << true << false << PriceSource::CategoryItems << true << false << false
                              << categoryItemsStatement();
        QTest::newRow("tree, filter") << true << true << PriceSource::CategoryItems << true << false << false
                                      << categoryItemsStatement() + clause + QStringLiteral(")");
        // Plain list mode expects an empty statement string. It is the only state whose count
        // comes from a statement and whose header sorts.
        QTest::newRow("list") << false << false << PriceSource::PriceList << false << true << true
                              << QString();
        QTest::newRow("list, filter") << false << true << PriceSource::FilteredList << false << false << false
                                      << flatStatement() + QStringLiteral(" where \n (I.DESCR LIKE :F1)");
    }
    void stateTable() {
        QFETCH(bool, treeMode);
        QFETCH(bool, filterOn);
        QFETCH(PriceSource, source);
        QFETCH(bool, treeShown);
        QFETCH(bool, countFromStatement);
        QFETCH(bool, headerSorting);
        QFETCH(QString, statement);
        const PriceViewState s = priceViewState(treeMode, filterOn);
        QCOMPARE(s.source, source);
        QCOMPARE(s.treeShown, treeShown);
        QCOMPARE(s.countFromStatement, countFromStatement);
        QCOMPARE(s.headerSorting, headerSorting);
        QCOMPARE(itemListStatement(treeMode, filterOn, QStringLiteral(" AND (I.DESCR LIKE :F1")), statement);
    }

    // Prices by id for each basket line; a line off the price list keeps its quantity but shows no money.
    void basketPanel() {
        // Lines are added as 11, 14, 12, and the rows come back as 11, 12, 14.
        Basket basket;
        Item a(11, QStringLiteral("NM-1"), QStringLiteral("Нордмаш"), QStringLiteral("Фильтр воздушный"),
               QStringLiteral("срочно"));
        Item off(14, QStringLiteral("X-9"), QStringLiteral("Ксенон"), QStringLiteral("Не в прайсе"),
                 QString());
        Item b(12, QStringLiteral("ZR-7"), QStringLiteral("Зенит"), QString(), QString());
        basket.setQuantity(&a, 3);
        basket.setQuantity(&off, 2);
        basket.setQuantity(&b, 4);

        const std::vector<BasketPanelRow> rows = basketPanelRows(basket, m_conn);
        QCOMPARE(int(rows.size()), 3);
        QCOMPARE(rows[0].id, 11);
        QCOMPARE(rows[0].info, QStringLiteral("срочно"));
        // Item 11 has price 200 and real price 180, so a quantity of 3 gives sums of 600 and 540.
        QCOMPARE(rows[0].price.toDouble(), 200.0);
        QCOMPARE(rows[0].sumRozn.toDouble(), 600.0);
        QCOMPARE(rows[0].sumOtp.toDouble(), 540.0);
        QCOMPARE(rows[1].id, 12);
        // For item 12, 300.5 × 4 = 1202.
        QCOMPARE(rows[1].sumRozn.toDouble(), 1202.0);
        QCOMPARE(rows[1].realPrice.toDouble(), 270.0);
        QCOMPARE(rows[2].id, 14);
        // Item 14 has no price row: its quantity of 2 is kept, but all four money fields are null.
        QCOMPARE(rows[2].qty, 2);
        QVERIFY(rows[2].price.isNull());
        QVERIFY(rows[2].realPrice.isNull());
        QVERIFY(rows[2].sumRozn.isNull());
        QVERIFY(rows[2].sumOtp.isNull());

        // The field list and each row's values must have the same length, so that every value has
        // a field.
        QCOMPARE(basketPanelFields().size(), basketPanelValues(rows[0]).size());
        QVERIFY(basketPanelRows(Basket(), m_conn).empty());
    }
};

// Runs the tests under a core application, without a GUI.
QTEST_GUILESS_MAIN(TstPriceStatements)
#include "tst_pricestatements.moc"
