// The cross-reference import on SQLite and CSV source files and a real catalogue in a temporary home.
#include "ImportSourceFixture.h"
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "import/CrossImport.h"
#include "platform/db/Query.h"
#include "platform/mdb/SourceDatabase.h"
#include "platform/text/Cp1251.h"

#include <QFile>
#include <QtTest>

namespace {

// The four column names the cross import requires; formatCheck shows that both their count and
// their names are checked.
const QStringList kColumns{"number1", "producer1", "number2", "producer2"};

// Row counts of ITEMS and of the exchange table, where pairs are stored.
struct Catalogue {
    int items;
    int pairs;
};

// Opens its own connection on each call, so the counts include whatever the import committed.
Catalogue counts(const QString& dbPath) {
    db::Connection c;
    c.open(dbPath);
    return {c.scalar(QStringLiteral("select count(*) from ITEMS")).toInt(),
            c.scalar(QStringLiteral("select count(*) from exchange")).toInt()};
}

SourceTable sqliteTable(const TestHome& home, const QStringList& columns, const QList<QVariantList>& rows) {
    const QString path = home.filePath(QStringLiteral("source.db"));
    QFile::remove(path);
    writeSqliteSource(path, QStringLiteral("pairs"), columns, rows);
    return openSourceDatabase(path)->readTable(QStringLiteral("pairs"));
}

// The import writes LOG/ImportCross.log in the code page read by fromAnsi, with CRLF line ends;
// the empty piece after the last CRLF is dropped and stamps become "<stamp>". A missing file gives
// an empty list.
QStringList savedLog(const TestHome& home) {
    QFile f(home.filePath(QStringLiteral("LOG/ImportCross.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = fromAnsi(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return withoutStamps(lines);
}

// Besides cancelling after m_rows rows, keeps the last total reported, so a test can check the
// total is the whole table even when the run stops early.
class CancelAfter : public CrossImportObserver {
public:
    CancelAfter(int rows, CancelFlag& flag) : m_rows(rows), m_flag(flag) {}
    void rowDone(int done, int all, const CrossImportCounters&) override {
        lastAll = all;
        if (done >= m_rows)
            m_flag = true;
    }
    int lastAll = 0;

private:
    int m_rows;
    CancelFlag& m_flag;
};

} // namespace

class TestCrossImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_data() {
        QTest::addColumn<QList<QVariantList>>("rows");
        QTest::addColumn<QList<int>>("counters"); // items, pairs, skipped, corrupt, total
        QTest::addColumn<int>("itemsAfter");
        QTest::addColumn<int>("pairsAfter");
        QTest::addColumn<QString>("logged");
        // The catalogue holds item 1 "K-1" of "Кордо" and nothing else.
        QTest::newRow("new pair") << QList<QVariantList>{{"A-1", "Альфа", "B-2", "Бета"}}
                                  << QList<int>{2, 1, 0, 0, 1} << 3 << 1 << QString();
        // Both sides are A-1: the item is still added (1 item, 2 in ITEMS), but the pair is
        // skipped and logged.
        QTest::newRow("equal items") << QList<QVariantList>{{"A-1", "Альфа", "A-1", "Бета"}}
                                     << QList<int>{1, 0, 1, 0, 1} << 2 << 0
                                     << "\rОшибка добавления Кроссировки - id1 = id2";
        // The second row is the first one reversed; it adds no items, is skipped as an existing
        // pair, and the log says so.
        QTest::newRow("same pair reversed")
            << QList<QVariantList>{{"A-1", "Альфа", "B-2", "Бета"}, {"B-2", "Бета", "A-1", "Альфа"}}
            << QList<int>{2, 1, 1, 0, 2} << 3 << 1
            << "\rОшибка добавления Кроссировки - Такая кроссировка уже присутствует в виде";
        // An empty producer makes the row corrupt: nothing is added and the corrupt-data line is
        // logged.
        QTest::newRow("empty producer") << QList<QVariantList>{{"A-1", "", "B-2", "Бета"}}
                                        << QList<int>{0, 0, 0, 1, 1} << 1 << 0 << "Поврежденные данные";
        // A NULL number also makes the row corrupt; the logged record lists number2 with an empty
        // value.
        QTest::newRow("null number") << QList<QVariantList>{{"A-1", "Альфа", QVariant(), "Бета"}}
                                     << QList<int>{0, 0, 0, 1, 1} << 1 << 0 << "\tnumber2 = ";
        // K-1 exists under a different producer; the row is not corrupt and adds one item and one
        // pair.
        QTest::newRow("number known under another producer")
            << QList<QVariantList>{{"K-1", "Другой", "B-2", "Бета"}} << QList<int>{1, 1, 0, 0, 1} << 2 << 1
            << QString();
        // Numeric cells are read as text, so 12345 and 2.5 serve as item numbers and the row
        // imports like a text row.
        QTest::newRow("numbers read as text") << QList<QVariantList>{{12345, "Альфа", 2.5, "Бета"}}
                                              << QList<int>{2, 1, 0, 0, 1} << 3 << 1 << QString();
    }
    void rows() {
        QFETCH(QList<QVariantList>, rows);
        QFETCH(QList<int>, counters);
        QFETCH(int, itemsAfter);
        QFETCH(int, pairsAfter);
        QFETCH(QString, logged);
        TestHome home;
        home.createCatalogue();
        {
            db::Connection c;
            c.open(home.dbPath());
            CatalogueBuilder(c)
                .producer(1, QStringLiteral("Кордо"))
                .item(1, QStringLiteral("K-1"), QStringLiteral("Кордо"));
        }
        const SourceTable table = sqliteTable(home, kColumns, rows);
        const CrossImportReport r =
            runCrossImport(home.dbPath(), home.filePath(QStringLiteral("LOG")), table);
        QCOMPARE(r.outcome, ImportOutcome::Finished);
        const QList<int> got{r.counters.items, r.counters.pairs, r.counters.skipped, r.counters.corrupt,
                             r.counters.total};
        QCOMPARE(got, counters);
        // The producer counter stays 0 in every row case.
        QCOMPARE(r.counters.producers, 0);
        QCOMPARE(counts(home.dbPath()).items, itemsAfter);
        QCOMPARE(counts(home.dbPath()).pairs, pairsAfter);
        const QStringList log = savedLog(home);
        // Every log starts and ends with a stamped line, so an empty expectation means exactly
        // these two lines.
        QCOMPARE(log.first(), QStringLiteral("Начинаю импорт - <stamp>"));
        QCOMPARE(log.last(), QStringLiteral("Импорт завершен - <stamp>"));
        if (logged.isEmpty())
            QCOMPARE(log.size(), 2);
        else
            QVERIFY2(log.contains(logged), qPrintable(log.join(QLatin1Char('|'))));
    }

    void secondImportAddsNothing() {
        TestHome home;
        home.createCatalogue();
        // Columns in another order are still found by name. The first run adds A-1, B-2 and C-3
        // and two pairs; the second adds nothing and skips both rows.
        const SourceTable table =
            sqliteTable(home, {"producer2", "number2", "producer1", "number1"},
                        {{"Бета", "B-2", "Альфа", "A-1"}, {"Гамма", "C-3", "Альфа", "A-1"}});
        const auto first = runCrossImport(home.dbPath(), home.filePath(QStringLiteral("LOG")), table);
        QCOMPARE(first.counters.items, 3);
        QCOMPARE(first.counters.pairs, 2);
        const auto second = runCrossImport(home.dbPath(), home.filePath(QStringLiteral("LOG")), table);
        QCOMPARE(second.counters.items, 0);
        QCOMPARE(second.counters.pairs, 0);
        QCOMPARE(second.counters.skipped, 2);
        QCOMPARE(counts(home.dbPath()).pairs, 2);
        // Only the second run's lines appear, so each run writes its log anew. Each refusal shows
        // the pair in both orders and then the row's fields in the file's column order.
        const QStringList expected{
            "Начинаю импорт - <stamp>",
            "\rОшибка добавления Кроссировки - Такая кроссировка уже присутствует в виде",
            "\t id1 = A-1",
            "\t id2 = B-2",
            "\t    ИЛИ     ",
            "\t id1 = B-2",
            "\t id2 = A-1",
            "Данные по записи:",
            "\tproducer2 = Бета",
            "\tnumber2 = B-2",
            "\tproducer1 = Альфа",
            "\tnumber1 = A-1",
            "\rОшибка добавления Кроссировки - Такая кроссировка уже присутствует в виде",
            "\t id1 = A-1",
            "\t id2 = C-3",
            "\t    ИЛИ     ",
            "\t id1 = C-3",
            "\t id2 = A-1",
            "Данные по записи:",
            "\tproducer2 = Гамма",
            "\tnumber2 = C-3",
            "\tproducer1 = Альфа",
            "\tnumber1 = A-1",
            "Импорт завершен - <stamp>",
        };
        // The first run logged no refusals, so every line here comes from the second run.
        QCOMPARE(savedLog(home), expected);
    }

    void formatCheck_data() {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("logged");
        QTest::newRow("five columns")
            << QStringList{"number1", "producer1", "number2", "producer2", "note"}
            << "Неверный формат таблицы - Количество полей не совпадает, должно быть 4";
        QTest::newRow("three columns")
            << QStringList{"number1", "producer1", "number2"}
            << "Неверный формат таблицы - Количество полей не совпадает, должно быть 4";
        QTest::newRow("no number1") << QStringList{"num1", "producer1", "number2", "producer2"}
                                    << "Неверный формат таблицы - number1";
        // With both number2 and producer1 missing, only number2 is logged.
        QTest::newRow("no number2 nor producer1")
            << QStringList{"number1", "prod1", "num2", "producer2"} << "Неверный формат таблицы - number2";
        QTest::newRow("no producer2") << QStringList{"number1", "producer1", "number2", "prod2"}
                                      << "Неверный формат таблицы - producer2";
    }
    void formatCheck() {
        QFETCH(QStringList, columns);
        QFETCH(QString, logged);
        TestHome home;
        home.createCatalogue();
        // One row of "X" values; a bad format stops the run before any row, so nothing is counted
        // and no item is added.
        QList<QVariantList> rows{QVariantList(columns.size(), QStringLiteral("X"))};
        const SourceTable table = sqliteTable(home, columns, rows);
        const auto r = runCrossImport(home.dbPath(), home.filePath(QStringLiteral("LOG")), table);
        QCOMPARE(r.outcome, ImportOutcome::BadFormat);
        QCOMPARE(r.counters.total, 0);
        QCOMPARE(counts(home.dbPath()).items, 0);
        // The format message sits between the start and end lines and is the only other line.
        QCOMPARE(savedLog(home),
                 (QStringList{"Начинаю импорт - <stamp>", logged, "Импорт завершен - <stamp>"}));
    }

    void emptyTable() {
        TestHome home;
        home.createCatalogue();
        const auto r = runCrossImport(home.dbPath(), home.filePath(QStringLiteral("LOG")),
                                      sqliteTable(home, kColumns, {}));
        QCOMPARE(r.outcome, ImportOutcome::Finished);
        QCOMPARE(r.counters.total, 0);
        // An empty table still produces a log with the start and end lines.
        QCOMPARE(savedLog(home), (QStringList{"Начинаю импорт - <stamp>", "Импорт завершен - <stamp>"}));
    }

    void csvSource() {
        TestHome home;
        home.createCatalogue();
        const QString path = home.filePath(QStringLiteral("кросс.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The second data row has an empty number1, so it is counted as corrupt; the first adds
        // the pair.
        f.write(toAnsi(QStringLiteral(
            "number1;producer1;number2;producer2\r\nА-1;Альфа;Б-2;Бета\r\n;Альфа;В-3;Вега\r\n")));
        f.close();
        auto source = openSourceDatabase(path);
        const auto r = runCrossImport(home.dbPath(), home.filePath(QStringLiteral("LOG")),
                                      source->readTable(source->tables().first()));
        QCOMPARE(r.counters.total, 2);
        QCOMPARE(r.counters.pairs, 1);
        QCOMPARE(r.counters.corrupt, 1);
        db::Connection c;
        c.open(home.dbPath());
        // The Cyrillic producer of the new item survives the code-page round trip into PROD_NAME.
        QCOMPARE(c.scalar(QStringLiteral("select PROD_NAME from ITEMS where NUM = :n"),
                          {{"n", QStringLiteral("Б-2")}}),
                 QVariant(QStringLiteral("Бета")));
    }

    // A cancelled run keeps the rows handled before it stopped, committed.
    void cancelBetweenRows() {
        TestHome home;
        home.createCatalogue();
        QList<QVariantList> rows;
        for (int i = 0; i < 10; ++i)
            rows << QVariantList{QStringLiteral("A-%1").arg(i), "Альфа", QStringLiteral("B-%1").arg(i),
                                 "Бета"};
        CancelFlag cancel{false};
        // The observer sets the flag after the third row; those three rows and their pairs stay
        // committed.
        CancelAfter observer(3, cancel);
        const auto r = runCrossImport(home.dbPath(), home.filePath(QStringLiteral("LOG")),
                                      sqliteTable(home, kColumns, rows), &observer, &cancel);
        QCOMPARE(r.outcome, ImportOutcome::Cancelled);
        // The observer was told the whole table held 10 rows, although only 3 were handled.
        QCOMPARE(observer.lastAll, 10);
        QCOMPARE(r.counters.total, 3);
        QCOMPARE(counts(home.dbPath()).pairs, 3);
        QVERIFY(savedLog(home).contains(QStringLiteral("Импорт прерван пользователем - <stamp>")));
    }

    void missingCatalogueFails() {
        TestHome home;
        // The catalogue path lies in a missing folder, so the run fails with an error text even on
        // an empty table.
        const auto r = runCrossImport(home.filePath(QStringLiteral("nowhere/DataBase.db")),
                                      home.filePath(QStringLiteral("LOG")), sqliteTable(home, kColumns, {}));
        QCOMPARE(r.outcome, ImportOutcome::Failed);
        QVERIFY(!r.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCrossImport)
#include "tst_crossimport.moc"
