// The price import on SQLite source files and a real catalogue in a temporary home.
#include "PriceSourceFixture.h"
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "import/PriceSource.h"
#include "platform/db/Query.h"
#include "platform/text/Cp1251.h"
#include "update/PassLock.h"

#include <QFile>
#include <QtTest>

namespace {

// Answers the remains question and records what the import reported; may set the cancel flag after a
// number of counter reports.
class RecordingListener : public PriceImportListener {
public:
    // Keeps every percent in arrival order for the progress test.
    void progressChanged(int percent) override { percents << percent; }
    // Counts reports only while cancelAfter is non-negative; with the default -1, reports stays 0.
    // Once a flag is attached, it is set on the cancelAfter-th report and every later one. For
    // example, cancelAfter 3 sets it on the third report.
    void countersChanged(const PriceImportCounters&) override {
        if (cancelAfter >= 0 && ++reports >= cancelAfter && cancel)
            *cancel = true;
    }
    // Each question is recorded, and the preset answer is returned; it defaults to yes.
    bool confirmRemains(const QString& question) override {
        questions << question;
        return answer;
    }
    // The box texts collected here are compared with report.stepErrors.
    void stepFailed(const QString& text) override { boxes << text; }

    QList<int> percents;
    QStringList questions;
    QStringList boxes;
    bool answer = true;
    int cancelAfter = -1;
    int reports = 0;
    CancelFlag* cancel = nullptr;
};

// The catalogue: items 1 "A-1", 2 "B-2", 3 "C-3"; an old price list, special price, remains and group.
void fillCatalogue(const TestHome& home) {
    // Group 7, the price and the remains of item 3, the parameters and the special price give
    // every price-side table old content. Each import step can then be seen to replace or keep it.
    home.createCatalogue();
    db::Connection c;
    c.open(home.dbPath());
    CatalogueBuilder(c)
        .item(1, QStringLiteral("A-1"), QStringLiteral("Альфа"))
        .item(2, QStringLiteral("B-2"), QStringLiteral("Бета"))
        .item(3, QStringLiteral("C-3"), QStringLiteral("Гамма"))
        .group(7, QStringLiteral("Старая"), 0.5)
        .price(3, 10, 5, 7, QStringLiteral("4"))
        .remains(3, QStringLiteral("Склад"), QStringLiteral("4"), 1)
        .params({{QStringLiteral("NAME"), QStringLiteral("ООО Прежнее")},
                 {QStringLiteral("EMAIL"), QStringLiteral("old@example.org")},
                 {QStringLiteral("POK_ART"), QStringLiteral("K100")},
                 {QStringLiteral("BRANCH"), QStringLiteral("07")}});
    c.execute(QStringLiteral("insert into SPEC_PRICES(ID, OUR_ITEMS_ID, SPEC_PRICE) values(1, 3, 3)"));
    // A price a goods reload kept for a prices file that has not come yet.
    c.execute(QStringLiteral("insert into PRICE_BEFORE(ID, PRICE) values(2, 40)"));
}

// Every row of the price-side tables as text, to compare a catalogue before and after.
QStringList priceSide(const QString& dbPath) {
    // Each row is prefixed with its query text. The "from TABLE " part lets
    // unreadableTableUndoesItsStep pick one table's rows, and order by ID keeps comparisons
    // stable.
    db::Connection c;
    c.open(dbPath);
    QStringList rows;
    for (const char* sql : {"select * from GR_DISCOUNTS order by ID", "select * from OUR_ITEMS order by ID",
                            "select * from SPEC_PRICES order by ID", "select * from REMS_DEPART order by ID",
                            "select * from PARAMETR order by ID"}) {
        db::Query q(c, QString::fromLatin1(sql));
        for (q.open(); !q.eof(); q.next()) {
            QStringList fields;
            for (int i = 0; i < q.fieldCount(); ++i)
                fields << q.field(i).asString();
            rows << QString::fromLatin1(sql) + QStringLiteral(": ") + fields.join(QLatin1Char('|'));
        }
    }
    return rows;
}

// Returns the first field of each result row as text.
QStringList column(const QString& dbPath, const QString& sql) {
    db::Connection c;
    c.open(dbPath);
    QStringList values;
    db::Query q(c, sql);
    for (q.open(); !q.eof(); q.next())
        values << q.field(0).asString();
    return values;
}

QStringList savedLog(const TestHome& home) {
    // A missing log gives an empty list, which lockRefusesSecondRun relies on.
    QFile f(home.filePath(QStringLiteral("LOG/ImportPrice.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // The log is decoded with fromAnsi and split on CRLF. The empty piece after the final line
    // break is then dropped, so it does not count as a line.
    QStringList lines = fromAnsi(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // withoutStamps turns the lines into the "<stamp>" form that goldenLog compares against.
    return withoutStamps(lines);
}

struct Run {
    PriceImportReport report;
    PriceSourceCounts counts;
};

// Counting, closing the file and importing happen in that order. The counted total becomes the
// basis the import measures its progress against.
Run runImport(const TestHome& home, const PriceSourceRows& rows, RecordingListener& listener,
              CancelFlag* cancel = nullptr) {
    const QString path = home.filePath(QStringLiteral("source.db"));
    // Any source left by an earlier call is removed, so writePriceSource starts from an empty
    // file.
    QFile::remove(path);
    writePriceSource(path, rows);
    PriceSource source(path);
    Run run;
    run.counts = countPriceSource(source);
    source.closeFile();
    run.report = runPriceImport(home.dbPath(), home.filePath(QStringLiteral("LOG")), source, run.counts.total,
                                listener, cancel);
    return run;
}

// Two groups, two items and one special price give a counted total of 5. Remains are not part of
// that total. B-2 has a NULL OST.
PriceSourceRows typicalSource() {
    PriceSourceRows rows;
    rows.groups = {{"Вторая", 0.15}, {"Первая", 0.1}};
    rows.items = {{"Вторая", "B-2", 100, QVariant()}, {"Первая", "A-1", 20, "5"}};
    rows.specials = {{"A-1", 12.5}};
    rows.remains = {{"A-1", "Склад", "3"}, {"A-1", "Ожидается", "1"}, {"B-2", "Склад", ">10"}};
    return rows;
}

} // namespace

class TestPriceImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void priceList() {
        TestHome home;
        fillCatalogue(home);
        RecordingListener listener;
        const Run run = runImport(home, typicalSource(), listener);
        const PriceImportReport& r = run.report;
        // 5 is 2 groups plus 2 items plus 1 special price; the three remains rows are not counted.
        QCOMPARE(run.counts.total, 5);
        QVERIFY(run.counts.readErrors.isEmpty());
        QCOMPARE(r.outcome, ImportOutcome::Finished);
        QCOMPARE(r.counters.groups.added, 2);
        QCOMPARE(r.counters.items.added, 2);
        QCOMPARE(r.counters.specialPrices.added, 1);
        QCOMPARE(r.counters.remains, 3);
        // insertsReached equals the counted total, 5.
        QCOMPARE(r.insertsReached, 5);
        QVERIFY(r.stepErrors.isEmpty());
        QCOMPARE(listener.boxes, QStringList());
        // Groups keyed 1, 2 in name order; the old group is gone.
        QCOMPARE(column(home.dbPath(),
                        "select ID || ' ' || DESCR || ' ' || DISC_VAL from GR_DISCOUNTS order by ID"),
                 QStringList({"1 Вторая 0.15", "2 Первая 0.1"}));
        // A special price of 12.50 is the real price; 100 less 0.15 of it is 85; a NULL OST is "0".
        QCOMPARE(column(home.dbPath(),
                        "select ID || ' ' || GR_ID || ' ' || PRICE || ' ' || REAL_PRICE || ' ' || OST "
                        "from OUR_ITEMS order by ID"),
                 QStringList({"1 2 20.0 12.5 5", "2 1 100.0 85.0 0"}));
        // The old special price for item 3 is gone; the new one points at A-1, which has ID 1.
        QCOMPARE(
            column(home.dbPath(), "select ID || ' ' || OUR_ITEMS_ID || ' ' || SPEC_PRICE from SPEC_PRICES"),
            QStringList({"1 1 12.5"}));
        // Remains are numbered in source order. ORD is left NULL, and item 3's old remain is gone.
        QCOMPARE(column(home.dbPath(),
                        "select ID || ' ' || OUR_ITEMS_ID || ' ' || DEPART_NAME || ' ' || VAL || ' ' || "
                        "coalesce(ORD, 'null') from REMS_DEPART order by ID"),
                 QStringList({"1 1 Склад 3 null", "2 1 Ожидается 1 null", "3 2 Склад >10 null"}));
        // No PARAMETR table in the source: the parameters stay.
        QCOMPARE(column(home.dbPath(), "select NAME from PARAMETR"), QStringList({"ООО Прежнее"}));
        // The replaced list leaves no kept price for the next update to record as removed.
        QCOMPARE(column(home.dbPath(), "select ID from PRICE_BEFORE"), QStringList());
    }

    void goldenLog() {
        TestHome home;
        fillCatalogue(home);
        PriceSourceRows rows = typicalSource();
        // The first extra item has an unknown group and the second an unknown number. Both are
        // logged and counted as missed, giving 2 added and 2 missed.
        rows.items << QVariantList{"Нет такой", "A-1", 1, "1"} << QVariantList{"Первая", "Z-9", 1, "1"};
        // A 31-character name breaks the length check on DESCR. The failing row is logged field by
        // field, counted as missed, and the group step still goes on.
        rows.groups << QVariantList{QString(31, QLatin1Char('x')), 0.2};
        rows.remains << QVariantList{"Z-9", "Склад", "1"};
        // The sixth parameter, EMAIL, is empty; the PARAMETR check at the end of this test shows
        // how it is stored.
        rows.withParameters = true;
        rows.parameters = {
            {"ООО Новое", "101000", "Москва", "ул. Лесная, 1", "123", "", "smtp", "25", "r@x"}};
        RecordingListener listener;
        const Run run = runImport(home, rows, listener);
        QCOMPARE(run.report.outcome, ImportOutcome::Finished);
        // The expected log ends at the start line of the parameter step; no completion line for
        // parameters follows it.
        const QStringList expected{
            "Начинаю импорт ГруппСкидок - <stamp>",
            "Удаляю все записи из таблицы GR_DISCOUNTS",
            "Начинаю наполнение таблицы GR_DISCOUNTS",
            "CHECK constraint failed: length(DESCR) <= 30",
            "\tID = 1", // Latin names come first
            "\tDESCR = " + QString(31, QLatin1Char('x')),
            "\tDISC_VAL = 0.2",
            "Импорт ГруппСкидок завершен - <stamp>",
            "Начинаю импорт Товаров - <stamp>",
            "Ненайдена ГруппаСкидок = Нет такой",
            "Ненайден товар(Items) ITEM_NUM = Z-9",
            "Импорт товаров завершен - <stamp>",
            "Начинаю импорт СпецЦен - <stamp>",
            "Импорт СпецЦен завершен - <stamp>",
            "Начинаю импорт Остатков - <stamp>",
            "Ненайден товар(Items) ITEM_NUM = Z-9",
            "Импорт Остатков завершен - <stamp>",
            "Начинаю импорт параметров - <stamp>",
        };
        QCOMPARE(savedLog(home), expected);
        QCOMPARE(run.report.logPath, home.filePath(QStringLiteral("LOG/ImportPrice.log")));
        QCOMPARE(run.report.counters.groups.added, 2);
        QCOMPARE(run.report.counters.groups.missed, 1);
        QCOMPARE(run.report.counters.items.added, 2);
        QCOMPARE(run.report.counters.items.missed, 2);
        // An empty EMAIL is stored as "нет"; the customer's code and branch stay.
        QCOMPARE(column(home.dbPath(),
                        "select NAME || '|' || EMAIL || '|' || SERVER_PORT || '|' || POK_ART || "
                        "'|' || BRANCH from PARAMETR"),
                 QStringList({"ООО Новое|нет|25|K100|07"}));
    }

    void unknownGroupOrNumber_data() {
        QTest::addColumn<QVariantList>("row");
        QTest::addColumn<QString>("logged");
        QTest::newRow("group") << QVariantList{"Нет такой", "A-1", 1, "1"}
                               << "Ненайдена ГруппаСкидок = Нет такой";
        QTest::newRow("number") << QVariantList{"Первая", "Q-7", 1, "1"}
                                << "Ненайден товар(Items) ITEM_NUM = Q-7";
        QTest::newRow("null group") << QVariantList{QVariant(), "A-1", 1, "1"} << "Ненайдена ГруппаСкидок = ";
        // "a-1" differs from A-1 only in case. The second row is rejected, and the log shows it
        // through its NUM field.
        QTest::newRow("same number twice") << QVariantList{"Первая", "a-1", 2, "1"} << "\tNUM = a-1";
    }
    void unknownGroupOrNumber() {
        QFETCH(QVariantList, row);
        QFETCH(QString, logged);
        TestHome home;
        fillCatalogue(home);
        PriceSourceRows rows;
        rows.groups = {{"Первая", 0.1}};
        rows.items = {{"Первая", "A-1", 10, "1"}, row};
        RecordingListener listener;
        const Run run = runImport(home, rows, listener);
        QCOMPARE(run.report.counters.items.added, 1);
        QCOMPARE(run.report.counters.items.missed, 1);
        // Only the first row is stored, with ID 1 and price 10.
        QCOMPARE(column(home.dbPath(), "select ID || ' ' || PRICE from OUR_ITEMS"), QStringList({"1 10.0"}));
        QVERIFY2(savedLog(home).contains(logged), qPrintable(savedLog(home).join('\n')));
    }

    void specialPriceOfUnknownNumber() {
        TestHome home;
        fillCatalogue(home);
        PriceSourceRows rows;
        // Q-7 is not in the catalogue, yet its special price is still added, with OUR_ITEMS_ID 0.
        // The price 3.33333 is stored as 3.3333.
        rows.specials = {{"B-2", 7}, {"Q-7", 3.33333}};
        RecordingListener listener;
        const Run run = runImport(home, rows, listener);
        QCOMPARE(run.report.counters.specialPrices.added, 2);
        QCOMPARE(column(home.dbPath(),
                        "select ID || ' ' || OUR_ITEMS_ID || ' ' || SPEC_PRICE from SPEC_PRICES order by ID"),
                 QStringList({"1 2 7.0", "2 0 3.3333"}));
    }

    void remainsQuestion_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("yes") << true << 3;
        QTest::newRow("no") << false << 0;
    }
    void remainsQuestion() {
        QFETCH(bool, answer);
        QFETCH(int, rows);
        TestHome home;
        fillCatalogue(home);
        RecordingListener listener;
        listener.answer = answer;
        const Run run = runImport(home, typicalSource(), listener);
        // The question is asked exactly once, whichever answer is given.
        QCOMPARE(
            listener.questions,
            QStringList{
                "Будет произведен импорт остатков. Это займет около 5 минут.\n\t Импортировать остатки?"});
        QCOMPARE(run.report.counters.remains, rows);
        // The old remains are gone either way.
        QCOMPARE(column(home.dbPath(), "select count(*) from REMS_DEPART"),
                 QStringList{QString::number(rows)});
    }

    void emptyFirstTables() {
        TestHome home;
        fillCatalogue(home);
        PriceSourceRows rows;
        rows.remains = {{"A-1", "Склад", "3"}};
        RecordingListener listener;
        const Run run = runImport(home, rows, listener);
        // A source holding only remains counts 0 and reaches no inserts, yet the remains are still
        // imported and the bar ends at 100.
        QCOMPARE(run.counts.total, 0);
        QCOMPARE(run.report.insertsReached, 0);
        QCOMPARE(run.report.added(), 0);
        QCOMPARE(run.report.counters.remains, 1);
        QCOMPARE(listener.percents.last(), 100);
    }

    void progress_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("remains");
        QTest::newRow("few rows, few remains") << 3 << 2;
        QTest::newRow("many rows, one remain") << 150 << 1;
        QTest::newRow("many remains") << 2 << 40;
        // With no remains, the bar must stop at 90.
        QTest::newRow("no remains") << 50 << 0;
    }
    void progress() {
        QFETCH(int, items);
        QFETCH(int, remains);
        TestHome home;
        home.createCatalogue();
        {
            db::Connection c;
            c.open(home.dbPath());
            // The items are built in one transaction, committed before the import opens the
            // catalogue.
            c.begin();
            for (int i = 1; i <= items; ++i)
                CatalogueBuilder(c).item(i, QStringLiteral("N-%1").arg(i), QStringLiteral("Альфа"));
            c.commit();
        }
        PriceSourceRows rows;
        rows.groups = {{"Первая", 0.1}};
        // Each item also gets a special price, so the counted total is 1 plus twice the number of
        // items.
        for (int i = 1; i <= items; ++i) {
            rows.items << QVariantList{"Первая", QStringLiteral("N-%1").arg(i), 10, "1"};
            rows.specials << QVariantList{QStringLiteral("N-%1").arg(i), 5};
        }
        for (int i = 1; i <= remains; ++i)
            rows.remains << QVariantList{"N-1", QStringLiteral("Склад %1").arg(i), "1"};
        RecordingListener listener;
        const Run run = runImport(home, rows, listener);
        QCOMPARE(run.report.counters.items.added, items);
        const QList<int>& p = listener.percents;
        QVERIFY(!p.isEmpty());
        bool remainsStarted = false;
        for (int i = 0; i < p.size(); ++i) {
            // Each percent must lie within 0 to 100 and be strictly greater than the previous one.
            QVERIFY2(p[i] >= 0 && p[i] <= 100, qPrintable(QString::number(p[i])));
            if (i > 0)
                QVERIFY2(p[i] > p[i - 1], "the bar went back");
            remainsStarted = remainsStarted || p[i] > 90;
            QVERIFY(remainsStarted || p[i] <= 90);
        }
        // The first steps bring the bar to 90; the remains move it beyond, up to 100.
        QVERIFY(p.contains(90));
        QCOMPARE(p.last() > 90, remains > 0);
        if (remains > 0)
            QCOMPARE(p.last(), 100);
    }

    void unreadableTableUndoesItsStep_data() {
        QTest::addColumn<QStringList>("leaveOut");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("untouched"); // catalogue tables as they were before
        // Without SPEC_PRICES, the items step fails as well. Its read box names OUR_ITEMS, and
        // both tables keep their old rows.
        QTest::newRow("no SPEC_PRICES")
            << QStringList{"SPEC_PRICES"}
            << QStringList{"\rОшибка чтения таблицы OUR_ITEMS", "\rОшибка импорта товаров",
                           "\rОшибка чтения таблицы SPEC_PRICES", "\rОшибка импорта спец.цен"}
            << QStringList{"OUR_ITEMS", "SPEC_PRICES"};
        // Without REMS, only the remains step is undone.
        QTest::newRow("no REMS") << QStringList{"REMS"}
                                 << QStringList{"\rОшибка чтения таблицы REMS_DEPART",
                                                "\rОшибка импорта Остатков"}
                                 << QStringList{"REMS_DEPART"};
        // Without gr_discounts, the groups step and the items step both fail, and both tables keep
        // their old rows.
        QTest::newRow("no gr_discounts")
            << QStringList{"gr_discounts"}
            << QStringList{"\rОшибка чтения таблицы GR_DISCOUNTS", "\rОшибка импорта групп скидок",
                           "\rОшибка чтения таблицы OUR_ITEMS", "\rОшибка импорта товаров"}
            << QStringList{"GR_DISCOUNTS", "OUR_ITEMS"};
    }
    void unreadableTableUndoesItsStep() {
        QFETCH(QStringList, leaveOut);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, untouched);
        TestHome home;
        fillCatalogue(home);
        const QStringList before = priceSide(home.dbPath());
        PriceSourceRows rows = typicalSource();
        rows.leaveOut = leaveOut;
        RecordingListener listener;
        const Run run = runImport(home, rows, listener);
        // A failed step does not fail the whole run; the outcome stays Finished.
        QCOMPARE(run.report.outcome, ImportOutcome::Finished);
        QCOMPARE(listener.boxes, boxes);
        QCOMPARE(run.report.stepErrors, boxes);
        const QStringList after = priceSide(home.dbPath());
        // Each table that is not listed as untouched must differ from its old rows. The trailing
        // space in the filter keeps one table's name from matching inside another's.
        for (const QString table : {"GR_DISCOUNTS", "OUR_ITEMS", "SPEC_PRICES", "REMS_DEPART"}) {
            const auto of = [&](const QStringList& all) {
                return all.filter(QStringLiteral("from ") + table + QLatin1Char(' '));
            };
            if (untouched.contains(table))
                QCOMPARE(of(after), of(before));
            else
                QVERIFY2(of(after) != of(before), qPrintable(table));
        }
    }

