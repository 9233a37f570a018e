// velotrix-cli tables and import, run as the real executable.
#include "ImportSourceFixture.h"
#include "PriceSourceFixture.h"
#include "support/AccessFiles.h"
#include "support/CatalogueBuilder.h"
#include "support/CliRunner.h"
#include "support/SharedTestData.h"
#include "support/TestHome.h"

#include "platform/db/Connection.h"
#include "update/PassLock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

class TestImportCli : public QObject {
    Q_OBJECT

    QTemporaryDir m_generated;
    QByteArray m_crossFile; // 600 rows made by mdbgen; empty without it
    QByteArray m_categoryFile; // table cross of 600 (NUM, CID) rows

private Q_SLOTS:
    // Without the mdbgen program both buffers stay empty and importFromDamagedAccess skips.
    // Otherwise it generates a 600-row pair table and a 600-row table with NUM and a long CID
    // column. Both tables are named cross, and each file is read into memory once.
    void initTestCase() {
        if (accessfiles::mdbgenProgram().isEmpty())
            return;
        const QString file = m_generated.filePath(QStringLiteral("cross.mdb"));
        const QString problem = accessfiles::generate(file, QStringLiteral("cross"), 600,
                                                      {"number1", "producer1", "number2", "producer2"});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_crossFile = accessfiles::readAll(file);
        const QString categories = m_generated.filePath(QStringLiteral("categories.mdb"));
        const QString categoryProblem =
            accessfiles::generate(categories, QStringLiteral("cross"), 600, {"NUM", "CID:long"});
        QVERIFY2(categoryProblem.isEmpty(), qPrintable(categoryProblem));
        m_categoryFile = accessfiles::readAll(categories);
    }

