/*
 * Tests buildFilterClause() in two ways. First, by the text of the clause it returns, its bound
 * values in placeholder order, its connector and its refusals. Second, by running the clause
 * inside the price list statement against a small catalogue built once in initTestCase(). Most
 * FilterInput data rows come from only(), which switches on a single filter row. The catalogue is
 * shared by all test functions, so priceChangedSinceLastUpdate() adds its update history with
 * inserts that tolerate being repeated.
 */
#include "FilterFixture.h"

#include "price/FilterClause.h"

// Registers FilterInput with the meta-type system, so it can be a QTest data column and be read
// through QFETCH.
Q_DECLARE_METATYPE(FilterInput)

namespace {

// Sets one filter row to op and value, leaves every other row at its default, and sets the
// connector. For example, only(&FilterInput::producer, "<>", "X") yields a single producer
// condition.
FilterInput only(FilterRow FilterInput::*row, const QString& op, const QString& value,
                 bool orConnector = false) {
    FilterInput in;
    in.*row = {op, value};
    in.orConnector = orConnector;
    return in;
}

} // namespace

// The filter clause the dialog builds, on its own and against a real catalogue.
class TstFilter : public QObject, public FilterFixture {
    Q_OBJECT

private Q_SLOTS:
    // Built once for the whole program, so every data row below reads the same catalogue.
    void initTestCase() { createCatalogue(); }
    void cleanupTestCase() { dropCatalogue(); }

    // ---- the clause ------------------------------------------------------------------------------------