    void missingColumnUndoesItsStep() {
        TestHome home;
        fillCatalogue(home);
        const QString path = home.filePath(QStringLiteral("source.db"));
        PriceSourceRows rows = typicalSource();
        rows.leaveOut = {"our_items"};
        writePriceSource(path, rows);
        // The hand-written our_items table has no PRICE column. It can be read, so only the import
        // box appears and no read box.
        writeSqliteSource(path, QStringLiteral("our_items"), {"GR_DESCR", "ITEM_NUM", "OST"},
                          {{"Первая", "A-1", "1"}});
        const QStringList before = column(home.dbPath(), "select ID || ' ' || PRICE from OUR_ITEMS");
        PriceSource source(path);
        RecordingListener listener;
        const PriceImportReport r = runPriceImport(home.dbPath(), home.filePath(QStringLiteral("LOG")),
                                                   source, countPriceSource(source).total, listener);
        QCOMPARE(listener.boxes, QStringList{"\rОшибка импорта товаров"});
        QCOMPARE(column(home.dbPath(), "select ID || ' ' || PRICE from OUR_ITEMS"), before);
        // Because the items step is undone, the kept PRICE_BEFORE row survives, unlike in
        // priceList.
        QCOMPARE(column(home.dbPath(), "select ID || ' ' || PRICE from PRICE_BEFORE"), QStringList{"2 40.0"});
        // Undoing covers only the failed step; the groups step before it stays committed with 2
        // groups.
        QCOMPARE(r.counters.groups.added, 2);
        QVERIFY(savedLog(home).contains(QStringLiteral("В таблице our_items нет поля PRICE")));
    }