    // A damaged Access table is never imported as if whole. The streamed imports write the rows they read
    // and end with an error naming the table and both numbers. The catalogue stays sound.
    void importFromDamagedAccess_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("damage");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        using accessfiles::Damage;
        QTest::newRow("cross, intact") << "cross" << int(Damage::None) << 0 << "Итого: 600\n" << QString();
        QTest::newRow("cross, zeroed page")
            << "cross" << int(Damage::ZeroDataPage) << 1 << QString() << "прочитана не полностью";
        QTest::newRow("cross, cut short")
            << "cross" << int(Damage::TruncateAtDataPage) << 1 << QString() << "прочитана не полностью";
        // All 600 rows are still read, but the stored count claims 605, so the import exits 1 and
        // names both numbers.
        QTest::newRow("cross, stored count raised")
            << "cross" << int(Damage::RaiseStoredCount) << 1 << "Итого: 600\n" << "прочитано строк 600 из 605";
        // A stored count below the rows read is only reported on stderr: exit stays 0 and the
        // total is 600.
        QTest::newRow("cross, stored count lowered") << "cross" << int(Damage::LowerStoredCount) << 0
                                                     << "Итого: 600\n" << "указано строк 595, прочитано 600";
        QTest::newRow("catitems, zeroed page")
            << "catitems" << int(Damage::ZeroDataPage) << 1 << QString() << "прочитана не полностью";
    }
    // Writes the damaged copy into the home, runs "import <kind>" on it, then checks the exit code
    // and messages and that the catalogue passes SQLite's integrity check. An empty out places no
    // demand on stdout, since every string contains the empty string.
    void importFromDamagedAccess() {
        if (m_crossFile.isEmpty())
            QSKIP("shared/tools/mdbgen not found (set VELOTRIX_MDBGEN)");
        QFETCH(QString, kind);
        QFETCH(int, damage);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        TestHome home;
        home.createCatalogue();
        // Joins the exchange and ITEMS counts into one "e/i" string, so one comparison tells
        // whether either table changed.
        const QString rowsSql = QStringLiteral("select (select count(*) from exchange) || '/' || "
                                               "(select count(*) from ITEMS)");
        QString before;
        {
            db::Connection conn;
            conn.open(home.dbPath());
            before = conn.scalar(rowsSql).toString();
        }
        const QString source = home.filePath(QStringLiteral("cross.mdb"));
        // catitems uses the category file; every other kind uses the pair file.
        const QByteArray& intact = kind == QLatin1String("catitems") ? m_categoryFile : m_crossFile;
        QVERIFY(accessfiles::writeAll(source, accessfiles::damaged(intact, accessfiles::Damage(damage))));
        const CliResult r = runCli(home.path(), {"import", kind, source});
        QCOMPARE(r.code, code);
        QVERIFY2(r.out.contains(out), qPrintable(r.out));
        QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.contains(err), qPrintable(r.err));
        // Both generated tables are named cross, so the failure text names it for catitems too,
        // and " из 60" matches the 600 or 605 row counts.
        if (code != 0) {
            QVERIFY2(r.err.contains(QStringLiteral("Таблица cross файла ")), qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral(" из 60")), qPrintable(r.err));
        }
        db::Connection conn;
        conn.open(home.dbPath());
        QCOMPARE(conn.scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
        // The cross import streams, so rows read before the damage stay written; the catitems
        // import must leave both counts as they were.
        if (kind == QLatin1String("cross"))
            QVERIFY(conn.scalar(rowsSql).toString() != before); // the rows read were written
        else
            QCOMPARE(conn.scalar(rowsSql).toString(), before);
    }
    // tables prints one table name per line on stdout. A text file must be rejected as not an
    // Access database, and a missing path as not openable.
    void tables_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString data = sharedTestDataDir(QStringLiteral("mdb"));
        if (!data.isEmpty()) {
            QTest::newRow("jet3") << data + "types-jet3.mdb" << 0 << "Table1\nTable2\nTable3\nTable4\n"
                                  << QString();
            QTest::newRow("jet4") << data + "unicode-jet4.mdb" << 0 << "Table\n" << QString();
        } // the real Access files are outside the project: without them only the faults are run
        QTest::newRow("text file") << QStringLiteral(VELOTRIX_SOURCE_DIR "/README.md") << 1 << QString()
                                   << "не является базой данных Access или повреждён";
        QTest::newRow("missing") << QStringLiteral("/nonexistent/x.mdb") << 1 << QString()
                                 << "Не удалось открыть файл";
    }
    void tables() {
        QFETCH(QString, file);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // An empty home is passed because listing tables needs no catalogue.
        const CliResult r = runCli({}, {QStringLiteral("tables"), file});
        QCOMPARE(r.code, code);
        QCOMPARE(r.out, out);
        QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.contains(err), qPrintable(r.err));
    }

    // The two rows are the same pair seen from both sides. That gives 2 parts added, 1 pair added
    // and 1 skipped, with total 2 and no producers added.
    void importCross() {
        TestHome home;
        home.createCatalogue();
        const QString source = home.filePath(QStringLiteral("source.db"));
        writeSqliteSource(source, QStringLiteral("pairs"), {"number1", "producer1", "number2", "producer2"},
                          {{"A-1", "Альфа", "B-2", "Бета"}, {"B-2", "Бета", "A-1", "Альфа"}});
        const CliResult r = runCli(home.path(), {"import", "cross", source, "--table", "pairs"});
        QCOMPARE(r.code, 0);
        // The printed log path uses native separators, so the expectation converts it the same
        // way.
        const QString log = QDir::toNativeSeparators(home.filePath(QStringLiteral("LOG/ImportCross.log")));
        QCOMPARE(r.out, QStringLiteral(
                            "Производителей добавлено: 0\nДеталей добавлено: 2\nКроссировок добавлено: 1\n"
                            "Пропущено: 1\nНеверный формат: 0\nИтого: 2\nЖурнал: ") +
                            log + QLatin1Char('\n'));
        QVERIFY(QFile::exists(log));
        // One table: --table may be left out; the second run adds nothing.
        const CliResult again = runCli(home.path(), {"import", "cross", source});
        QCOMPARE(again.code, 0);
        QVERIFY(again.out.contains(QStringLiteral("Кроссировок добавлено: 0\nПропущено: 2\n")));
    }

    // "Альфа" is new once (producers 1) and gives two descriptions. "A-3" has an empty producer
    // and is counted under bad format. Total 3. The rerun adds neither producers nor descriptions.
    void importDescriptions() {
        TestHome home;
        home.createCatalogue();
        const QString source = home.filePath(QStringLiteral("source.db"));
        writeSqliteSource(source, QStringLiteral("details"), {"number", "producer", "description"},
                          {{"A-1", "Альфа", "Фильтр"}, {"A-2", "Альфа", "Насос"}, {"A-3", "", "Ремень"}});
        const CliResult r = runCli(home.path(), {"import", "descr", source});
        QCOMPARE(r.code, 0);
        const QString log = QDir::toNativeSeparators(home.filePath(QStringLiteral("LOG/ImportDescr.log")));
        QCOMPARE(r.out,
                 QStringLiteral("Производителей добавлено: 1\nОписаний добавлено: 2\nНеверный формат: 1\n"
                                "Итого: 3\nЖурнал: ") +
                     log + QLatin1Char('\n'));
        QVERIFY(QFile::exists(log));
        const CliResult again = runCli(home.path(), {"import", "descr", source});
        QVERIFY(again.out.startsWith(QStringLiteral("Производителей добавлено: 0\nОписаний добавлено: 0\n")));
    }

    // catitems matches ITEMS by number and catdescr matches DESCRS by text. filed is how many
    // catalogue rows end up in category 10: 1 item, or both "Фильтр" and "фильтр", since text
    // matches ignore case.
    void importCategories_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("check");
        QTest::addColumn<int>("filed");
        QTest::newRow("catitems") << "catitems" << QStringList{"NUM", "CID"}
                                  << "select count(*) from ITEMS where CID = 10" << 1;
        QTest::newRow("catdescr") << "catdescr" << QStringList{"DESCR", "CID"}
                                  << "select count(*) from DESCRS where CID = 10" << 2;
    }
    // Builds category 10 plus one item and two descriptions that differ only in case, then writes
    // two tables into one source. "cats" must report 1 added ("Фильтр") and 1 skipped ("Насос");
    // "wrong" has KEY instead of the expected first column and must fail with exit 1, naming the
    // table.
    void importCategories() {
        QFETCH(QString, kind);
        QFETCH(QStringList, columns);
        QFETCH(QString, check);
        QFETCH(int, filed);
        TestHome home;
        home.createCatalogue();
        {
            db::Connection c;
            c.open(home.dbPath());
            CatalogueBuilder(c)
                .category(10, 0, 1, QStringLiteral("Фильтры"))
                .item(1, QStringLiteral("Фильтр"), QStringLiteral("Альфа"))
                .description(1, 1, QStringLiteral("Фильтр"))
                .description(2, 1, QStringLiteral("фильтр"));
        }
        const QString source = home.filePath(QStringLiteral("source.db"));
        writeSqliteSource(source, QStringLiteral("cats"), columns, {{"Фильтр", 10}, {"Насос", 10}});
        writeSqliteSource(source, QStringLiteral("wrong"), {"KEY", "CID"}, {{"Фильтр", 10}});
        const CliResult r = runCli(home.path(), {"import", kind, source, "--table", "cats"});
        QCOMPARE(r.code, 0);
        // Added counts source rows, not catalogue rows: catdescr files two descriptions yet prints
        // 1.
        QCOMPARE(r.out, QStringLiteral("Добавлено: 1\nПропущено: 1\nИтого: 2\n"));
        db::Connection c;
        c.open(home.dbPath());
        QCOMPARE(c.scalar(check).toInt(), filed);
        const CliResult wrong = runCli(home.path(), {"import", kind, source, "--table", "wrong"});
        QCOMPARE(wrong.code, 1);
        QVERIFY2(wrong.err.contains(QStringLiteral("Неверная структура таблицы wrong")),
                 qPrintable(wrong.err));
    }

    // Exit 2 marks misuse of the command line (unknown kind, missing file, misplaced option,
    // ambiguous table). Exit 1 marks a source that cannot be read or does not fit.
    void importFaults_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::newRow("unknown kind")
            << QStringList{"import", "prices", "SOURCE"} << 2 << "Неизвестный вид импорта";
        QTest::newRow("no file") << QStringList{"import", "cross"} << 2 << "нужны вид импорта и файл";
        QTest::newRow("unknown table")
            << QStringList{"import", "cross", "SOURCE", "--table", "nope"} << 1 << "нет таблицы nope";
        QTest::newRow("bad layout") << QStringList{"import", "cross", "SOURCE", "--table", "wide"} << 1
                                    << "Неправельный формат таблицы!";
        QTest::newRow("descr, bad layout")
            << QStringList{"import", "descr", "SOURCE", "--table", "pairs"} << 1
            << "Неправельный формат таблицы!\nНужны ровно 3 столбца: number, "
               "producer, description.\nВ таблице: number1, producer1, number2, "
               "producer2.";
        QTest::newRow("price from a cross-reference file")
            << QStringList{"import", "price", "SOURCE"} << 1 << "не подходит для импорта прайса";
        QTest::newRow("catdescr, unreadable file")
            << QStringList{"import", "catdescr", VELOTRIX_SOURCE_DIR "/README.md"} << 1
            << "не является базой данных Access или повреждён";
        // The source holds two tables, pairs and wide, so leaving out --table is ambiguous, and
        // the message points to that option.
        QTest::newRow("two tables, none named") << QStringList{"import", "cross", "SOURCE"} << 2 << "--table";
        QTest::newRow("no-remains with cross") << QStringList{"import", "cross", "SOURCE", "--no-remains"}
                                               << 2 << "--no-remains применяется только";
        QTest::newRow("no-remains elsewhere")
            << QStringList{"tables", "SOURCE", "--no-remains"} << 2 << "--no-remains применяется только";
        QTest::newRow("charset option elsewhere") << QStringList{"search", "x", "--charset", "CP1252"} << 2
                                                  << "--charset применяется только к командам tables и import";
        QTest::newRow("table option elsewhere") << QStringList{"tables", "SOURCE", "--table", "x"} << 2
                                                << "--table применяется только к команде import";
    }
    void importFaults() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, err);
        TestHome home;
        home.createCatalogue();
        // Both tables are empty: the faults must be caught before any row matters.
        const QString source = home.filePath(QStringLiteral("source.db"));
        writeSqliteSource(source, QStringLiteral("pairs"), {"number1", "producer1", "number2", "producer2"},
                          {});
        writeSqliteSource(source, QStringLiteral("wide"),
                          {"number1", "producer1", "number2", "producer2", "x"}, {});
        // Rows that name a file directly, like README.md, carry no SOURCE and keep their own path.
        args.replaceInStrings(QStringLiteral("SOURCE"), source);
        const CliResult r = runCli(home.path(), args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    }

    void importPrice_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QStringList>("leaveOut");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out"); // without the log line
        QTest::addColumn<QString>("err");
        // Of the two price items only A-1 is in the catalogue, so 1 is added and 1 skipped; the
        // group and the special each add 1.
        const QString added = QStringLiteral(
            "Группы скидок: добавлено 1, пропущено 0, итого 1\nТовары: добавлено 1, пропущено 1, итого 2\n"
            "Спец.цены: добавлено 1, пропущено 0, итого 1\n");
        QTest::newRow("with remains")
            << QStringList{} << false << QStringList{} << false << 0 << added + "Остатков занесено: 2\n"
            << QString();
        QTest::newRow("--no-remains") << QStringList{"--no-remains"} << false << QStringList{} << false << 0
                                      << added + "Остатков занесено: 0\n"
                                      << QString();
        // Without groups, items or specials the run exits 1, although both remains are still
        // entered.
        QTest::newRow("nothing added")
            << QStringList{} << true << QStringList{} << false << 1
            << "Группы скидок: добавлено 0, пропущено 0, итого 0\nТовары: добавлено 0, пропущено 0, итого 0\n"
               "Спец.цены: добавлено 0, пропущено 0, итого 0\nОстатков занесено: 2\n"
            << "Новые данные не были занесенны в базу!";
        // With REMS in leaveOut, the expected errors name REMS_DEPART and the remains step, and
        // remains entered drop to 0 while the other steps still add their rows.
        QTest::newRow("a step failed")
            << QStringList{} << false << QStringList{"REMS"} << false << 1 << added + "Остатков занесено: 0\n"
            << "Ошибка чтения таблицы REMS_DEPART\nОшибка импорта Остатков\n"
               "Импорт прайса завершен с ошибками";
        QTest::newRow("update running") << QStringList{} << false << QStringList{} << true << 1 << QString()
                                        << "Обновление или импорт прайса уже выполняется";
    }
    // Fills a catalogue with A-1 and B-2, writes a price source from the row's settings,
    // optionally holds the update lock, and checks the exit code, stderr and the full stdout
    // including the final log line.
    void importPrice() {
        QFETCH(QStringList, options);
        QFETCH(bool, empty);
        QFETCH(QStringList, leaveOut);
        QFETCH(bool, locked);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        TestHome home;
        home.createCatalogue();
        {
            db::Connection c;
            c.open(home.dbPath());
            CatalogueBuilder(c)
                .item(1, QStringLiteral("A-1"), QStringLiteral("Альфа"))
                .item(2, QStringLiteral("B-2"), QStringLiteral("Бета"));
        }
        PriceSourceRows rows;
        if (!empty) {
            rows.groups = {{"Первая", 0.1}};
            rows.items = {{"Первая", "A-1", 10, "1"}, {"Первая", "Q-9", 10, "1"}};
            rows.specials = {{"A-1", 5}};
        }
        rows.remains = {{"A-1", "Склад", "1"}, {"B-2", "Склад", "2"}};
        rows.leaveOut = leaveOut;
        const QString source = home.filePath(QStringLiteral("price.db"));
        writePriceSource(source, rows);
        // The lock is held in the optional for the rest of the test, so the CLI runs while it is
        // taken and it is released only when the test returns.
        std::optional<PassLock> update;
        if (locked)
            update.emplace(updateLockPath(home.dbPath()));
        const CliResult r = runCli(home.path(), QStringList{"import", "price", source} + options);
        QCOMPARE(r.code, code);
        QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.contains(err), qPrintable(r.err));
        // A refused run prints nothing on stdout, not even the log line, so the later checks do
        // not apply.
        if (locked) {
            QCOMPARE(r.out, QString());
            return;
        }
        const QString log = QDir::toNativeSeparators(home.filePath(QStringLiteral("LOG/ImportPrice.log")));
        QCOMPARE(r.out, out + QStringLiteral("Журнал: ") + log + QLatin1Char('\n'));
        QVERIFY(QFile::exists(log));
    }
};

QTEST_GUILESS_MAIN(TestImportCli)
#include "tst_importcli.moc"
