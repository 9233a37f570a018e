/*
 * Tests the order store against a catalogue that init opens and cleanup closes for each test. They
 * cover the schema upgrade that adds the order file name, key choice for orders and lines, the
 * stored lines and sums, deletion with lines, loading a draft back into a basket, the journal's
 * period query, the order file's bytes and name checks, and the reading of typed bulk entry text
 * into basket lines. storeRawOrder writes journal rows straight through SQL, so a test can set
 * exact keys, dates and statuses without going through saveOrder.
 */
#include "OrderFixture.h"

#include "catalogue/HomeFolder.h"
#include "orders/BulkEntry.h"
#include "orders/OrderFile.h"
#include "orders/OrderStore.h"
#include "platform/db/Error.h"
#include "platform/db/Schema.h"

#include <QFile>

class TestOrderStore : public QObject, OrderFixture {
    Q_OBJECT

    void storeRawOrder(int id, const QString& date, int status) {
        // Only ID, DATA and STATUS are set; the date goes in as given text, so tests can mix
        // date-only and date-time values.
        conn().execute(
            QStringLiteral("insert into ZAKAZ (ID, DATA, STATUS) values (:ID, :DATA, :S)"),
            {{QStringLiteral("ID"), id}, {QStringLiteral("DATA"), date}, {QStringLiteral("S"), status}});
    }

private Q_SLOTS:
    void init() { openCatalogue(); }
    void cleanup() { closeCatalogue(); }

    // A catalogue of version 4 gains the order file name; its entries keep their statuses.
    void upgradeKeepsTheJournal() {
        storeRawOrder(3, QStringLiteral("2026-01-01T00:00:00"), 2);
        // Drops FNAME and sets the version back to 4, so requireCurrentSchema has to upgrade a
        // journal that already holds a row.
        conn().execScript(QStringLiteral("ALTER TABLE ZAKAZ DROP COLUMN FNAME;"
                                         "UPDATE meta SET value='4' WHERE key='schema_version';"));
        db::requireCurrentSchema(conn());
        QCOMPARE(db::schemaVersion(conn()), db::kSchemaVersion);
        // The old row keeps status 2 and gets a null FNAME.
        QCOMPARE(rows(QStringLiteral("select ID, STATUS, FNAME is null from ZAKAZ")), QStringList{"3\t2\t1"});
        QCOMPARE(orderStatusText(3), QStringLiteral("В очереди"));
    }

    void keysFollowTheLargest_data() {
        QTest::addColumn<int>("orderMax");
        QTest::addColumn<int>("lineMax");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("firstLine");
        // Empty tables give order key 1 and line key 1; a largest order of 7 and a largest line of
        // 40 give 8 and 41, each table counted on its own.
        QTest::newRow("empty tables") << 0 << 0 << 1 << 1;
        QTest::newRow("after stored ones") << 7 << 40 << 8 << 41;
    }
    void keysFollowTheLargest() {
        QFETCH(int, orderMax);
        QFETCH(int, lineMax);
        if (orderMax)
            storeRawOrder(orderMax, QStringLiteral("2026-01-01T00:00:00"), 1);
        if (lineMax)
            conn().execute(QStringLiteral("insert into TOV (ID, ID_ZAKAZA) values (:ID, 999)"),
                           {{QStringLiteral("ID"), lineMax}});
        Basket basket;
        put(basket, 12, 3);
        put(basket, 10, 2);
        QCOMPARE(nextOrderKey(conn()), orderMax + 1);
        const int key = saveOrder(conn(), orderLinesOf(basket), OrderStatus::Draft);
        QTEST(key, "key");
        QFETCH(int, firstLine);
        // Item 12 went in first, but the line of item 10 gets the lower key.
        QCOMPARE(rows(QStringLiteral("select ID, ID_ITEM from TOV where ID_ZAKAZA = :K order by ID"),
                      {{QStringLiteral("K"), key}}),
                 QStringList(
                     {QStringLiteral("%1\t10").arg(firstLine), QStringLiteral("%1\t12").arg(firstLine + 1)}));
    }

    // Lines keep their own item, producer and description even when two items share a number; the price is
    // the customer's price at saving time and the sum follows it.
    void savedLinesAndSum() {
        Basket basket;
        put(basket, 10, 2, QStringLiteral("срочно & «быстро»"));
        put(basket, 11, 1);
        put(basket, 13, 4);
        put(basket, 14, 5);
        // With key 0 the store still picks a key, read back from the return value; the date is
        // given explicitly.
        const int key = saveOrder(conn(), orderLinesOf(basket), OrderStatus::Sent, 0, QDate(2026, 12, 13));
        QCOMPARE(rows(QStringLiteral("select ID, DATA, STATUS, SUM_VAL, SUM_CONF from ZAKAZ")),
                 QStringList{QStringLiteral("%1\t2026-12-13T00:00:00\t1\t226\t").arg(key)});
        QCOMPARE(
            rows(QStringLiteral(
                "select ID_ITEM, NUM, QTY, PRICE, PRODUCER, DESCR, INFO from TOV order by ID")),
            QStringList({QStringLiteral("10\tАБ-100\t2\t90.5\tОМЕГА\tФильтр масляный\tсрочно & «быстро»"),
                         QStringLiteral("11\tАБ-100\t1\t45\tСИГМА\tФильтр воздушный\t"),
                         QStringLiteral("13\tZZ-9\t4\t0\tЛЯМБДА\tШайба\t"),
                         QStringLiteral("14\tNL-0\t5\t0\tЛЯМБДА\tБолт\t")}));
    }

