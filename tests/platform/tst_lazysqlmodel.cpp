/*
 * Tests LazySqlModel against the same price-list statement run as an ordinary query through the
 * fixture's plainRows. The model first reads the statement's keys, either blocking or on a
 * background worker, and then reads the rows themselves in chunks by key. It caches only a bounded
 * number of chunks and maps a key back to its row. The tests compare sampled rows after changes of
 * sort order, filter, column list, supplied keys and refresh. They also check signal order, the
 * dropping of stale keys and errors raised by bad statements. One connection, opened in
 * initTestCase, is shared by every test.
 */
#include "PriceListFixture.h"

#include "platform/db/Error.h"
#include "platform/ui/LazySqlModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Checks the row count and the field list, then every field of the listed rows only. Reading a few
// scattered rows makes the model fetch several different chunks without walking the whole table.
void compareRows(const LazySqlModel& model, const PlainRows& plain, const QList<int>& rows) {
    QCOMPARE(model.rowCount(), int(plain.rows.size()));
    QCOMPARE(model.resultFields(), plain.fields);
    for (int r : rows) {
        for (int f = 0; f < plain.fields.size(); ++f)
            QCOMPARE(model.cell(r, f), plain.rows[size_t(r)][size_t(f)]);
    }
}

} // namespace

class TstLazySqlModel : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Opened once in initTestCase on the fixture's home and shared by all tests.
    std::unique_ptr<db::Connection> m_conn;

