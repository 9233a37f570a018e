// The category items and category descriptions imports on SQLite and CSV source files and a real
// catalogue in a temporary home.
#include "ImportSourceFixture.h"
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "import/CategoryImport.h"
#include "platform/db/Query.h"
#include "platform/mdb/SourceDatabase.h"

#include <QFile>
#include <QtTest>

// Lets the enum go through QTest::addColumn and QFETCH as a data column type.
Q_DECLARE_METATYPE(CategoryImportKind)

namespace {

// Categories 1, 10 and 11; items A-1, B-2, C-3 without category and D-4 under 11; descriptions "Фильтр"
// twice and "Насос", all under 1.
void fillCatalogue(const TestHome& home) {
    // Each test builds a fresh catalogue in its own TestHome, so one run's category changes never
    // reach another.
    home.createCatalogue();
    db::Connection c;
    c.open(home.dbPath());
    CatalogueBuilder(c)
        .category(1, 0, 1, QStringLiteral("Все"))
        .category(10, 1, 1, QStringLiteral("Фильтры"))
        .category(11, 1, 2, QStringLiteral("Насосы"))
        .item(1, QStringLiteral("A-1"), QStringLiteral("Альфа"))
        .item(2, QStringLiteral("B-2"), QStringLiteral("Альфа"))
        .item(3, QStringLiteral("C-3"), QStringLiteral("Бета"))
        .item(4, QStringLiteral("D-4"), QStringLiteral("Бета"), 11)
        .description(1, 1, QStringLiteral("Фильтр"))
        .description(2, 1, QStringLiteral("Фильтр"))
        .description(3, 1, QStringLiteral("Насос"));
}

SourceTable sqliteTable(const TestHome& home, const QStringList& columns, const QList<QVariantList>& rows) {
    const QString path = home.filePath(QStringLiteral("source.db"));
    // The old file is removed so the new SQLite file holds only this table with these rows.
    QFile::remove(path);
    writeSqliteSource(path, QStringLiteral("cats"), columns, rows);
    // The opened source is a temporary gone after this statement; the returned SourceTable is what
    // the tests keep.
    return openSourceDatabase(path)->readTable(QStringLiteral("cats"));
}

// "ID=CID" of every row of ITEMS or DESCRS by ID; NULL as 0.
QStringList categories(const TestHome& home, CategoryImportKind kind) {
    db::Connection c;
    c.open(home.dbPath());
    db::Query q(c, kind == CategoryImportKind::Items
                       ? QStringLiteral("select ID, CID from ITEMS order by ID")
                       : QStringLiteral("select ID, CID from DESCRS order by ID"));
    QStringList out;
    for (q.open(); !q.eof(); q.next())
        out << QStringLiteral("%1=%2").arg(q.field(0).asInt()).arg(q.field(1).asInt());
    return out;
}

// An observer that sets the shared cancel flag once rowDone reports at least m_rows rows done; the
// import stops on that flag between rows.
class CancelAfter : public CategoryImportObserver {
public:
    CancelAfter(int rows, CancelFlag& flag) : m_rows(rows), m_flag(flag) {}
    // The second argument, the total number of rows, is not needed to decide when to cancel.
    void rowDone(int done, int, const CategoryImportCounters&) override {
        if (done >= m_rows)
            m_flag = true;
    }

private:
    int m_rows;
    // A reference to the same flag passed to runCategoryImport, which must outlive this observer.
    CancelFlag& m_flag;
};

} // namespace

class TestCategoryImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_data() {
        QTest::addColumn<CategoryImportKind>("kind");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<QVariantList>>("rows");
        QTest::addColumn<int>("applied");
        QTest::addColumn<int>("notApplied");
        QTest::addColumn<QStringList>("after");
        const auto items = CategoryImportKind::Items;
        const auto descriptions = CategoryImportKind::Descriptions;
        const QStringList itemCols{"NUM", "CID"};
        const QStringList descrCols{"DESCR", "CID"};
        QTest::newRow("item filed") << items << itemCols << QList<QVariantList>{{"A-1", 10}} << 1 << 0
                                    << QStringList{"1=10", "2=0", "3=0", "4=11"};
        // Columns are found by name in any case and order, the extra column is ignored, and "b-2"
        // matches item B-2, so item 2 gets category 10.
        QTest::newRow("item key in another case, other columns")
            << items << QStringList{"name", "cid", "num"} << QList<QVariantList>{{"x", 10, "b-2"}} << 1 << 0
            << QStringList{"1=0", "2=10", "3=0", "4=11"};
        QTest::newRow("unknown number") << items << itemCols << QList<QVariantList>{{"Z-9", 10}} << 0 << 1
                                        << QStringList{"1=0", "2=0", "3=0", "4=11"};
        // Category 99 is not in the tree, so the first row is not applied and D-4 keeps 11; the
        // second row still goes in.
        QTest::newRow("category not in the tree")
            << items << itemCols << QList<QVariantList>{{"D-4", 99}, {"A-1", 10}} << 1 << 1
            << QStringList{"1=10", "2=0", "3=0", "4=11"};
        // A CID given as the text "10" is accepted; a word and NULL are each counted as not
        // applied.
        QTest::newRow("CID as text, not a number, NULL")
            << items << itemCols << QList<QVariantList>{{"A-1", "10"}, {"B-2", "десять"}, {"C-3", QVariant()}}
            << 1 << 2 << QStringList{"1=10", "2=0", "3=0", "4=11"};
        QTest::newRow("NULL key") << items << itemCols << QList<QVariantList>{{QVariant(), 10}} << 0 << 1
                                  << QStringList{"1=0", "2=0", "3=0", "4=11"};
        // Of equal keys the later row of the file wins.
        QTest::newRow("same number twice")
            << items << itemCols << QList<QVariantList>{{"a-1", 11}, {"A-1", 10}} << 2 << 0
            << QStringList{"1=10", "2=0", "3=0", "4=11"};
        // "фильтр" matches both descriptions reading "Фильтр" in another case; both move to 10,
        // but the applied count is one, since it counts source rows.
        QTest::newRow("descriptions of the same text all move")
            << descriptions << descrCols << QList<QVariantList>{{"фильтр", 10}} << 1 << 0
            << QStringList{"1=10", "2=10", "3=1"};
        // "Ремень" matches no description and category 12 is not in the tree, so both rows are not
        // applied and all descriptions stay under 1.
        QTest::newRow("unknown description and foreign category")
            << descriptions << descrCols << QList<QVariantList>{{"Ремень", 10}, {"Насос", 12}} << 0 << 2
            << QStringList{"1=1", "2=1", "3=1"};
    }
    void rows() {
        QFETCH(CategoryImportKind, kind);
        QFETCH(QStringList, columns);
        QFETCH(QList<QVariantList>, rows);
        QFETCH(int, applied);
        QFETCH(int, notApplied);
        QFETCH(QStringList, after);
        // The whole table and the same table streamed from its file end alike.
        for (const bool streamed : {false, true}) {
            // A new home on each pass, so the streamed pass starts from the untouched catalogue.
            TestHome home;
            fillCatalogue(home);
            // Also writes source.db, which the streamed pass opens by path and reads by table
            // name.
            const SourceTable table = sqliteTable(home, columns, rows);
            const CategoryImportReport r =
                streamed ? runStreamedCategoryImport(home.dbPath(),
                                                     *openSourceDatabase(home.filePath(QStringLiteral("source.db"))),
                                                     QStringLiteral("cats"), kind)
                         : runCategoryImport(home.dbPath(), table, kind);
            QCOMPARE(r.outcome, ImportOutcome::Finished);
            QCOMPARE(r.counters.applied, applied);
            QCOMPARE(r.counters.notApplied, notApplied);
            // Every row counts as processed, whether it was applied or not.
            QCOMPARE(r.counters.processed, int(rows.size()));
            QCOMPARE(categories(home, kind), after);
            QVERIFY(r.logPath.isEmpty());
            // The category imports write no log and create no LOG folder, even with rows not
            // applied.
            QVERIFY(!QFile::exists(home.filePath(QStringLiteral("LOG"))));
        }
    }

    void structure_data() {
        QTest::addColumn<CategoryImportKind>("kind");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<bool>("good");
        QTest::newRow("items") << CategoryImportKind::Items << QStringList{"NUM", "CID"} << true;
        QTest::newRow("items without CID") << CategoryImportKind::Items << QStringList{"NUM", "CAT"} << false;
        QTest::newRow("items keyed by DESCR")
            << CategoryImportKind::Items << QStringList{"DESCR", "CID"} << false;
        QTest::newRow("descriptions")
            << CategoryImportKind::Descriptions << QStringList{"x", "descr", "cid"} << true;
        QTest::newRow("descriptions keyed by NUM")
            << CategoryImportKind::Descriptions << QStringList{"NUM", "CID"} << false;
    }
    void structure() {
        QFETCH(CategoryImportKind, kind);
        QFETCH(QStringList, columns);
        QFETCH(bool, good);
        TestHome home;
        fillCatalogue(home);
        // One row with every cell "A-1"; with a good structure it is processed even though its CID
        // is not a number.
        QList<QVariantList> rows{QVariantList(columns.size(), QStringLiteral("A-1"))};
        const SourceTable table = sqliteTable(home, columns, rows);
        db::Connection c;
        c.open(home.dbPath());
        // checkStructure on a CategoryImport built directly agrees with the outcome of
        // runCategoryImport below.
        QCOMPARE(CategoryImport(c, table, kind).checkStructure(), good);
        const auto r = runCategoryImport(home.dbPath(), table, kind);
        QCOMPARE(r.outcome, good ? ImportOutcome::Finished : ImportOutcome::BadFormat);
        // A bad structure stops the run before any row, so processed stays 0.
        QCOMPARE(r.counters.processed, good ? 1 : 0);
    }

    void emptyTable() {
        TestHome home;
        fillCatalogue(home);
        const auto r = runCategoryImport(home.dbPath(), sqliteTable(home, {"NUM", "CID"}, {}),
                                         CategoryImportKind::Items);
        QCOMPARE(r.outcome, ImportOutcome::Finished);
        // The three counters are never negative, so a sum of 0 means each one stayed 0.
        QCOMPARE(r.counters.applied + r.counters.notApplied + r.counters.processed, 0);
    }

    void csvSource() {
        TestHome home;
        fillCatalogue(home);
        const QString path = home.filePath(QStringLiteral("категории.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Encoded with toAnsi, with ';' separators, CRLF line ends and a caption line; CID comes
        // before DESCR, and columns are found by name. Worked through: row 1 moves descriptions 1
        // and 2 to 11, row 2 moves description 3 to 10, and row 3 fails on a non-numeric CID.
        f.write(toAnsi(QStringLiteral("CID;DESCR\r\n11;Фильтр\r\n10;Насос\r\nдесять;Насос\r\n")));
        f.close();
        auto source = openSourceDatabase(path);
        // A CSV source exposes one table, taken as the first in tables().
        const auto r = runCategoryImport(home.dbPath(), source->readTable(source->tables().first()),
                                         CategoryImportKind::Descriptions);
        QCOMPARE(r.counters.applied, 2);
        QCOMPARE(r.counters.notApplied, 1);
        QCOMPARE(categories(home, CategoryImportKind::Descriptions), (QStringList{"1=11", "2=11", "3=10"}));
    }

    // Rows go in file order; a cancelled run keeps the rows applied before it stopped.
    void cancelKeepsRowsApplied() {
        // The observer cancels after two rows, so C-3 (item 3) and "a-1" (item 1) get category 10
        // while B-2 (item 2), the third row, stays at 0.
        TestHome home;
        fillCatalogue(home);
        CancelFlag cancel{false};
        CancelAfter observer(2, cancel);
        const auto r = runCategoryImport(
            home.dbPath(), sqliteTable(home, {"NUM", "CID"}, {{"C-3", 10}, {"a-1", 10}, {"B-2", 10}}),
            CategoryImportKind::Items, &observer, &cancel);
        QCOMPARE(r.outcome, ImportOutcome::Cancelled);
        QCOMPARE(r.counters.processed, 2);
        QCOMPARE(r.counters.applied, 2);
        QCOMPARE(categories(home, CategoryImportKind::Items), (QStringList{"1=10", "2=0", "3=10", "4=11"}));
    }

    void missingCatalogueFails() {
        TestHome home;
        // The catalogue path lies in a missing folder, so the run fails and reports an error text;
        // the source file is still written in the home.
        const auto r =
            runCategoryImport(home.filePath(QStringLiteral("nowhere/DataBase.db")),
                              sqliteTable(home, {"NUM", "CID"}, {{"A-1", 10}}), CategoryImportKind::Items);
        QCOMPARE(r.outcome, ImportOutcome::Failed);
        QVERIFY(!r.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCategoryImport)
#include "tst_categoryimport.moc"