    void aUsedKeyStoresNothing() {
        storeRawOrder(3, QStringLiteral("2026-01-01T00:00:00"), 0);
        Basket basket;
        put(basket, 10, 1);
        // Key 3 is already taken: saveOrder throws db::Error and leaves no lines behind.
        QVERIFY_THROWS_EXCEPTION(db::Error, saveOrder(conn(), orderLinesOf(basket), OrderStatus::Sent, 3));
        QCOMPARE(count(QStringLiteral("ZAKAZ")), 1);
        QCOMPARE(count(QStringLiteral("TOV")), 0);
    }

    // A deleted entry takes its lines along, so an entry that gets its key later starts without them.
    void deleteTakesTheLines() {
        Basket basket;
        put(basket, 10, 1);
        put(basket, 12, 2);
        const int first = saveOrder(conn(), orderLinesOf(basket), OrderStatus::Draft);
        const int other = saveOrder(conn(), orderLinesOf(basket), OrderStatus::Draft);
        // Deleting the second order removes its two lines and leaves the first order's two.
        deleteOrders(conn(), {other});
        QCOMPARE(count(QStringLiteral("TOV")), 2);
        basket.clear();
        put(basket, 11, 7);
        // With the second order gone the largest key is the first order's, so the next save reuses
        // the deleted key.
        QCOMPARE(saveOrder(conn(), orderLinesOf(basket), OrderStatus::Draft), other);
        QCOMPARE(rows(QStringLiteral("select ID_ITEM, QTY from TOV where ID_ZAKAZA = :K"),
                      {{QStringLiteral("K"), other}}),
                 QStringList{QStringLiteral("11\t7")});
        deleteOrders(conn(), {first, other});
        QCOMPARE(count(QStringLiteral("ZAKAZ")) + count(QStringLiteral("TOV")), 0);
    }

    void draftComesBackIntoTheBasket() {
        Basket basket;
        put(basket, 10, 2, QStringLiteral("примечание"));
        put(basket, 11, 1);
        put(basket, 12, 5);
        const int key = saveOrder(conn(), orderLinesOf(basket), OrderStatus::Draft);
        Basket loaded;
        // Returns the number of lines loaded; each one comes back with its quantity, note and item
        // name.
        QCOMPARE(loadOrderIntoBasket(conn(), key, loaded), 3);
        QCOMPARE(loaded.lineCount(), 3);
        for (const auto& [id, line] : basket) {
            QVERIFY(loaded.contains(line.item.get()));
            QCOMPARE(loaded.quantityOf(line.item.get()), line.qty);
            QCOMPARE(loaded.infoOf(line.item.get()), line.item->info);
            QCOMPARE(loaded.at(id).item->name, line.item->name);
        }
    }

    void periodListsWholeDays_data() {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QStringList>("ids");
        // Rows come newest first; a date-only value counts as that day.
        QTest::newRow("two days") << QDate(2026, 11, 27) << QDate(2026, 11, 28) << QStringList{"3", "2", "1"};
        QTest::newRow("one day with a time")
            << QDate(2026, 11, 28) << QDate(2026, 11, 28) << QStringList{"3", "2"};
        QTest::newRow("the day after") << QDate(2026, 11, 29) << QDate(2026, 11, 30) << QStringList{"4"};
        // A period before every stored order lists nothing.
        QTest::newRow("before all") << QDate(2026, 1, 1) << QDate(2026, 11, 26) << QStringList{};
    }
    void periodListsWholeDays() {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        storeRawOrder(1, QStringLiteral("2026-11-27"), 0);
        storeRawOrder(2, QStringLiteral("2026-11-28T00:00:00"), 1);
        storeRawOrder(3, QStringLiteral("2026-11-28T16:05:40"), 2);
        storeRawOrder(4, QStringLiteral("2026-11-29T00:00:00"), 7);
        db::Query q(conn(), ordersOfPeriodSql());
        // The query's named parameters are bound from the map ordersOfPeriodParams builds.
        for (auto [k, v] : ordersOfPeriodParams(first, last).asKeyValueRange())
            q.setParam(k, v);
        q.open();
        QStringList ids;
        for (; !q.eof(); q.next()) {
            ids << q.field(QStringLiteral("ID")).asString();
            // Each row's stat column must match orderStatusText for its status, status 7 included.
            QCOMPARE(q.field(QStringLiteral("stat")).asString(),
                     orderStatusText(q.field(QStringLiteral("STATUS")).asInt()));
        }
        QTEST(ids, "ids");
        // The stored period runs from the earliest to the latest order's day, times dropped.
        QCOMPARE(storedOrderPeriod(conn()).first, QDate(2026, 11, 27));
        QCOMPARE(storedOrderPeriod(conn()).last, QDate(2026, 11, 29));
    }

