// The description import on SQLite and CSV source files and a real catalogue in a temporary home.
#include "ImportSourceFixture.h"
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "import/DescrImport.h"
#include "platform/mdb/SourceDatabase.h"

#include <QFile>
#include <QtTest>

namespace {

// The three column names in their usual order. newDescriptionsUnderCategoryOne passes them
// reordered to show that columns are matched by name.
const QStringList kColumns{"number", "producer", "description"};

// Row counts of PRODUCERS, DESCRS and ITEMS, read after an import to see what it committed.
struct Tables {
    int producers;
    int descriptions;
    int items;
};

// Opens its own connection on each call, so it reads only what the import has committed to the
// file.
Tables counts(const QString& dbPath) {
    db::Connection c;
    c.open(dbPath);
    return {c.scalar(QStringLiteral("select count(*) from PRODUCERS")).toInt(),
            c.scalar(QStringLiteral("select count(*) from DESCRS")).toInt(),
            c.scalar(QStringLiteral("select count(*) from ITEMS")).toInt()};
}

// Removes any previous source first, because writeSqliteSource adds a table to an existing file
// (the CLI tests rely on that). Each call therefore reads back just the given rows from table
// "details".
SourceTable sqliteTable(const TestHome& home, const QStringList& columns, const QList<QVariantList>& rows) {
    const QString path = home.filePath(QStringLiteral("source.db"));
    QFile::remove(path);
    writeSqliteSource(path, QStringLiteral("details"), columns, rows);
    return openSourceDatabase(path)->readTable(QStringLiteral("details"));
}

// The expectations compare lines ending in "<stamp>", so the saved log comes back with its times
// masked.
QStringList savedLog(const TestHome& home) {
    return savedImportLog(home.path(), QStringLiteral("ImportDescr.log"));
}

// A catalogue holding producer 1 "Кордо", description 1 "Ремень" under category 5 and item 1 "K-1".
void fillCatalogue(const TestHome& home) {
    home.createCatalogue();
    db::Connection c;
    c.open(home.dbPath());
    CatalogueBuilder(c)
        .producer(1, QStringLiteral("Кордо"))
        .description(1, 5, QStringLiteral("Ремень"))
        .item(1, QStringLiteral("K-1"), QStringLiteral("Кордо"));
}

// Sets the shared flag once rowDone reports at least m_rows finished rows. With 4, the import
// stops after the fourth row, as cancelBetweenRows counts.
class CancelAfter : public DescrImportObserver {
public:
    CancelAfter(int rows, CancelFlag& flag) : m_rows(rows), m_flag(flag) {}
    void rowDone(int done, int, const DescrImportCounters&) override {
        if (done >= m_rows)
            m_flag = true;
    }

private:
    int m_rows;
    CancelFlag& m_flag;
};

} // namespace

class TestDescrImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_data() {
        QTest::addColumn<QList<QVariantList>>("rows");
        // The catalogue from fillCatalogue starts with 1 producer and 1 description, so
        // producersAfter and descriptionsAfter are that base plus what the row adds.
        QTest::addColumn<QList<int>>("counters"); // producers, descriptions, corrupt, total
        QTest::addColumn<int>("producersAfter");
        QTest::addColumn<int>("descriptionsAfter");
        QTest::addColumn<QString>("logged");
        const QString longName(31, QLatin1Char('x')); // longer than PRODUCERS.NAME takes
        QTest::newRow("new producer and description") << QList<QVariantList>{{"A-1", "Альфа", "Фильтр"}}
                                                      << QList<int>{1, 1, 0, 1} << 2 << 2 << QString();
        // "АЛЬФА" matches the producer just added as "Альфа" regardless of case, so two rows add
        // one producer and two descriptions (after: 2 and 3).
        QTest::newRow("same producer twice")
            << QList<QVariantList>{{"A-1", "Альфа", "Фильтр"}, {"B-2", "АЛЬФА", "Насос"}}
            << QList<int>{1, 2, 0, 2} << 2 << 3 << QString();
        // Producer "КОРДО" and description "ремень" both match catalogue entries regardless of
        // case, so the row counts in total only.
        QTest::newRow("both known, other case") << QList<QVariantList>{{"K-1", "КОРДО", "ремень"}}
                                                << QList<int>{0, 0, 0, 1} << 1 << 1 << QString();
        // An empty description makes the whole row corrupt before its new producer is added, and
        // the log gets the corrupt-data line.
        QTest::newRow("empty description adds no producer")
            << QList<QVariantList>{{"A-1", "Альфа", ""}} << QList<int>{0, 0, 1, 1} << 1 << 1
            << "Поврежденные данные";
        // A null number is corrupt, and its log line shows the field with an empty value.
        QTest::newRow("null number") << QList<QVariantList>{{QVariant(), "Альфа", "Фильтр"}}
                                     << QList<int>{0, 0, 1, 1} << 1 << 1 << "\tnumber = ";
        // A 31-character name is refused by the catalogue. An error line is logged, yet the
        // description is still added (descriptions 1, after 2), and the row is not counted as
        // corrupt.
        QTest::newRow("producer refused, description still added")
            << QList<QVariantList>{{"A-1", longName, "Фильтр"}} << QList<int>{0, 1, 0, 1} << 1 << 2
            << "\rОшибка добавления Производителя ";
        // Integer and floating values in text columns are accepted as text and add a producer and
        // a description like strings would.
        QTest::newRow("numbers read as text")
            << QList<QVariantList>{{12345, 777, 2.5}} << QList<int>{1, 1, 0, 1} << 2 << 2 << QString();
    }
    // Imports the row's data into the filled catalogue, then checks the counters, the table sizes
    // and the log. Items, changed and skipped stay zero for the description import.
    void rows() {
        QFETCH(QList<QVariantList>, rows);
        QFETCH(QList<int>, counters);
        QFETCH(int, producersAfter);
        QFETCH(int, descriptionsAfter);
        QFETCH(QString, logged);
        TestHome home;
        fillCatalogue(home);
        const SourceTable table = sqliteTable(home, kColumns, rows);
        const DescrImportReport r =
            runDescrImport(home.dbPath(), home.filePath(QStringLiteral("LOG")), table);
        QCOMPARE(r.outcome, ImportOutcome::Finished);
        const QList<int> got{r.counters.producers, r.counters.descriptions, r.counters.corrupt,
                             r.counters.total};
        QCOMPARE(got, counters);
        QCOMPARE(r.counters.items + r.counters.changed + r.counters.skipped, 0);
        const Tables after = counts(home.dbPath());
        QCOMPARE(after.producers, producersAfter);
        QCOMPARE(after.descriptions, descriptionsAfter);
        QCOMPARE(after.items, 1); // part numbers are never written
        const QStringList log = savedLog(home);
        QCOMPARE(log.first(), QStringLiteral("Начинаю импорт - <stamp>"));
        QCOMPARE(log.last(), QStringLiteral("Импорт завершен - <stamp>"));
        // A clean run logs only its start and end lines; otherwise the expected line must appear
        // somewhere in between.
        if (logged.isEmpty())
            QCOMPARE(log.size(), 2);
        else
            QVERIFY2(log.contains(logged), qPrintable(log.join(QLatin1Char('|'))));
    }

    // New descriptions go under category 1 and keep their text; a known one keeps its category.
    void newDescriptionsUnderCategoryOne() {
        // The columns come in a different order. "РЕМЕНЬ" matches the existing "Ремень" regardless
        // of case, so only one description is added (max ID 2), and ID 1 keeps category 5. The new
        // producer's DESCR compares equal to an empty string.
        TestHome home;
        fillCatalogue(home);
        runDescrImport(home.dbPath(), home.filePath(QStringLiteral("LOG")),
                       sqliteTable(home, {"description", "number", "producer"},
                                   {{"Свеча зажигания", "A-1", "Альфа"}, {"РЕМЕНЬ", "A-2", "Альфа"}}));
        db::Connection c;
        c.open(home.dbPath());
        QCOMPARE(c.scalar(QStringLiteral("select CID from DESCRS where DESCR = :d"),
                          {{"d", QStringLiteral("Свеча зажигания")}}),
                 QVariant(1));
        QCOMPARE(c.scalar(QStringLiteral("select max(ID) from DESCRS")), QVariant(2));
        QCOMPARE(c.scalar(QStringLiteral("select CID from DESCRS where ID = 1")), QVariant(5));
        QCOMPARE(c.scalar(QStringLiteral("select DESCR from PRODUCERS where NAME = :n"),
                          {{"n", QStringLiteral("Альфа")}}),
                 QVariant(QString()));
    }

    // Three rows give the full log: the first is clean, the second has an empty producer and is
    // corrupt, and the third adds producer "Бета" but its 256-character description is refused.
    // That makes 1 start line, 4 corrupt lines, an error line, the database message, 3 field lines
    // and 1 end line: 11 in all.
    void goldenLog() {
        TestHome home;
        fillCatalogue(home);
        const QString longText(256, QChar(0x0416)); // longer than DESCRS.DESCR takes
        const auto r = runDescrImport(
            home.dbPath(), home.filePath(QStringLiteral("LOG")),
            sqliteTable(home, kColumns,
                        {{"A-1", "Альфа", "Фильтр"}, {"A-2", "", "Насос"}, {"A-3", "Бета", longText}}));
        QCOMPARE(r.counters.producers, 2);
        QCOMPARE(r.counters.descriptions, 1);
        QCOMPARE(r.counters.corrupt, 1);
        QCOMPARE(r.logPath, home.filePath(QStringLiteral("LOG/ImportDescr.log")));
        const QStringList log = savedLog(home);
        QCOMPARE(log.size(), 11);
        QCOMPARE(log.mid(0, 5), (QStringList{"Начинаю импорт - <stamp>", "Поврежденные данные",
                                             "\tnumber = A-2", "\tproducer = ", "\tdescription = Насос"}));
        QCOMPARE(log.at(5), QStringLiteral("\rОшибка добавления Описания "));
        // The line after the error carries the database's message, which must name the CHECK that
        // refused the text.
        QVERIFY2(log.at(6).contains(QStringLiteral("CHECK")), qPrintable(log.at(6)));
        QCOMPARE(log.mid(7), (QStringList{"\tnumber = A-3", "\tproducer = Бета",
                                          "\tdescription = " + longText, "Импорт завершен - <stamp>"}));
    }

    // The column count is checked first, so four or two columns give the same count message. After
    // that the names are checked in the order number, producer, description, and only the first
    // missing one is reported.
    void formatCheck_data() {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("logged");
        QTest::newRow("four columns")
            << QStringList{"number", "producer", "description", "note"}
            << "Неверный формат таблицы - Количество полей не совпадает, должно быть 3";
        QTest::newRow("two columns")
            << QStringList{"number", "producer"}
            << "Неверный формат таблицы - Количество полей не совпадает, должно быть 3";
        QTest::newRow("no number") << QStringList{"num", "producer", "description"}
                                   << "Неверный формат таблицы - number";
        QTest::newRow("no producer nor description")
            << QStringList{"number", "prod", "descr"} << "Неверный формат таблицы - producer";
        QTest::newRow("no description")
            << QStringList{"number", "producer", "descr"} << "Неверный формат таблицы - description";
    }
    // Gives the table one row of "X" per column. A bad layout reads no row: total stays 0, the
    // producer count stays 1, and the log holds just the message between start and end.
    void formatCheck() {
        QFETCH(QStringList, columns);
        QFETCH(QString, logged);
        TestHome home;
        fillCatalogue(home);
        const SourceTable table =
            sqliteTable(home, columns, {QVariantList(columns.size(), QStringLiteral("X"))});
        const auto r = runDescrImport(home.dbPath(), home.filePath(QStringLiteral("LOG")), table);
        QCOMPARE(r.outcome, ImportOutcome::BadFormat);
        QCOMPARE(r.counters.total, 0);
        QCOMPARE(counts(home.dbPath()).producers, 1);
        QCOMPARE(savedLog(home),
                 (QStringList{"Начинаю импорт - <stamp>", logged, "Импорт завершен - <stamp>"}));
    }

    // An empty table with the right columns is Finished, not BadFormat, and logs only start and
    // end.
    void emptyTable() {
        TestHome home;
        fillCatalogue(home);
        const auto r = runDescrImport(home.dbPath(), home.filePath(QStringLiteral("LOG")),
                                      sqliteTable(home, kColumns, {}));
        QCOMPARE(r.outcome, ImportOutcome::Finished);
        QCOMPARE(r.counters.total, 0);
        QCOMPARE(savedLog(home), (QStringList{"Начинаю импорт - <stamp>", "Импорт завершен - <stamp>"}));
    }

    // The CSV is written in the ANSI code page, with ';' separators, CRLF line ends, a Cyrillic
    // file name and a header order different from kColumns. The source exposes it as its first
    // table. The third row has no number, so it is corrupt, and the two "Альфа" rows add one
    // producer and two descriptions.
    void csvSource() {
        TestHome home;
        fillCatalogue(home);
        const QString path = home.filePath(QStringLiteral("детали.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(toAnsi(QStringLiteral("producer;number;description\r\nАльфа;А-1;Фильтр масляный\r\n"
                                      "Альфа;А-2;Фильтр воздушный\r\nБета;;Насос\r\n")));
        f.close();
        auto source = openSourceDatabase(path);
        const auto r = runDescrImport(home.dbPath(), home.filePath(QStringLiteral("LOG")),
                                      source->readTable(source->tables().first()));
        QCOMPARE(r.counters.total, 3);
        QCOMPARE(r.counters.producers, 1);
        QCOMPARE(r.counters.descriptions, 2);
        QCOMPARE(r.counters.corrupt, 1);
    }

    // A cancelled run keeps the rows handled before it stopped, committed, and each of them whole.
    void cancelBetweenRows() {
        // Ten rows, each with its own producer and description, so every handled row adds exactly
        // one of each.
        TestHome home;
        fillCatalogue(home);
        QList<QVariantList> rows;
        for (int i = 0; i < 10; ++i)
            rows << QVariantList{QStringLiteral("A-%1").arg(i), QStringLiteral("Произв %1").arg(i),
                                 QStringLiteral("Описание %1").arg(i)};
        // The same flag goes to the observer, which sets it, and to the import, which reads it
        // between rows.
        CancelFlag cancel{false};
        CancelAfter observer(4, cancel);
        const auto r = runDescrImport(home.dbPath(), home.filePath(QStringLiteral("LOG")),
                                      sqliteTable(home, kColumns, rows), &observer, &cancel);
        QCOMPARE(r.outcome, ImportOutcome::Cancelled);
        QCOMPARE(r.counters.total, 4);
        QCOMPARE(counts(home.dbPath()).producers, 1 + 4);
        QCOMPARE(counts(home.dbPath()).descriptions, 1 + 4);
        QVERIFY(savedLog(home).contains(QStringLiteral("Импорт прерван пользователем - <stamp>")));
    }
};

QTEST_GUILESS_MAIN(TestDescrImport)
#include "tst_descrimport.moc"