    void cancelLeavesCatalogueAsBefore_data() {
        QTest::addColumn<int>("after"); // counter reports before the flag is set
        // A flag set during any of the three phases must leave the catalogue as it was. The data
        // rows choose the phase by the number of reports.
        QTest::newRow("in the groups") << 1;
        QTest::newRow("in the price list") << 3;
        QTest::newRow("in the remains") << 6;
    }
    void cancelLeavesCatalogueAsBefore() {
        QFETCH(int, after);
        TestHome home;
        fillCatalogue(home);
        const QStringList before = priceSide(home.dbPath());
        CancelFlag cancel{false};
        RecordingListener listener;
        listener.cancelAfter = after;
        listener.cancel = &cancel;
        PriceSourceRows rows = typicalSource();
        rows.withParameters = true;
        // Including parameters brings PARAMETR into the comparison, so the parameter step must be
        // undone as well.
        rows.parameters = {{"ООО Новое", "1", "2", "3", "4", "5", "6", "7", "8"}};
        const Run run = runImport(home, rows, listener, &cancel);
        QCOMPARE(run.report.outcome, ImportOutcome::Cancelled);
        // Everything is rolled back, including steps that completed before the flag was set.
        QCOMPARE(priceSide(home.dbPath()), before);
        QVERIFY(savedLog(home).last().startsWith(
            QStringLiteral("Импорт прерван пользователем, изменения отменены")));
    }