private Q_SLOTS:
    void initTestCase() {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
        m_conn = openPriceList(*m_home);
    }

    // The connection is closed before the home it lives in is removed.
    void cleanupTestCase() {
        m_conn.reset();
        m_home.reset();
    }

    // The split happens at the top-level from only. The from inside the subquery and the one
    // inside the string literal are skipped. The newline before from is dropped from the columns,
    // and the from clause keeps its outer parentheses.
    void splitsStatementAtTopLevelFrom() {
        const QString sql = QStringLiteral("select OI.ID, (select max(x) from T where T.a = 'from') as M, "
                                           "I.NUM\nfrom ((OUR_ITEMS OI left join ITEMS I on(I.ID=OI.ID)) )");
        const LazySelect s = LazySelect::fromStatement(sql, QStringLiteral("OI.ID"), QStringLiteral("ID"));
        QCOMPARE(s.columns, QStringLiteral("OI.ID, (select max(x) from T where T.a = 'from') as M, I.NUM"));
        QCOMPARE(s.from, QStringLiteral("((OUR_ITEMS OI left join ITEMS I on(I.ID=OI.ID)) )"));
        QCOMPARE(s.key, QStringLiteral("OI.ID"));
    }

    void lazyRowsEqualPlainQuery_data() {
        QTest::addColumn<bool>("background");
        QTest::addColumn<QString>("orderBy");
        QTest::newRow("blocking, table order") << false << QString();
        QTest::newRow("blocking, by number") << false << QStringLiteral("I.NUM");
        QTest::newRow("background, by producer desc") << true << QStringLiteral("I.PROD_NAME desc");
        QTest::newRow("background, by price") << true << QStringLiteral("OI.PRICE");
    }
    void lazyRowsEqualPlainQuery() {
        QFETCH(bool, background);
        QFETCH(QString, orderBy);
        LazySqlModel model(*m_conn);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setKeyLoading(background ? LazySqlModel::KeyLoading::Background
                                       : LazySqlModel::KeyLoading::Blocking);
        // The cache may hold at most four chunks, which the full read below forces the model to
        // respect.
        model.setCacheLimit(4);
        // NO_SUCH is not in the result, so column 2 must stay empty instead of failing.
        model.setColumns({QStringLiteral("NUM"), QStringLiteral("PRICE"), QStringLiteral("NO_SUCH")});
        LazySelect s = priceSelect();
        s.orderBy = orderBy;
        model.setSelect(s);
        // waitForKeys returns once the keys are in, so both loading modes are compared only after
        // that point.
        waitForKeys(model);

        const PlainRows plain = plainRows(*m_conn, s);
        compareRows(model, plain, {0, 1, 255, 256, kItems / 2, kItems - 2, kItems - 1});
        // Shown columns by name; a field the result lacks stays empty.
        QCOMPARE(model.data(model.index(kItems - 1, 0)), plain.rows.back()[1]);
        QCOMPARE(model.data(model.index(kItems - 1, 1)), plain.rows.back()[3]);
        QVERIFY(model.data(model.index(0, 2)).isNull());

        // Reading every row keeps the cache at its bound.
        for (int r = 0; r < model.rowCount(); ++r)
            QVERIFY(model.cell(r, 0).isValid());
        // Reading every row goes through far more chunks than the limit allows, so older chunks
        // must have been evicted.
        QVERIFY(model.cachedChunks() <= 4);
        QCOMPARE(model.rowOfKey(plain.rows[kItems / 3][0].toLongLong()), kItems / 3);
    }

    // The row of every key, whether the keys ascend (searched by halving) or not (an index); a key held
    // twice answers its first row.
    void rowOfKey_data() {
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<bool>("repeated");
        QTest::newRow("stored order") << QString() << false;
        QTest::newRow("descending") << QStringLiteral("OI.ID desc") << false;
        QTest::newRow("by number") << QStringLiteral("I.NUM") << false;
        QTest::newRow("ascending, one key twice") << QString() << true;
    }
    void rowOfKey() {
        QFETCH(QString, orderBy);
        QFETCH(bool, repeated);
        LazySelect s = priceSelect();
        s.orderBy = orderBy;
        const PlainRows plain = plainRows(*m_conn, s);
        std::vector<qint64> keys;
        for (const auto& row : plain.rows)
            keys.push_back(row[0].toLongLong());
        // This copies the key of row 2 into position 3, so the same key sits in rows 2 and 3 and
        // the lookup has to answer 2 for both.
        if (repeated)
            keys.insert(keys.begin() + 3, keys[2]);
        LazySqlModel model(*m_conn);
        // Keys passed in are used as they are, so the duplicate reaches the model unchanged.
        model.setSelect(s, keys);
        for (int r = 0; r < int(keys.size()); ++r)
            QCOMPARE(model.rowOfKey(keys[size_t(r)]), repeated && r == 3 ? 2 : r);
        // Keys just outside the range of the list are not found and give -1.
        QCOMPARE(model.rowOfKey(*std::max_element(keys.begin(), keys.end()) + 1), -1);
        QCOMPARE(model.rowOfKey(*std::min_element(keys.begin(), keys.end()) - 1), -1);
    }

    // setKeyLoading is not called here. The checks right after setSelect show that the default
    // mode delivers the keys asynchronously.
    void backgroundShowsFirstChunkBeforeKeys() {
        LazySqlModel model(*m_conn);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setColumns({QStringLiteral("NUM")});
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        LazySelect s = priceSelect();
        s.orderBy = QStringLiteral("I.NUM desc");
        model.setSelect(s);
        // Nothing has been delivered before the event loop runs.
        QVERIFY(model.isLoading());
        QCOMPARE(model.rowCount(), 0);
        // -1 means the total is not yet known. After waitForKeys it becomes the real row count.
        QCOMPARE(model.totalCount(), qint64(-1));
        waitForKeys(model);
        QCOMPARE(model.rowCount(), kItems);
        QCOMPARE(model.totalCount(), qint64(kItems));
        // First the first chunk, then the rest after it.
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), LazySqlModel::kChunkRows - 1);
        QCOMPARE(inserted.at(1).at(1).toInt(), LazySqlModel::kChunkRows);
        QCOMPARE(inserted.at(1).at(2).toInt(), kItems - 1);
    }

    // Keys found another way are shown at once, in their order, with their rows read by key; a refresh
    // reads the keys of the statement again.
    void knownKeysAreShownAsGiven() {
        LazySqlModel model(*m_conn);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Two chunks with rows sampled across kChunkRows make the model refetch by key after
        // eviction.
        model.setCacheLimit(2);
        const LazySelect s = priceSelect();
        const PlainRows plain = plainRows(*m_conn, s);
        std::vector<qint64> keys;
        PlainRows expected{plain.fields, {}};
        // Every third row is taken, walking back from the last one, so the given order differs
        // from the statement's order.
        for (int r = kItems - 1; r >= 0; r -= 3) {
            keys.push_back(plain.rows[size_t(r)][0].toLongLong());
            expected.rows.push_back(plain.rows[size_t(r)]);
        }
        model.setSelect(s, keys);
        // Supplied keys need no loading, so the rows are available at once.
        QVERIFY(!model.isLoading());
        const int last = int(keys.size()) - 1;
        compareRows(model, expected, {0, 1, LazySqlModel::kChunkRows, last / 2, last});
        QCOMPARE(model.rowOfKey(keys[5]), 5);
        // refresh drops the supplied keys and reads the statement's own keys, so the model
        // afterwards matches the plain query in full.
        model.refresh();
        waitForKeys(model);
        compareRows(model, plain, {0, kItems - 1});
    }

    void sortAndFilterRegenerate_data() {
        QTest::addColumn<bool>("background");
        QTest::newRow("blocking") << false;
        QTest::newRow("background") << true;
    }
    void sortAndFilterRegenerate() {
        QFETCH(bool, background);
        LazySqlModel model(*m_conn);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setKeyLoading(background ? LazySqlModel::KeyLoading::Background
                                       : LazySqlModel::KeyLoading::Blocking);
        model.setColumns({QStringLiteral("NUM"), QStringLiteral("NAME")});
        model.setSelect(priceSelect());
        waitForKeys(model);
        // generation increases when the order changes. The chunk cached here under the old order
        // must not be served under the new one.
        const quint64 first = model.generation();
        QVERIFY(model.cell(0, 0).isValid()); // something cached from the old order

        model.setOrderBy(QStringLiteral("I.PROD_NAME desc"));
        QVERIFY(model.generation() > first);
        waitForKeys(model);
        LazySelect s = priceSelect();
        s.orderBy = QStringLiteral("I.PROD_NAME desc");
        compareRows(model, plainRows(*m_conn, s), {0, 1, 700, kItems - 1});
        // Russian order, not code points (which would put "ёж" last of all).
        QCOMPARE(model.value(0, QStringLiteral("NAME")).toString(), QStringLiteral("Омега"));
        QCOMPARE(model.value(kItems - 1, QStringLiteral("NAME")).toString(), QStringLiteral("delta"));

        // A filter with a bound value, keeping the order.
        const QVariantMap params{{QStringLiteral("P"), 100.0}, {QStringLiteral("N"), QStringLiteral("аб%")}};
        // setWhere changes only the filter. The descending producer order set above stays in
        // force, so the expected statement carries both.
        model.setWhere(QStringLiteral("OI.PRICE > :P and I.NUM like :N"), params);
        waitForKeys(model);
        s.where = QStringLiteral("OI.PRICE > :P and I.NUM like :N");
        s.params = params;
        const PlainRows filtered = plainRows(*m_conn, s);
        // The filter must cut the rows down a lot while leaving enough behind for the comparison
        // to mean something.
        QVERIFY(filtered.rows.size() > 100 && filtered.rows.size() < kItems / 3);
        compareRows(model, filtered, {0, int(filtered.rows.size()) - 1});
    }

    // The first statement's results that are still queued when the second setSelect arrives must
    // be thrown away. keysLoaded may fire only once, for the second statement.
    void staleKeysAreDropped() {
        LazySqlModel model(*m_conn);
        model.setColumns({QStringLiteral("NUM")});
        QSignalSpy loaded(&model, &LazySqlModel::keysLoaded);
        LazySelect s = priceSelect();
        s.orderBy = QStringLiteral("I.NUM");
        model.setSelect(s);
        // Without running the event loop, long enough for the worker to have posted the first chunk and
        // every key of the first statement: both are still queued when the second statement is set.
        QThread::msleep(500);
        s.orderBy = QStringLiteral("I.NUM desc");
        model.setSelect(s);
        waitForKeys(model);
        // Extra event-loop time lets any late results from the first statement arrive. Then the
        // count of 1 proves they were ignored.
        QTest::qWait(100);
        QCOMPARE(loaded.count(), 1);
        compareRows(model, plainRows(*m_conn, s), {0, kItems - 1});
    }

    // An unknown column in the filter, or a key field missing from the columns, must make
    // setSelect throw db::Error in the calling thread.
    void badStatementsFailInTheCaller_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("keyField");
        QTest::newRow("unknown column") << QStringLiteral("I.NO_SUCH = 1") << QStringLiteral("ID");
        QTest::newRow("key not among the columns") << QString() << QStringLiteral("KEY");
    }
    void badStatementsFailInTheCaller() {
        QFETCH(QString, where);
        QFETCH(QString, keyField);
        LazySqlModel model(*m_conn);
        model.setColumns({QStringLiteral("NUM")});
        model.setSelect(priceSelect());
        waitForKeys(model);
        QCOMPARE(model.rowCount(), kItems);
        LazySelect s = priceSelect();
        s.where = where;
        s.keyField = keyField;
        QVERIFY_THROWS_EXCEPTION(db::Error, model.setSelect(s));
        // After the failure the model is empty, with zero rows and a total of 0. It does not keep
        // the rows of the earlier statement.
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.totalCount(), qint64(0));
    }
};

QTEST_MAIN(TstLazySqlModel)
#include "tst_lazysqlmodel.moc"