    void clause_data() {
        // Expected clauses start with " AND (" and leave the parenthesis open; selectedIds() drops
        // the leading " AND" and closes it when a clause is run. Placeholders are numbered F1, F2
        // … in clause order, and rows that bind nothing take no number.
        QTest::addColumn<FilterInput>("input");
        QTest::addColumn<QString>("clause");
        QTest::addColumn<QVariantList>("bound");

        QTest::newRow("producer <> X")
            << only(&FilterInput::producer, "<>", "X") << " AND (I.PROD_NAME<>:F1" << QVariantList{"X"};
        {
            FilterInput in = only(&FilterInput::descr, "~", "болт", true);
            in.number = {"=", "A1"};
            QTest::newRow("description ~ or number =")
                << in << " AND (I.DESCR LIKE :F1 OR I.NUM=:F2" << QVariantList{"%болт%", "A1"};
        }
        // The comma is read as a decimal separator, so "12,5" is bound as the double 12.5.
        QTest::newRow("retail price >= with a comma")
            << only(&FilterInput::price, ">=", "12,5") << " AND (OI.PRICE>=:F1" << QVariantList{12.5};
        {
            FilterInput in = only(&FilterInput::descr, "~", "фильтр");
            in.price = {">=", "12,5"};
            QTest::newRow("description and price")
                << in << " AND (I.DESCR LIKE :F1 AND OI.PRICE>=:F2" << QVariantList{"%фильтр%", 12.5};
        }

        QTest::newRow("description =")
            << only(&FilterInput::descr, "=", "Болт М8") << " AND (I.DESCR=:F1" << QVariantList{"Болт М8"};
        QTest::newRow("description <>")
            << only(&FilterInput::descr, "<>", "Болт") << " AND (I.DESCR<>:F1" << QVariantList{"Болт"};
        QTest::newRow("description пусто")
            << only(&FilterInput::descr, "пусто", "x") << " AND (I.DESCR is NULL" << QVariantList{};
        // Each comparison operator goes into the SQL as written. "1 234,5" is expected as 1234.5,
        // with the space as a thousands separator.
        for (const char* op : {"=", "<>", "<", ">", "<=", ">="}) {
            QTest::addRow("retail price %s", op)
                << only(&FilterInput::price, op, "1 234,5") << QStringLiteral(" AND (OI.PRICE%1:F1").arg(op)
                << QVariantList{1234.5};
            QTest::addRow("discounted price %s", op)
                << only(&FilterInput::realPrice, op, "7.25")
                << QStringLiteral(" AND (OI.REAL_PRICE%1:F1").arg(op) << QVariantList{7.25};
        }
        // For "пусто" the value only switches the row on, so it need not be a number.
        QTest::newRow("retail price пусто")
            << only(&FilterInput::price, "пусто", "abc") << " AND (OI.PRICE is NULL" << QVariantList{};
        QTest::newRow("discounted price пусто")
            << only(&FilterInput::realPrice, "пусто", "-") << " AND (OI.REAL_PRICE is NULL" << QVariantList{};
        // 0,123456 is expected as 0.1235, i.e. rounded to four decimal places.
        QTest::newRow("price rounded to four decimals")
            << only(&FilterInput::price, "<", "0,123456") << " AND (OI.PRICE<:F1" << QVariantList{0.1235};
        // The apostrophe stays single in the bound value, because the value goes in as a parameter
        // and not into the SQL text.
        QTest::newRow("producer =") << only(&FilterInput::producer, "=", "Д'Арко") << " AND (I.PROD_NAME=:F1"
                                    << QVariantList{"Д'Арко"};
        QTest::newRow("group =") << only(&FilterInput::group, "=", "Масла") << " AND (GD.DESCR=:F1"
                                 << QVariantList{"Масла"};
        QTest::newRow("group <>") << only(&FilterInput::group, "<>", "Масла") << " AND (GD.DESCR<>:F1"
                                  << QVariantList{"Масла"};
        QTest::newRow("number =") << only(&FilterInput::number, "=", "A1") << " AND (I.NUM=:F1"
                                  << QVariantList{"A1"};
        QTest::newRow("number <>") << only(&FilterInput::number, "<>", "A1") << " AND (I.NUM<>:F1"
                                   << QVariantList{"A1"};
        // "~" becomes LIKE with the value wrapped in %, so "12" matches anywhere in the number.
        QTest::newRow("number ~") << only(&FilterInput::number, "~", "12") << " AND (I.NUM LIKE :F1"
                                  << QVariantList{"%12%"};
        QTest::newRow("number пусто")
            << only(&FilterInput::number, "пусто", "1") << " AND (I.NUM is NULL" << QVariantList{};
        QTest::newRow("remains =") << only(&FilterInput::remains, "=", ">50") << " AND (OI.OST=:F1"
                                   << QVariantList{">50"};

        // All seven rows: description, retail price, producer, group, discounted price, number, remains.
        FilterInput all;
        // The clause follows the row order in the comment above, whatever order the fields are set
        // in here. Description's "пусто" binds nothing, so numbering starts with the retail price
        // at F1 and ends with remains at F6.
        all.number = {"~", "N"};
        all.descr = {"пусто", "x"};
        all.price = {"<", "10"};
        all.realPrice = {">", "5,5"};
        all.producer = {"<>", "P"};
        all.group = {"=", "G"};
        all.remains = {"=", "R"};
        QTest::newRow("all rows, И") << all
                                     << " AND (I.DESCR is NULL AND OI.PRICE<:F1 AND I.PROD_NAME<>:F2 AND "
                                        "GD.DESCR=:F3 AND OI.REAL_PRICE>:F4 AND I.NUM LIKE :F5 AND OI.OST=:F6"
                                     << QVariantList{10.0, "P", "G", 5.5, "%N%", "R"};
        // Only the connector changes; the same six values are bound in the same order.
        all.orConnector = true;
        QTest::newRow("all rows, ИЛИ") << all
                                       << " AND (I.DESCR is NULL OR OI.PRICE<:F1 OR I.PROD_NAME<>:F2 OR "
                                          "GD.DESCR=:F3 OR OI.REAL_PRICE>:F4 OR I.NUM LIKE :F5 OR OI.OST=:F6"
                                       << QVariantList{10.0, "P", "G", 5.5, "%N%", "R"};
    }

    void clause() {
        QFETCH(FilterInput, input);
        QFETCH(QString, clause);
        QFETCH(QVariantList, bound);
        const FilterClauseResult r = buildFilterClause(input);
        QCOMPARE(r.error, QString());
        QCOMPARE(r.clause, clause);
        // boundInOrder() reads F1…Fn, where n is the map's size. A gap in the numbering or a
        // differently named key therefore appears as a null in the list and fails this comparison.
        QCOMPARE(boundInOrder(r.params), bound);
        QCOMPARE(r.params.size(), bound.size());
        for (const QVariant& v : r.params)
            QVERIFY(v.typeId() == QMetaType::Double || v.typeId() == QMetaType::QString);
        QVERIFY(r.anyCondition);
        QCOMPARE(r.connector, input.orConnector ? QString(" OR ") : QString(" AND "));
    }