    void lockRefusesSecondRun() {
        TestHome home;
        fillCatalogue(home);
        const QStringList before = priceSide(home.dbPath());
        // Holding the update lock the way an update pass does makes the import refuse to start.
        const PassLock updatePass(updateLockPath(home.dbPath()));
        QVERIFY(updatePass.isHeld());
        RecordingListener listener;
        const Run run = runImport(home, typicalSource(), listener);
        QVERIFY(run.report.lockRefused);
        QCOMPARE(run.report.outcome, ImportOutcome::Failed);
        QCOMPARE(run.report.error, priceImportBusyText());
        QCOMPARE(priceSide(home.dbPath()), before);
        // The refusal comes before the remains question and before the log file is created.
        QVERIFY(listener.questions.isEmpty());
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("LOG/ImportPrice.log"))));
        // And the other way round: a pass that starts while the import holds the lock is refused.
        const PassLock second(updateLockPath(home.dbPath()));
        // While updatePass is held, a second lock on the same path is not taken. It reports busy
        // with this error text.
        QVERIFY(!second.isHeld());
        QVERIFY(second.isBusy());
        QCOMPARE(second.error(), QStringLiteral("Обновление уже выполняется"));
    }

    void counts_data() {
        QTest::addColumn<QStringList>("leaveOut");
        QTest::addColumn<int>("total");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<bool>("refused"); // none of the three tables: the file is not a price source
        QTest::newRow("all") << QStringList{} << 5 << QStringList{} << false;
        // Without our_items, the total is 2 groups plus 1 special price, and the read box is
        // recorded instead of the items.
        QTest::newRow("no our_items")
            << QStringList{"our_items"} << 3 << QStringList{"\rОшибка чтения таблицы OUR_ITEMS"} << false;
        QTest::newRow("none") << QStringList{"gr_discounts", "our_items", "SPEC_PRICES"} << 0 << QStringList{}
                              << true;
    }
    void counts() {
        QFETCH(QStringList, leaveOut);
        QFETCH(int, total);
        QFETCH(QStringList, errors);
        QFETCH(bool, refused);
        TestHome home;
        const QString path = home.filePath(QStringLiteral("source.db"));
        PriceSourceRows rows = typicalSource();
        rows.leaveOut = leaveOut;
        writePriceSource(path, rows);
        PriceSource source(path);
        const PriceSourceCounts c = countPriceSource(source);
        QCOMPARE(c.total, total);
        QCOMPARE(c.readErrors, errors);
        // openError starts with the refusal text only when none of the three tables exist, and is
        // empty otherwise.
        QCOMPARE(c.openError.startsWith(QStringLiteral("Файл ") + path +
                                        QStringLiteral(" не подходит для импорта прайса")),
                 refused);
        QCOMPARE(c.openError.isEmpty(), !refused);

        PriceSource missing(home.filePath(QStringLiteral("nothing.mdb")));
        // A file that does not exist also produces an open error.
        QVERIFY(!countPriceSource(missing).openError.isEmpty());
    }

    void joinMatchesWithoutCase() {
        SourceTable items{QStringLiteral("our_items"), {"GR_DESCR", "ITEM_NUM"}, {}};
        items.rows = {{"первая", "b-2"}, {"Вторая", "A-1"}, {QVariant(), "C"}};
        SourceTable groups{QStringLiteral("gr_discounts"), {"descr", "disc_val"}, {{"ПЕРВАЯ", 0.1}}};
        SourceTable specials{
            QStringLiteral("SPEC_PRICES"), {"ITEM_NUM", "SPEC_PRICE"}, {{"B-2", 1.0}, {"B-2", 2.0}}};
        // Groups match without case, so "первая" takes 0.1 from "ПЕРВАЯ". "Вторая" and a NULL
        // group find none and leave the discount empty.
        const auto joined = joinPriceRows(items, groups, specials);
        QStringList got;
        for (const JoinedPriceRow& j : joined)
            got << j.item->value(1).toString() + QLatin1Char(' ') + j.discount.toString() + QLatin1Char(' ') +
                       j.specialPrice.toString();
        // Rows come out ordered by number without case: A-1, b-2, C. b-2 appears twice, once for
        // each of its two special prices, while A-1 and C have none.
        QCOMPARE(got, QStringList({"A-1  ", "b-2 0.1 1", "b-2 0.1 2", "C  "}));
    }
};

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestPriceImport)
#include "tst_priceimport.moc"
