#include "support/BasketShell.h"
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "catalogue/NumberOrder.h"
#include "platform/db/Query.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/LazySqlModel.h"
#include "price/FilterClause.h"
#include "price/PriceStatements.h"
#include "search/SearchStatements.h"
#include "search/ui/NumberSearchWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

QStringList numbers(db::Connection& conn, const QString& sql, const QVariantMap& params) {
    db::Query q(conn, sql);
    for (auto [k, v] : params.asKeyValueRange())
        q.setParam(k, v);
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(QStringLiteral("num")).asString();
    return out;
}

// The ids of the key search's statement, in its order.
std::vector<qint64> statementIds(db::Connection& conn, const QString& text) {
    const LazySelect select = numberSearchSelect(text, false, true);
    db::Query q(conn, select.keySql());
    for (auto [k, v] : select.params.asKeyValueRange())
        q.setParam(k, v);
    q.open();
    std::vector<qint64> out;
    for (; !q.eof(); q.next())
        out.push_back(q.field(0).asLongLong());
    return out;
}

// Every row of the key search as "id|num|name|on price": from the statement, and as velotrix-cli reads them.
QStringList statementRows(db::Connection& conn, const QString& text) {
    const LazySelect select = numberSearchSelect(text, false, true);
    db::Query q(conn, numberSearchRowsSql(select));
    for (auto [k, v] : select.params.asKeyValueRange())
        q.setParam(k, v);
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << QStringList{q.field(QStringLiteral("id")).asString(),
                           q.field(QStringLiteral("num")).asString(),
                           q.field(QStringLiteral("name")).asString(),
                           q.field(QStringLiteral("idPrice")).isNull() ? QStringLiteral("0")
                                                                       : QStringLiteral("1")}
                   .join(QLatin1Char('|'));
    return out;
}
QStringList cliRows(db::Connection& conn, const QString& text) {
    QStringList out;
    forEachNumberSearchRow(conn, text, false, true, [&](const NumberSearchRow& r) {
        out << QStringList{QString::number(r.id), r.num, r.name,
                           r.onPrice ? QStringLiteral("1") : QStringLiteral("0")}
                   .join(QLatin1Char('|'));
    });
    return out;
}

void addItem(db::Connection& conn, qint64 id, const QString& num) {
    conn.execute(QStringLiteral("insert into ITEMS (ID, NUM, PROD_NAME) values (:ID, :NUM, 'ORSENTA')"),
                 {{QStringLiteral("ID"), id}, {QStringLiteral("NUM"), num}});
}

QStringList column(const DataGrid* grid, const QString& field) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, field).toString();
    return out;
}

} // namespace

class TstNumberSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<BasketShell> m_shell;

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        {
            db::Connection conn;
            conn.open(m_home->dbPath());
            CatalogueBuilder b(conn);
            const QStringList nums = {"РТ-45.120",  "PT-45.121", "0 492 563 753", "0492-563-753",
                                      "0492563753", "AB_12",     "ABX12",         "pt45",
                                      "KV 77",      "жбд-45/120"};
            for (int i = 0; i < nums.size(); ++i) {
                b.item(i + 1, nums[i], QStringLiteral("ORSENTA"));
                if (i % 2 == 0)
                    b.price(i + 1, 10, 9);
            }
        }
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
        m_shell = std::make_unique<BasketShell>(*m_catalogue);
    }
    void cleanup() {
        m_shell.reset();
        m_catalogue.reset();
        m_home.reset();
    }

    // The rows of the search with separators ignored and without (exactly the substring search).
    void statements_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ignoring");
        QTest::addColumn<QStringList>("asTyped");
        QTest::newRow("latin for cyrillic, other separator")
            << "pt-45" << QStringList{"pt45", "PT-45.121", "РТ-45.120"} << QStringList{"PT-45.121"};
        QTest::newRow("cyrillic without separator")
            << "РТ45" << QStringList{"pt45", "PT-45.121", "РТ-45.120"} << QStringList{};
        QTest::newRow("all exact keys first, then by number")
            << "0492563753" << QStringList{"0 492 563 753", "0492-563-753", "0492563753"}
            << QStringList{"0492563753"};
        QTest::newRow("piece with a blank")
            << "563 75" << QStringList{"0 492 563 753", "0492-563-753", "0492563753"}
            << QStringList{"0 492 563 753"};
        QTest::newRow("exact key before longer ones")
            << "PT-45" << QStringList{"pt45", "PT-45.121", "РТ-45.120"} << QStringList{"PT-45.121"};
        QTest::newRow("like wildcard keeps its matches")
            << "AB_12" << QStringList{"AB_12", "ABX12"} << QStringList{"AB_12", "ABX12"};
        QTest::newRow("other cyrillic letters") << "ЖБД45" << QStringList{"жбд-45/120"} << QStringList{};
        QTest::newRow("short key searches as typed")
            << "ab" << QStringList{"AB_12", "ABX12"} << QStringList{"AB_12", "ABX12"};
        QTest::newRow("two characters and a separator")
            << "v 7" << QStringList{"KV 77"} << QStringList{"KV 77"};
        QTest::newRow("quote in the text") << "45\"1" << QStringList{} << QStringList{};
    }
    void statements() {
        QFETCH(QString, text);
        QFETCH(QStringList, ignoring);
        QFETCH(QStringList, asTyped);
        db::Connection& conn = m_catalogue->connection;
        // velotrix-cli reads the rows of the window's statement in the window's order.
        const LazySelect on = numberSearchSelect(text, false, true);
        QCOMPARE(numberSearchRowsSql(on), on.rowsSql());
        QCOMPARE(numbers(conn, numberSearchRowsSql(on), on.params), ignoring);
        const LazySelect off = numberSearchSelect(text, false, false);
        QCOMPARE(off.where, QStringLiteral("i.num like :NUM"));
        QCOMPARE(numbers(conn, numberSearchRowsSql(off), off.params), asTyped);
    }

    // The hits sorted by the order held in memory are the statement's rows in the statement's order: ties
    // in the catalogue's comparison fall to the id, exact keys come first. Texts the index cannot answer
    // alone are left to the statement. velotrix-cli, which reads the hits' rows unsorted and orders them
    // itself, prints the statement's rows in the statement's order.
    void orderInMemory_data() {
        QTest::addColumn<bool>("scattered");
        QTest::addColumn<QStringList>("texts");
        const QStringList texts = {"pt-45", "РТ45",  "0492563753", "563 75", "PT-45", "ЖБД45",
                                   "45\"1", "45.12", "AB_12",      "ab",     "92%37"};
        QTest::newRow("compact ids") << false << texts;
        QTest::newRow("scattered ids") << true << texts;
    }
    void orderInMemory() {
        QFETCH(bool, scattered);
        QFETCH(QStringList, texts);
        db::Connection& conn = m_catalogue->connection;
        const qint64 base = scattered ? 5000000000LL : 20;
        addItem(conn, base + 3, QStringLiteral("PT45"));      // equal to "pt45" but for case: after it by id
        addItem(conn, base + 1, QStringLiteral("pt 45"));     // the same key again
        addItem(conn, base + 2, QStringLiteral("xРТ45-120")); // key contains the text's key
        const auto order = NumberOrder::read(conn);
        QCOMPARE(order->items, 13);
        QCOMPARE(order->rank.empty(), scattered);
        for (const QString& text : texts) {
            const auto hits = orderedKeyHits(conn, *order, text);
            const bool statementOnly =
                text.contains(QLatin1Char('_')) || text.contains(QLatin1Char('%')) || !usesNumberKey(text);
            QCOMPARE(hits.has_value(), !statementOnly);
            if (hits)
                QCOMPARE(*hits, statementIds(conn, text));
            QCOMPARE(cliRows(conn, text), statementRows(conn, text));
        }
        const auto pt = orderedKeyHits(conn, *order, QStringLiteral("pt45"));
        QVERIFY(pt);
        // exact keys by number, the case-only tie by id; then the longer keys by number
        QCOMPARE(*pt, std::vector<qint64>({base + 1, 8, base + 3, 2, base + 2, 1}));
        QCOMPARE(cliRows(conn, QStringLiteral("pt45")).first(),
                 QString::number(base + 1) + QStringLiteral("|pt 45|ORSENTA|0"));
        QCOMPARE(cliRows(conn, QStringLiteral("pt45")), statementRows(conn, QStringLiteral("pt45")));
    }

    // A broad text's thousands of hits, some with the text's key exactly and some equal but for case, come
    // in the statement's order.
    void orderInMemoryManyHits() {
        db::Connection& conn = m_catalogue->connection;
        conn.begin();
        quint32 seed = 12345;
        for (qint64 id = 100; id < 3100; ++id) {
            seed = seed * 1103515245u + 12345u;
            const quint32 r = (seed >> 8) % 100000;
            QString num;
            switch (id % 5) {
            case 0: num = QStringLiteral("77q"); break;
            case 1: num = QStringLiteral("77-Q"); break;
            case 2: num = QStringLiteral("%1-77Q").arg(r); break;
            case 3: num = QStringLiteral("77q.%1").arg(r % 50); break;
            default: num = QStringLiteral("x%1 77 Q%2").arg(r % 7).arg(r); break;
            }
            addItem(conn, id, num);
        }
        conn.commit();
        const auto order = NumberOrder::read(conn);
        const auto hits = orderedKeyHits(conn, *order, QStringLiteral("77Q"));
        QVERIFY(hits);
        QCOMPARE(hits->size(), size_t(3000));
        QCOMPARE(*hits, statementIds(conn, QStringLiteral("77Q")));
    }

    // A snapshot serves only the index it was read from: every write to the numbers makes it stale, current()
    // brings the order up from the change log at once, and a hit a held snapshot does not have sends the
    // search back to the statement.
    void orderFollowsWrites() {
        db::Connection& conn = m_catalogue->connection;
        NumberOrder order(m_home->dbPath());
        QVERIFY(!order.current(conn)); // starts the worker
        order.wait();
        auto snapshot = order.current(conn);
        QVERIFY(snapshot);

        const std::function<void()> writes[] = {
            [&] { addItem(conn, 40, QStringLiteral("PT-4500")); },
            [&] { conn.execute(QStringLiteral("update ITEMS set NUM = 'AA PT45' where ID = 2")); },
            [&] { conn.execute(QStringLiteral("update ITEMS set NUM = 'РТ 45.120' where ID = 1")); },
            [&] { conn.execute(QStringLiteral("delete from ITEMS where ID = 8")); },
        };
        for (const auto& write : writes) {
            write();
            const auto fresh = order.current(conn);
            QVERIFY(fresh);
            QVERIFY(fresh->stamp != snapshot->stamp);
            snapshot = fresh;
            QCOMPARE(*orderedKeyHits(conn, *snapshot, QStringLiteral("pt45")),
                     statementIds(conn, QStringLiteral("pt45")));
        }
        // An item newer than the snapshot is not sorted by guess.
        addItem(conn, 41, QStringLiteral("PT-4511"));
        QVERIFY(!orderedKeyHits(conn, *snapshot, QStringLiteral("pt45")));
    }

    // The window starts reading the order when it opens; its results are the statement's, whether the
    // order is in place or stale after a write.
    void windowSearchesWithTheOrder() {
        NumberSearchWindow w(*m_shell);
        w.show();
        m_catalogue->numberOrder->wait();
        QVERIFY(m_catalogue->numberOrder->current(m_catalogue->connection));
        const QStringList found{"0 492 563 753", "0492-563-753", "0492563753"};
        w.numberEdit()->setText(QStringLiteral("0492563753"));
        QTest::keyClick(w.numberEdit(), Qt::Key_Return);
        QCOMPARE(column(w.itemGrid(), QStringLiteral("num")), found);
        QCOMPARE(column(w.itemGrid(), QStringLiteral("idPrice")), QStringList({"3", "", "5"}));

        addItem(m_catalogue->connection, 30, QStringLiteral("04.92.56.37.53"));
        QTest::keyClick(w.numberEdit(), Qt::Key_Return);
        QCOMPARE(column(w.itemGrid(), QStringLiteral("num")),
                 QStringList({"0 492 563 753", "04.92.56.37.53", "0492-563-753", "0492563753"}));
    }

    void checkBoxIsRemembered() {
        NumberSearchWindow w(*m_shell);
        QCheckBox* box = w.ignoreSeparatorsBox();
        QCOMPARE(box->text(), QStringLiteral("Без учёта разделителей"));
        QVERIFY(box->isChecked());
        box->setChecked(false);
        QVERIFY(!numberSearchIgnoresSeparators(m_home->path()));
        NumberSearchWindow second(*m_shell);
        QVERIFY(!second.ignoreSeparatorsBox()->isChecked());
    }

    // Enter searches with the check box's rule and records the text; on or off.
    void enterSearches_data() {
        QTest::addColumn<bool>("ignoring");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("on") << true << QStringList{"pt45", "PT-45.121", "РТ-45.120"};
        QTest::newRow("off") << false << QStringList{"PT-45.121"};
    }
    void enterSearches() {
        QFETCH(bool, ignoring);
        QFETCH(QStringList, found);
        NumberSearchWindow w(*m_shell);
        w.show();
        w.ignoreSeparatorsBox()->setChecked(ignoring);
        w.numberEdit()->setFocus();
        w.numberEdit()->setText(QStringLiteral("pt-45"));
        QTest::keyClick(w.numberEdit(), Qt::Key_Return);
        QCOMPARE(column(w.itemGrid(), QStringLiteral("num")), found);
        QCOMPARE(w.history(), QStringList{"pt-45"});
    }

    void resultsAsTyped() {
        NumberSearchWindow w(*m_shell);
        w.show();
        w.numberEdit()->setFocus();
        QTest::keyClicks(w.numberEdit(), QStringLiteral("p-t"));
        QVERIFY(!w.typingTimer()->isActive()); // key "PT": too short
        QTest::keyClicks(w.numberEdit(), QStringLiteral("4"));
        QVERIFY(w.typingTimer()->isActive());
        QTRY_COMPARE(column(w.itemGrid(), QStringLiteral("num")),
                     QStringList({"PT-45.121", "pt45", "РТ-45.120"}));
        QVERIFY(w.history().isEmpty());
        QVERIFY(w.numberEdit()->hasFocus());
        // Enter still searches and records the text
        QTest::keyClick(w.numberEdit(), Qt::Key_Return);
        QVERIFY(!w.typingTimer()->isActive());
        QCOMPARE(w.history(), QStringList{"p-t4"});
    }

    void nothingAsTypedWhenOff() {
        NumberSearchWindow w(*m_shell);
        w.show();
        w.ignoreSeparatorsBox()->setChecked(false);
        w.numberEdit()->setFocus();
        QTest::keyClicks(w.numberEdit(), QStringLiteral("pt-45"));
        QVERIFY(!w.typingTimer()->isActive());
        QCOMPARE(w.itemGrid()->rowCount(), 0);
    }

    // A number set by the program (the cross view of the price list) is searched exactly, and no search
    // as typed replaces that result.
    void programNumberIsNotSearchedAsTyped() {
        NumberSearchWindow w(*m_shell);
        w.show();
        w.openWithNumber(QStringLiteral("PT-45.121"));
        QVERIFY(!w.typingTimer()->isActive());
        QCOMPARE(column(w.itemGrid(), QStringLiteral("num")), QStringList{"PT-45.121"});
    }

    // The incremental search of the price list's number column finds the first row from `from`, in the
    // list's order, whose number starts with the prefix (case folded, ё apart from е, '%' and '_' literal),
    // as reading the rows finds it; the first rows are read, so the narrowed statement answers beyond them.
    void incrementalSearch_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("foundNumber");
        QTest::newRow("cyrillic, lower typed") << "рт-45" << 0 << "РТ-45.120";
        QTest::newRow("cyrillic, upper typed") << "РТ-46" << 0 << "рт-46";
        QTest::newRow("ё either case") << "ёж" << 0 << "ЁЖ-3";
        QTest::newRow("е is not ё") << "Е" << 0 << "еж-2";
        QTest::newRow("spaced digits") << "0 492" << 0 << "0 492 563 753";
        QTest::newRow("separator not in any priced number") << "0492-" << 0 << "";
        QTest::newRow("underscore literal") << "a_b" << 0 << "A_B-8";
        QTest::newRow("percent literal") << "a%" << 0 << "A%B-7";
        QTest::newRow("longer than any number")
            << QStringLiteral("РТ-45.120").append(QString(50, u'9')) << 0 << "";
        QTest::newRow("empty") << "" << 1 << "AXB-9";
        QTest::newRow("from a later row") << "a" << 1 << "AXB-9";
    }
    void incrementalSearch() {
        QFETCH(QString, prefix);
        QFETCH(int, from);
        QFETCH(QString, foundNumber);
        db::Connection& conn = m_catalogue->connection;
        // many priced rows without a number ahead of the ones searched for (the list runs by id downwards)
        for (int i = 100; i < 700; ++i)
            conn.execute(QStringLiteral("insert into OUR_ITEMS (ID, PRICE) values (:ID, 1)"),
                         {{QStringLiteral("ID"), i}});
        addItem(conn, 699, QStringLiteral("A-0")); // the list's first row
        const QStringList priced = {"AXB-9", "A_B-8", "A%B-7", "ЁЖ-3", "еж-2", "рт-46"};
        for (int i = 0; i < priced.size(); ++i) {
            addItem(conn, 30 - i, priced[i]);
            conn.execute(QStringLiteral("insert into OUR_ITEMS (ID, PRICE) values (:ID, 1)"),
                         {{QStringLiteral("ID"), 30 - i}});
        }
        LazySqlModel model(conn);
        model.setPrefixNarrowing(QStringLiteral("NUM"), numberPrefixKeys);
        LazySelect select = LazySelect::fromStatement(Catalogue::priceListSql(), QStringLiteral("OI.ID"),
                                                      QStringLiteral("ID"));
        select.orderBy = QStringLiteral("OI.ID desc");
        model.setKeyLoading(LazySqlModel::KeyLoading::Blocking);
        model.setSelect(select);

        int expected = -1;
        for (int r = from; r < model.rowCount() && expected < 0; ++r) {
            const QVariant num = model.value(r, QStringLiteral("NUM"));
            if (!num.isNull() && num.toString().startsWith(prefix, Qt::CaseInsensitive))
                expected = r;
        }
        const int found = model.findPrefix(QStringLiteral("NUM"), prefix, from);
        QCOMPARE(found, expected);
        QCOMPARE(found < 0 ? QString() : model.value(found, QStringLiteral("NUM")).toString(), foundNumber);
        if (found >= 0)
            QVERIFY(found > 2 * LazySqlModel::kChunkRows);
    }

    // The incremental search's statement reads only the number index from the prefix on, over the price
    // list, the window's list, sorted or filtered.
    void incrementalSearchPlan_data() {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("price list") << Catalogue::priceListSql() << "" << false;
        QTest::newRow("list mode") << flatStatement() << "" << false;
        QTest::newRow("sorted") << flatStatement() << sortKey(QStringLiteral("DESCR")) + sortDirection(true)
                                << false;
        QTest::newRow("filtered") << flatStatement() << "" << true;
    }
    void incrementalSearchPlan() {
        QFETCH(QString, statement);
        QFETCH(QString, orderBy);
        QFETCH(bool, filtered);
        db::Connection& conn = m_catalogue->connection;
        LazySelect select =
            LazySelect::fromStatement(statement, QStringLiteral("OI.ID"), QStringLiteral("ID"));
        select.orderBy = orderBy;
        if (filtered) {
            FilterInput input;
            input.descr.value = QStringLiteral("масл");
            input.orConnector = true;
            input.price.op = QStringLiteral(">");
            input.price.value = QStringLiteral("5");
            const FilterClauseResult r = buildFilterClause(input);
            QVERIFY(r.error.isEmpty());
            select.where = filteredListCondition(r.clause);
            select.params = r.params;
        }
        LazySqlModel model(conn);
        model.setPrefixNarrowing(QStringLiteral("NUM"), numberPrefixKeys);
        model.setKeyLoading(LazySqlModel::KeyLoading::Blocking);
        model.setSelect(select);
        QVariantMap params;
        const QString sql = model.prefixMatchSql(QStringLiteral("NUM"), QStringLiteral("pt-4"), params);
        db::Query plan(conn, QStringLiteral("explain query plan ") + sql);
        for (auto [k, v] : params.asKeyValueRange())
            plan.setParam(k, v);
        plan.open();
        QStringList steps;
        for (; !plan.eof(); plan.next())
            steps << plan.field(QStringLiteral("detail")).asString();
        QCOMPARE(steps, QStringList{
                            QStringLiteral("SEARCH ITEMS USING COVERING INDEX ITEMS_NUM (NUM>? AND NUM<?)")});
    }

    // The price filter's number condition "~" on the price list (rows 1, 3, 5, 7, 9 are priced).
    void filterCondition_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ignoring");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("key") << "pt45" << true << QStringList{"РТ-45.120"};
        QTest::newRow("key off") << "pt45" << false << QStringList{};
        QTest::newRow("spaced digits") << "0492563753" << true << QStringList{"0 492 563 753", "0492563753"};
        QTest::newRow("wildcard, short key") << "A_X" << true << QStringList{"ABX12"};
        QTest::newRow("wildcard beside the key") << "49_5" << true << QStringList{"0492563753"};
        QTest::newRow("short") << "v 7" << true << QStringList{"KV 77"};
    }
    void filterCondition() {
        QFETCH(QString, value);
        QFETCH(bool, ignoring);
        QFETCH(QStringList, found);
        FilterInput input;
        input.number.value = value;
        input.numberIgnoresSeparators = ignoring;
        const FilterClauseResult r = buildFilterClause(input);
        QVERIFY(r.error.isEmpty());
        QVERIFY(clauseFiltersNumber(r.clause));
        const QString sql = QStringLiteral("select I.NUM as num from ((OUR_ITEMS OI left join ITEMS I "
                                           "on(I.ID=OI.ID)) left join GR_DISCOUNTS GD on(GD.ID=OI.GR_ID)) "
                                           "where 1=1") +
                            r.clause + QStringLiteral(") order by I.NUM");
        QCOMPARE(numbers(m_catalogue->connection, sql, r.params), found);
    }
};

QTEST_MAIN(TstNumberSearch)
#include "tst_numbersearch.moc"