    void emptyRowsTakeNoPart() {
        // A row with an empty value is off even though an operator is chosen. The result has no
        // clause, no values and no error, and the connector still follows orConnector.
        FilterInput in;
        in.price = {">=", ""};
        in.orConnector = true;
        const FilterClauseResult r = buildFilterClause(in);
        QCOMPARE(r.clause, QString());
        QVERIFY(r.params.isEmpty());
        QVERIFY(!r.anyCondition);
        QCOMPARE(r.connector, QString(" OR "));
        QCOMPARE(r.error, QString());
    }

    void refusedInput_data() {
        QTest::addColumn<FilterInput>("input");
        QTest::addColumn<QString>("error");
        // Messages are compared word for word: they name the row by its label and quote the input
        // exactly as typed.
        QTest::newRow("retail price letters")
            << only(&FilterInput::price, ">=", "abc")
            << "В поле \"Цена Розничная\" должно быть число, а введено \"abc\".";
        QTest::newRow("discounted price with a currency")
            << only(&FilterInput::realPrice, "=", "12,5р")
            << "В поле \"Цена со скидкой\" должно быть число, а введено \"12,5р\".";
        {
            // The valid description row before the bad price still leaves no clause or values, so
            // a refusal discards the whole result.
            FilterInput in = only(&FilterInput::descr, "~", "болт");
            in.price = {"<", "1,2,3"};
            QTest::newRow("bad price after a good row")
                << in << "В поле \"Цена Розничная\" должно быть число, а введено \"1,2,3\".";
        }
        // The producer row does not offer "~", so the operator is refused rather than ignored.
        QTest::newRow("operator the row does not offer")
            << only(&FilterInput::producer, "~", "X")
            << "Недопустимая операция \"~\" в поле \"Производитель\".";
    }

    void refusedInput() {
        QFETCH(FilterInput, input);
        QFETCH(QString, error);
        const FilterClauseResult r = buildFilterClause(input);
        QCOMPARE(r.error, error);
        QCOMPARE(r.clause, QString());
        QVERIFY(r.params.isEmpty());
        QVERIFY(!r.anyCondition);
    }

    // ---- the clause against a real catalogue -----------------------------------------------------------

    // "Изменилась цена с последнего обновления": the newest update's changes only, combined as the other
    // conditions are.
    void priceChangedSinceLastUpdate_data() {
        QTest::addColumn<FilterInput>("input");
        QTest::addColumn<QList<int>>("ids");
        FilterInput changed;
        changed.priceChanged = true;
        // Only the newest update counts. It changed 12 and 14, while 11 changed only in update 1.
        // Item 12 counts even though its update-2 old and new prices are equal.
        QTest::newRow("alone") << changed << QList<int>{12, 14};
        FilterInput andProducer = only(&FilterInput::producer, "=", "Алтера");
        andProducer.priceChanged = true;
        // Алтера gives 10 and 14, and ANDed with the changed set {12, 14} that leaves 14.
        QTest::newRow("and producer") << andProducer << QList<int>{14};
        FilterInput orProducer = andProducer;
        orProducer.orConnector = true;
        // ORed, the producer gives 10 and 14 and the changed set adds 12.
        QTest::newRow("or producer") << orProducer << QList<int>{10, 12, 14};
    }
    void priceChangedSinceLastUpdate() {
        QFETCH(FilterInput, input);
        QFETCH(QList<int>, ids);
        // The script runs for each data row against the shared catalogue. INSERT OR IGNORE makes
        // SQLite skip a row that a uniqueness constraint would reject, instead of failing.
        m_conn->execScript(QStringLiteral(
            "INSERT OR IGNORE INTO PRICE_UPDATES (ID, APPLIED) VALUES (1, '2024-01-01T10:00:00'), "
            "(2, '2024-02-01T10:00:00');"
            "INSERT OR IGNORE INTO PRICE_CHANGES (UPD_ID, ITEM_ID, OLD_PRICE, NEW_PRICE) VALUES "
            "(1, 11, 10, 12.5), (1, 12, 12, 12.49), (2, 12, 12.49, 12.49), (2, 14, 38, 40);"));
        const FilterClauseResult r = buildFilterClause(input);
        QVERIFY(r.anyCondition);
        // The changed-price condition comes after the filter rows, at the very end of the clause.
        QVERIFY(r.clause.endsWith(priceChangedCondition()));
        QCOMPARE(selectedIds(*m_conn, r.clause, r.params), ids);
    }