    void emptyJournalPeriod() {
        const OrderPeriod p = storedOrderPeriod(conn());
        // With no orders both ends fall on the same fixed day.
        QCOMPARE(p.first, QDate(1899, 12, 30));
        QCOMPARE(p.last, QDate(1899, 12, 30));
    }

    void orderFileBytesAreGolden() {
        Basket basket;
        put(basket, 12, 12);
        put(basket, 11, 1);
        put(basket, 10, 2);
        // A nine-digit quantity also goes into the file compared below.
        put(basket, 13, 999999999);
        const QString folder = m_home->filePath(QStringLiteral("FTPUpdate/"));
        const QString path = writeOrderFile(folder, m_catalogue->customerFileStem, m_catalogue->customerCode,
                                            m_catalogue->customerCodeVersion, 7, orderLinesOf(basket));
        // Key 7 ends the file name.
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("ВАЗ1_01_7.prd"));
        // The written file must match the stored file byte for byte.
        QFile written(path), golden(QStringLiteral(VELOTRIX_SOURCE_DIR "/tests/orders/golden/order_7.prd"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), golden.readAll());
    }

    void unsafeFileNamesAreRefused_data() {
        QTest::addColumn<QString>("stem");
        QTest::newRow("parent folder") << QStringLiteral("../x");
        QTest::newRow("separator") << QStringLiteral("a/b");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("line break") << QStringLiteral("a\nb");
    }
    void unsafeFileNamesAreRefused() {
        QFETCH(QString, stem);
        const QString folder = m_home->filePath(QStringLiteral("FTPUpdate/"));
        // Stems holding a separator, a parent folder or a line break make writeOrderFile throw
        // OrderFileError.
        QVERIFY_THROWS_EXCEPTION(OrderFileError, writeOrderFile(folder, stem, {}, {}, 1, {}));
        // The confirmation name built from the same stem also fails isPlainFileName.
        QVERIFY(!isPlainFileName(confirmationFileName(stem, 1)));
    }

    void bulkEntry_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");   // "id:qty"
        QTest::addColumn<QList<int>>("problems"); // line numbers
        // Semicolon and tab both separate fields, CRLF and blank lines are taken, and numbers and
        // producers match whatever their case; lines keep the text's order.
        QTest::newRow("separators and case") << QStringLiteral("ВГ-200/1;3\nzz-9\t2\r\n\r\nАБ-100;1;сигма\n")
                                             << QStringList{"12:3", "13:2", "11:1"} << QList<int>{};
        QTest::newRow("several producers")
            << QStringLiteral("АБ-100;1\nZZ-9;1") << QStringList{"13:1"} << QList<int>{1};
        // An unknown number and an unknown producer are problems; "омега" in lower case still
        // finds item 10.
        QTest::newRow("unknown number and producer")
            << QStringLiteral("НЕТ-1;1\nАБ-100;2;ДРУГОЙ\nАБ-100;2;омега") << QStringList{"10:2"}
            << QList<int>{1, 2};
        // Zero, negative, decimal, non-numeric, ten-digit and missing quantities are each refused.
        QTest::newRow("bad quantities")
            << QStringLiteral("ZZ-9;0\nZZ-9;-1\nZZ-9;1,5\nZZ-9;abc\nZZ-9;1000000000\nZZ-9") << QStringList{}
            << QList<int>{1, 2, 3, 4, 5, 6};
        // A prefix of a number does not match, and "%" is not taken as a pattern.
        QTest::newRow("no partial match")
            << QStringLiteral("АБ-10;1\n%;1") << QStringList{} << QList<int>{1, 2};
    }
    void bulkEntry() {
        QFETCH(QString, text);
        const BulkEntry entry = readBulkEntry(conn(), text);
        QStringList lines;
        for (const BulkLine& l : entry.lines)
            lines << QStringLiteral("%1:%2").arg(l.item.id).arg(l.qty);
        QTEST(lines, "lines");
        QList<int> problems;
        for (const BulkProblem& p : entry.problems)
            problems << p.lineNumber;
        QTEST(problems, "problems");
        // The problem text holds one "Строка " for each problem.
        QCOMPARE(bulkProblemsText(entry.problems).count(QStringLiteral("Строка ")), problems.size());
    }

    void bulkLinesAddToTheBasket() {
        Basket basket;
        put(basket, 12, 1, QStringLiteral("своё"));
        addBulkLines(basket, readBulkEntry(conn(), QStringLiteral("вг-200/1;2\nZZ-9;4")).lines);
        QCOMPARE(basket.lineCount(), 2);
        // Item 12 already had quantity 1, so adding 2 gives 3 and the line keeps its own note.
        QCOMPARE(basket.at(12).qty, 3);
        QCOMPARE(basket.at(12).item->info, QStringLiteral("своё"));
        // Item 13 was not in the basket and is added as a new line.
        QCOMPARE(basket.at(13).qty, 4);
    }
};

QTEST_GUILESS_MAIN(TestOrderStore)
#include "tst_orderstore.moc"
