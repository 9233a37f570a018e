// The description and category import windows over a real catalogue in a temporary home, their boxes
// answered by ScriptedPrompts.
#include "ImportSourceFixture.h"
#include "support/CatalogueBuilder.h"
#include "support/DialogDriver.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "import/ui/CategoryImportWindow.h"
#include "import/ui/DescrImportWindow.h"
#include "import/ui/ImportFileChoice.h"
#include "import/ui/TableSelectDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Registers CategoryImportKind with Qt's meta-type system. Without this, QTest::addColumn and
// QFETCH could not carry it in the categories and categoryFaults data tables.
Q_DECLARE_METATYPE(CategoryImportKind)

namespace {

// Returns the text of the child QLabel with that object name. If no such child exists it returns
// "<missing>", so a renamed label shows up as a readable QCOMPARE mismatch instead of a null
// dereference.
QString label(const QWidget& w, const char* name) {
    auto* l = w.findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<missing>");
}

// Keeps the order of names. The result can then be compared directly with a data-table column such
// as the seven counters listed in descriptions_data.
QStringList labels(const QWidget& w, std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names)
        out << label(w, n);
    return out;
}

// Keeps only the texts of the recorded prompts, in the order they were raised. Tests that care
// about caption or icon read records() themselves.
QStringList promptTexts(const ScriptedPrompts& prompts) {
    QStringList out;
    for (const auto& r : prompts.records())
        out << r.text;
    return out;
}

// Categories 1 and 10, item A-1, descriptions "Фильтр" twice.
void fillCatalogue(const TestHome& home) {
    home.createCatalogue();
    db::Connection c;
    c.open(home.dbPath());
    // Both descriptions carry the same text "Фильтр". So in categories_data one source row with
    // CID 10 files two catalogue descriptions, and escapeStopsTheRun starts its DESCRS count at 2.
    CatalogueBuilder(c)
        .category(1, 0, 1, QStringLiteral("Все"))
        .category(10, 1, 1, QStringLiteral("Фильтры"))
        .item(1, QStringLiteral("A-1"), QStringLiteral("Альфа"))
        .description(1, 1, QStringLiteral("Фильтр"))
        .description(2, 1, QStringLiteral("Фильтр"));
}

// Opens a fresh connection for every query, so it sees what the import committed regardless of the
// Catalogue object under test. Only the first value of the result is used, as an int.
int scalar(const TestHome& home, const QString& sql) {
    db::Connection c;
    c.open(home.dbPath());
    return c.scalar(sql).toInt();
}

} // namespace