    void selectsRows_data() {
        QTest::addColumn<FilterInput>("input");
        QTest::addColumn<QList<int>>("ids");

        // The NULL producer of 13 drops out.
        QTest::newRow("producer <> Алтера")
            << only(&FilterInput::producer, "<>", "Алтера") << QList<int>{11, 12};
        {
            FilterInput in = only(&FilterInput::descr, "~", "болт", true);
            in.number = {"=", "A1"};
            // With OR, item 14 joins through its lowercase "болт колёсный". With AND only 11 is
            // left, so the LIKE must match "Болт М8" despite the capital letter.
            QTest::newRow("description ~ болт or number = A1") << in << QList<int>{11, 14};
            in.orConnector = false;
            QTest::newRow("description ~ болт and number = A1") << in << QList<int>{11};
        }
        // 12.49 misses the bound by a hundredth, so only 12 drops out, while 11 at exactly 12.5
        // stays.
        QTest::newRow("retail price >= 12,5")
            << only(&FilterInput::price, ">=", "12,5") << QList<int>{10, 11, 13, 14};
        {
            FilterInput in = only(&FilterInput::descr, "~", "фильтр");
            in.price = {">=", "12,5"};
            QTest::newRow("description ~ фильтр and price") << in << QList<int>{10};
        }
        QTest::newRow("producer with an apostrophe")
            << only(&FilterInput::producer, "=", "Д'Арко") << QList<int>{12};
        // "д'алам" is expected to find "Шайба д'Аламбер" despite the capital letter.
        QTest::newRow("description with an apostrophe")
            << only(&FilterInput::descr, "~", "д'алам") << QList<int>{12};
        QTest::newRow("group with an apostrophe")
            << only(&FilterInput::group, "=", "Д'Артаньян") << QList<int>{11, 12};
        // Item 13 has no group, so it does not count as differing from Масла.
        QTest::newRow("group <> Масла") << only(&FilterInput::group, "<>", "Масла") << QList<int>{11, 12};
        QTest::newRow("description пусто") << only(&FilterInput::descr, "пусто", "x") << QList<int>{13};
        QTest::newRow("discounted price пусто")
            << only(&FilterInput::realPrice, "пусто", "x") << QList<int>{13};
        // Item 12 at 10 and item 11 at exactly 11 qualify, and 13, with a NULL discounted price,
        // drops out.
        QTest::newRow("discounted price <= 11")
            << only(&FilterInput::realPrice, "<=", "11") << QList<int>{11, 12};
        // Only 10, priced at 90, and 13, with a NULL price, are left out.
        QTest::newRow("discounted price <> 90")
            << only(&FilterInput::realPrice, "<>", "90") << QList<int>{11, 12, 14};
        // The lowercase "a1" still selects A1.
        QTest::newRow("number = a1, any case") << only(&FilterInput::number, "=", "a1") << QList<int>{11};
        // "1" occurs in KV-100, A1, AB-123 and БЛ-1, but not in XZ9.
        QTest::newRow("number ~ 1") << only(&FilterInput::number, "~", "1") << QList<int>{10, 11, 12, 14};
        QTest::newRow("remains = >50") << only(&FilterInput::remains, "=", ">50") << QList<int>{11, 13};
        QTest::newRow("nothing matches") << only(&FilterInput::number, "=", "нет такого") << QList<int>{};
    }

    void selectsRows() {
        QFETCH(FilterInput, input);
        QFETCH(QList<int>, ids);
        const FilterClauseResult r = buildFilterClause(input);
        QCOMPARE(r.error, QString());
        // selectedIds() sorts the ids, so the expected lists are written in ascending order.
        QCOMPARE(selectedIds(*m_conn, r.clause, r.params), ids);
    }
};

// Runs each private slot in declaration order, with every _data() row as a separate case.
QTEST_MAIN(TstFilter)
#include "tst_filter.moc"