// Drives the description and category import windows through their buttons and compares labels,
// prompts and catalogue rows once the finished signal arrives.
class TestImportWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void descriptions_data() {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<QVariantList>>("rows");
        QTest::addColumn<QStringList>("counters"); // pro, dsc, item, change, skip, corrupt, total
        QTest::addColumn<QString>("prompt");       // empty: none
        QTest::addColumn<bool>("timeShown");
        const QStringList columns{"number", "producer", "description"};
        // Of the three rows, only A-3 has an empty description; the expected counters put one row
        // under corrupt and three under total.
        QTest::newRow("three rows") << columns
                                    << QList<QVariantList>{{"A-1", "Альфа", "Фильтр"},
                                                           {"A-2", "Альфа", "Насос"},
                                                           {"A-3", "Бета", ""}}
                                    << QStringList{"1", "1", "0", "0", "0", "1", "3"} << "Импорт завершен"
                                    << true;
        // With no rows there is nothing to time, so both time labels stay hidden and no box is
        // raised.
        QTest::newRow("empty table") << columns << QList<QVariantList>{}
                                     << QStringList{"0", "0", "0", "0", "0", "0", "0"} << QString() << false;
        // A fifth column makes the table unacceptable. The box lists the required columns and the
        // ones actually found, and no counter moves.
        QTest::newRow("four columns")
            << (columns + QStringList{"note"}) << QList<QVariantList>{{"A-1", "Альфа", "Фильтр", "x"}}
            << QStringList{"0", "0", "0", "0", "0", "0", "0"}
            << "Неправельный формат таблицы!\nНужны ровно 3 столбца: number, producer, description.\n"
               "В таблице: number, producer, description, note."
            << false;
    }
    void descriptions() {
        QFETCH(QStringList, columns);
        QFETCH(QList<QVariantList>, rows);
        QFETCH(QStringList, counters);
        QFETCH(QString, prompt);
        QFETCH(bool, timeShown);
        TestHome home;
        fillCatalogue(home);
        const QString source = home.filePath(QStringLiteral("source.db"));
        writeSqliteSource(source, QStringLiteral("details"), columns, rows);
        ScriptedPrompts prompts;
        // Clearing after the Catalogue is built drops any box raised while it opened, so only the
        // window's own boxes are compared.
        Catalogue catalogue(home.path());
        prompts.clear();
        DescrImportWindow window(catalogue, source, QStringLiteral("details"));
        QCOMPARE(window.objectName(), QStringLiteral("TfrmImportDescr"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Импорт деталей и описаний"));
        window.show();
        // The spy is attached before the start click, so a finish signal emitted quickly is still
        // recorded.
        QSignalSpy done(&window, &ImportWindow::finished);
        auto* start = window.findChild<QPushButton*>(QStringLiteral("RzBitBtn1"));
        QCOMPARE(start->text(), QStringLiteral("Начать"));
        start->click();
        // The start button disables itself during the click, before the worker reports back. This
        // is checked before waiting so a second start cannot be issued.
        QVERIFY(!start->isEnabled());
        // Waits up to 30 seconds for the finished signal and fails if it never comes.
        QVERIFY(done.wait(30000));
        QCOMPARE(labels(window, {"pro", "dsc", "item", "change", "skip", "corrupt", "total"}), counters);
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lab_time"))->isVisible(), timeShown);
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Label4"))->isVisible(), timeShown);
        QCOMPARE(promptTexts(prompts), prompt.isEmpty() ? QStringList{} : QStringList{prompt});
        // The log file is expected in every data row, including the empty table and the refused
        // four-column table.
        const QString log = home.filePath(QStringLiteral("LOG/ImportDescr.log"));
        QVERIFY(QFile::exists(log));
        QCOMPARE(label(window, "sourceLabel"),
                 QStringLiteral("Файл: ") + source + QStringLiteral("\nТаблица: details"));
        QCOMPARE(label(window, "logLabel"), QStringLiteral("Журнал: ") + log);
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("logLabel"))->isVisible());
        // listsDirty must be set after each of the three runs.
        QVERIFY(catalogue.listsDirty);
        window.findChild<QPushButton*>(QStringLiteral("RzBtn"))->click();
        // Closing through RzBtn after a finished run ends the dialog as Accepted.
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }

    // Esc or "Закрыть" while the worker runs stops it; the window closes once the worker is done, and
    // every row counted is in the catalogue.
    void escapeStopsTheRun_data() {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("Esc") << false;
        QTest::newRow("Закрыть") << true;
    }
    void escapeStopsTheRun() {
        QFETCH(bool, closeButton);
        TestHome home;
        fillCatalogue(home);
        QList<QVariantList> rows;
        // 3000 rows keep the worker busy long enough for the stop to arrive mid-run. The producer
        // names repeat every 50 rows, so producers are far fewer than rows.
        for (int i = 0; i < 3000; ++i)
            rows << QVariantList{QStringLiteral("N-%1").arg(i), QStringLiteral("П%1").arg(i % 50),
                                 QStringLiteral("Описание %1").arg(i)};
        const QString source = home.filePath(QStringLiteral("source.db"));
        writeSqliteSource(source, QStringLiteral("details"), {"number", "producer", "description"}, rows);
        ScriptedPrompts prompts;
        Catalogue catalogue(home.path());
        DescrImportWindow window(catalogue, source, QStringLiteral("details"));
        window.show();
        QSignalSpy done(&window, &ImportWindow::finished);
        window.start();
        QVERIFY(window.isRunning());
        if (closeButton)
            window.findChild<QPushButton*>(QStringLiteral("RzBtn"))->click();
        else
            window.reject();
        // A stop request alone does not hide the window; it stays visible until the worker has
        // finished.
        QVERIFY(window.isVisible());
        QVERIFY(done.wait(30000));
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(QDialog::Rejected));
        const DescrImportReport& r = window.report();
        // Either outcome is allowed, because the worker may complete all rows before it notices
        // the stop.
        QVERIFY(r.outcome == ImportOutcome::Cancelled || r.outcome == ImportOutcome::Finished);
        // Every counted row must be committed. DESCRS therefore holds the two rows from
        // fillCatalogue plus the reported descriptions, and PRODUCERS matches the reported
        // producers.
        QCOMPARE(scalar(home, QStringLiteral("select count(*) from DESCRS")), 2 + r.counters.descriptions);
        QCOMPARE(scalar(home, QStringLiteral("select count(*) from PRODUCERS")), r.counters.producers);
    }

    void categories_data() {
        QTest::addColumn<CategoryImportKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<QVariantList>>("rows");
        QTest::addColumn<QStringList>("counters"); // tov_add, tov_mis, tov_sum
        QTest::addColumn<QString>("check");        // a statement giving the filed count
        QTest::addColumn<int>("filed");
        // A-1 exists in the catalogue and Z-9 does not. The counters are one added, one missed,
        // two in total, and one item ends up with CID 10.
        QTest::newRow("items") << CategoryImportKind::Items << "TF_ImportCatItems"
                               << "Импорт категорий товаров" << QStringList{"NUM", "CID"}
                               << QList<QVariantList>{{"A-1", 10}, {"Z-9", 10}} << QStringList{"1", "1", "2"}
                               << "select count(*) from ITEMS where CID = 10" << 1;
        // The extra note column is accepted. The first row files both "Фильтр" descriptions under
        // CID 10, hence a filed count of 2. The second row names CID 7, which fillCatalogue never
        // creates, and is counted as missed.
        QTest::newRow("descriptions")
            << CategoryImportKind::Descriptions << "TF_ImportCatDescr"
            << "Импорт категорий описаний" << QStringList{"DESCR", "CID", "note"}
            << QList<QVariantList>{{"Фильтр", 10, "x"}, {"Фильтр", 7, "y"}} << QStringList{"1", "1", "2"}
            << "select count(*) from DESCRS where CID = 10" << 2;
        // An empty table still runs to the end: the counters stay zero and nothing gets CID 10.
        QTest::newRow("empty table") << CategoryImportKind::Items << "TF_ImportCatItems"
                                     << "Импорт категорий товаров" << QStringList{"NUM", "CID"}
                                     << QList<QVariantList>{} << QStringList{"0", "0", "0"}
                                     << "select count(*) from ITEMS where CID = 10" << 0;
    }
    void categories() {
        QFETCH(CategoryImportKind, kind);
        QFETCH(QString, name);
        QFETCH(QString, title);
        QFETCH(QStringList, columns);
        QFETCH(QList<QVariantList>, rows);
        QFETCH(QStringList, counters);
        QFETCH(QString, check);
        QFETCH(int, filed);
        TestHome home;
        fillCatalogue(home);
        const QString source = home.filePath(QStringLiteral("source.db"));
        writeSqliteSource(source, QStringLiteral("cats"), columns, rows);
        ScriptedPrompts prompts;
        Catalogue catalogue(home.path());
        prompts.clear();
        CategoryImportWindow window(catalogue, kind, source, QStringLiteral("cats"));
        QCOMPARE(window.objectName(), name);
        QCOMPARE(window.windowTitle(), title);
        window.show();
        QSignalSpy done(&window, &ImportWindow::finished);
        window.findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->click();
        QVERIFY(done.wait(30000));
        const auto* progress = window.findChild<QProgressBar*>(QStringLiteral("PB"));
        // The maximum never drops below 1. An empty table gives maximum 1 and value 0, while two
        // rows give 2 and 2.
        QCOMPARE(progress->maximum(), std::max(int(rows.size()), 1));
        QCOMPARE(progress->value(), int(rows.size()));
        QCOMPARE(labels(window, {"tov_add", "tov_mis", "tov_sum"}), counters);
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("lab_time"))->isVisible());
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("Label2"))->isVisible());
        // The only box is the single information box at the end of the run.
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Импорт завершен"));
        QCOMPARE(prompts.last().caption, QStringLiteral("Внимание"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Information);
        QCOMPARE(scalar(home, check), filed);
        // Unlike the description import, the category import creates no LOG directory, and its log
        // label stays hidden.
        QVERIFY(!QFile::exists(home.filePath(QStringLiteral("LOG"))));
        QCOMPARE(label(window, "sourceLabel"),
                 QStringLiteral("Файл: ") + source + QStringLiteral("\nТаблица: cats"));
        QVERIFY(!window.findChild<QLabel*>(QStringLiteral("logLabel"))->isVisible());
        window.findChild<QPushButton*>(QStringLiteral("RzBtn"))->click();
        // RzBtn after a completed run closes the window as Accepted.
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }

    // A table without the key or CID (found as soon as its columns are read), and no table at all (the
    // chooser was cancelled): the boxes at creation and at "Начать", and nothing written.
    void categoryFaults_data() {
        QTest::addColumn<CategoryImportKind>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("atCreation");
        QTest::addColumn<QStringList>("atStart");
        const auto items = CategoryImportKind::Items;
        // Shared tail of the structure message for the items kind. The descriptions row spells out
        // its own version naming DESCR.
        const QString needItems = QStringLiteral("\nНужны столбцы NUM и CID; другие столбцы допускаются.");
        // The table can be read, so nothing is shown at creation. The structure box appears only
        // on "Начинаю" and lists the columns actually found.
        QTest::newRow("no CID column")
            << items << "cats" << QStringList{}
            << QStringList{"Неверная структура таблицы cats" + needItems + "\nВ таблице: NUM, CAT."};
        QTest::newRow("descriptions, no CID column")
            << CategoryImportKind::Descriptions << "descr" << QStringList{}
            << QStringList{"Неверная структура таблицы descr\nНужны столбцы DESCR и CID; другие столбцы "
                           "допускаются.\nВ таблице: DESCR, CAT."};
        // An empty table name fails to read already while the window is built. "Начать" reads it
        // again, so the read box repeats and is followed by the structure box.
        QTest::newRow("chooser cancelled")
            << items << "" << QStringList{"Ошибка чтения таблицы "}
            << QStringList{"Ошибка чтения таблицы ", "Неверная структура таблицы " + needItems};
        QTest::newRow("missing table")
            << items << "nope" << QStringList{"Ошибка чтения таблицы nope"}
            << QStringList{"Ошибка чтения таблицы nope", "Неверная структура таблицы nope" + needItems};
    }
    void categoryFaults() {
        QFETCH(CategoryImportKind, kind);
        QFETCH(QString, table);
        QFETCH(QStringList, atCreation);
        QFETCH(QStringList, atStart);
        TestHome home;
        fillCatalogue(home);
        const QString source = home.filePath(QStringLiteral("source.db"));
        // Both tables go into the same source file, each with CAT where CID is required.
        writeSqliteSource(source, QStringLiteral("cats"), {"NUM", "CAT"}, {{"A-1", 10}});
        writeSqliteSource(source, QStringLiteral("descr"), {"DESCR", "CAT"}, {{"Фильтр", 10}});
        ScriptedPrompts prompts;
        Catalogue catalogue(home.path());
        prompts.clear();
        CategoryImportWindow window(catalogue, kind, source, table);
        QCOMPARE(promptTexts(prompts), atCreation);
        // Cleared again so that the boxes from creation and from "Начать" are checked separately.
        prompts.clear();
        QSignalSpy done(&window, &ImportWindow::finished);
        auto* start = window.findChild<QPushButton*>(QStringLiteral("RzBitBtn1"));
        start->click();
        // A fault can emit finished during the click itself. In that case the spy already holds
        // one signal and no waiting is needed.
        QVERIFY(done.size() == 1 || done.wait(30000));
        QVERIFY(!window.isRunning());
        QCOMPARE(promptTexts(prompts), atStart);
        for (const auto& r : prompts.records())
            QCOMPARE(r.icon, Prompts::Icon::Error);
        // After a fault the start button stays disabled, so the run cannot be repeated from the
        // same window.
        QVERIFY(!start->isEnabled());
        QCOMPARE(label(window, "tov_sum"), QStringLiteral("0"));
        // Both counts must remain zero: no row of either source table reached the catalogue.
        QCOMPARE(scalar(home, QStringLiteral("select count(*) from ITEMS where CID is not null")), 0);
        QCOMPARE(scalar(home, QStringLiteral("select count(*) from DESCRS where CID <> 1")), 0);
    }

    // Cancelling the table chooser gives the file with an empty table name, which the category
    // commands still open their window with.
    void cancelledChooserKeepsTheFile() {
        TestHome home;
        const QString source = home.filePath(QStringLiteral("source.db"));
        writeSqliteSource(source, QStringLiteral("cats"), {"NUM", "CID"}, {});
        // The handler is registered before chooseTableOf, because it has to act on the chooser
        // dialog that call opens.
        onNextDialog<TableSelectDialog>(
            [](TableSelectDialog& d) { d.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); });
        const ImportChoice choice = chooseTableOf(source, nullptr);
        QCOMPARE(choice.file, source);
        // The chosen file survives the cancel; only the table name is empty.
        QCOMPARE(choice.table, QString());
    }
};

// QTEST_MAIN is used because these tests show widgets.
QTEST_MAIN(TestImportWindows)
#include "tst_importwindows.moc"
