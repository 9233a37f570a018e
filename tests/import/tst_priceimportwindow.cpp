// The price import window over a real catalogue in a temporary home, driven with scripted prompts.
#include "PriceSourceFixture.h"
#include "support/AccessFiles.h"
#include "support/CatalogueBuilder.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "import/ui/PriceImportWindow.h"
#include "update/PassLock.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

namespace {

// Returns the text of the label with this object name. If no such label exists it returns
// "<missing>", so a renamed label shows up as a failed comparison instead of a null dereference.
QString label(const QWidget& w, const char* name) {
    auto* l = w.findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<missing>");
}

// Gathers nine counter labels in a fixed order: add, mis and sum for the gr prefix, then for tov,
// then for sp. The expected lists in run_data follow this same order.
QStringList counters(const QWidget& w) {
    QStringList all;
    for (const char* name :
         {"gr_add", "gr_mis", "gr_sum", "tov_add", "tov_mis", "tov_sum", "sp_add", "sp_mis", "sp_sum"})
        all << label(w, name);
    return all;
}

// Scripted prompts that run a hook when the question comes, as a user acting while it is shown.
class PromptsWithHook : public ScriptedPrompts {
public:
    using ScriptedPrompts::ScriptedPrompts;
    // The hook fires only for Yes/No questions, and before the scripted answer is taken. It
    // therefore acts while the question is still pending, as a user would. Every other box passes
    // straight to the base class.
    Answer show(const QString& text, const QString& caption, Icon icon, Buttons buttons) override {
        if (buttons == Buttons::YesNo && onQuestion)
            onQuestion();
        return ScriptedPrompts::show(text, caption, icon, buttons);
    }
    // Left empty, show behaves exactly like ScriptedPrompts.
    std::function<void()> onQuestion;
};

// Seeds items 1 (A-1) and 2 (B-2), group 7, and a price row and a remains row for item 2. The
// import then has existing rows to replace, and kPriceSide has a nonempty state before any run.
void fillCatalogue(const TestHome& home) {
    home.createCatalogue();
    db::Connection c;
    c.open(home.dbPath());
    CatalogueBuilder(c)
        .item(1, QStringLiteral("A-1"), QStringLiteral("Альфа"))
        .item(2, QStringLiteral("B-2"), QStringLiteral("Бета"))
        .group(7, QStringLiteral("Старая"), 0.5)
        .price(2, 10, 5, 7, QStringLiteral("4"))
        .remains(2, QStringLiteral("Склад"), QStringLiteral("4"), 1);
}

// Two groups, three item rows, one special price for A-1 and remains for both items. The third
// item row names group "Нет", which is not among the groups. These give the total of 6 (2 + 3 + 1)
// and the counters 2/0/2, 2/1/3 and 1/0/1 expected in run().
PriceSourceRows typicalSource() {
    PriceSourceRows rows;
    rows.groups = {{"Вторая", 0.15}, {"Первая", 0.1}};
    rows.items = {{"Вторая", "B-2", 100, QVariant()}, {"Первая", "A-1", 20, "5"}, {"Нет", "A-1", 1, "1"}};
    rows.specials = {{"A-1", 12.5}};
    rows.remains = {{"A-1", "Склад", "3"}, {"B-2", "Склад", "1"}};
    return rows;
}

// Reads through its own short-lived connection, so each check goes to the database file and not to
// the catalogue object's connection. It returns the first value of the result as text.
QString dump(const QString& dbPath, const QString& sql) {
    db::Connection c;
    c.open(dbPath);
    return c.scalar(sql).toString();
}

// One text snapshot of the price-side tables: group ids with descriptions, item ids with
// REAL_PRICE, the number of special prices and the remains values, joined by ';'. If the text is
// equal before and after, none of these tables changed.
const QString kPriceSide = QStringLiteral(
    "select (select group_concat(ID || DESCR, ',') from GR_DISCOUNTS) || ';' || "
    "(select group_concat(ID || ' ' || REAL_PRICE, ',') from OUR_ITEMS) || ';' || "
    "(select count(*) from SPEC_PRICES) || ';' || (select group_concat(VAL, ',') from REMS_DEPART)");

// Each test gets a fresh temporary home holding the seeded catalogue and a source.db written from
// the given rows. The Catalogue is constructed last, once both files exist.
struct Fixture {
    TestHome home;
    QString source;
    std::unique_ptr<Catalogue> catalogue;
    explicit Fixture(const PriceSourceRows& rows) {
        fillCatalogue(home);
        source = home.filePath(QStringLiteral("source.db"));
        writePriceSource(source, rows);
        catalogue = std::make_unique<Catalogue>(home.path());
    }
};

// Counting may already be done by the time the window is constructed, and then counted would never
// be emitted again. Checking isCounted first avoids waiting on a signal that already fired. Gives
// up after 30 seconds and returns false.
bool waitCounted(PriceImportWindow& window) {
    if (window.isCounted())
        return true;
    QSignalSpy counted(&window, &PriceImportWindow::counted);
    return counted.wait(30000);
}

} // namespace

class TestPriceImportWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Columns are: whether the group, item and special tables of the source are emptied; the
    // scripted answer to the remains question; the nine expected counters; the text and caption of
    // the last box; and the expected REMS_DEPART values after the run.
    void run_data() {
        QTest::addColumn<bool>("emptyPriceTables");
        QTest::addColumn<Prompts::Answer>("remains");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("endBox");
        QTest::addColumn<QString>("endCaption");
        QTest::addColumn<QString>("remainsAfter");
        QTest::newRow("all, remains too")
            << false << Prompts::Answer::Yes << QStringList{"2", "0", "2", "2", "1", "3", "1", "0", "1"}
            << "Импорт завершен"
            << "Внимание"
            << "3,1";
        QTest::newRow("no remains") << false << Prompts::Answer::No
                                    << QStringList{"2", "0", "2", "2", "1", "3", "1", "0", "1"}
                                    << "Импорт завершен"
                                    << "Внимание" << QString();
        // With the price tables emptied, nothing is counted or added, but answering Yes still
        // imports the source remains "3" and "1".
        QTest::newRow("only remains")
            << true << Prompts::Answer::Yes << QStringList{"0", "0", "0", "0", "0", "0", "0", "0", "0"}
            << "Новые данные не были занесенны в базу!" << QString() << "3,1";
    }
    // Counting at opening must pass without any prompt. Начать disables itself at once, and the
    // run then shows exactly two boxes: the remains question, answered from the script, and the
    // closing box.
    void run() {
        QFETCH(bool, emptyPriceTables);
        QFETCH(Prompts::Answer, remains);
        QFETCH(QStringList, shown);
        QFETCH(QString, endBox);
        QFETCH(QString, endCaption);
        QFETCH(QString, remainsAfter);
        PriceSourceRows rows = typicalSource();
        if (emptyPriceTables)
            rows.groups.clear(), rows.items.clear(), rows.specials.clear();
        Fixture f(rows);
        ScriptedPrompts prompts({remains});
        PriceImportWindow window(*f.catalogue, f.source);
        QCOMPARE(window.objectName(), QStringLiteral("TF_Import"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Импорт прайса"));
        window.show();
        QVERIFY(waitCounted(window));
        QCOMPARE(prompts.count(), 0);
        // 6 is the 2 groups, 3 item rows and 1 special price from typicalSource; remains do not
        // count toward the total.
        QCOMPARE(window.counts().total, emptyPriceTables ? 0 : 6);
        auto* start = window.findChild<QPushButton*>(QStringLiteral("RzBitBtn1"));
        QCOMPARE(start->text(), QStringLiteral("Начать"));
        QVERIFY(start->isEnabled());
        QSignalSpy done(&window, &PriceImportWindow::finished);
        start->click();
        // Checked right after the click and before finished, so the button must already be
        // disabled while the run is going.
        QVERIFY(!start->isEnabled());
        QVERIFY(done.wait(30000));
        QCOMPARE(counters(window), shown);
        QCOMPARE(prompts.count(), 2);
        QCOMPARE(prompts.records()[0].text, PriceImport::remainsQuestion());
        QCOMPARE(prompts.records()[0].caption, QStringLiteral("Вопрос"));
        QCOMPARE(prompts.records()[0].buttons, Prompts::Buttons::YesNo);
        QCOMPARE(prompts.last().text, endBox);
        QCOMPARE(prompts.last().caption, endCaption);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Information);
        const bool added = !emptyPriceTables;
        // The time labels are shown only when the price tables had rows to add.
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lab_time"))->isVisible(), added);
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("Label5"))->isVisible(), added);
        auto* bar = window.findChild<QProgressBar*>(QStringLiteral("RzPB"));
        // Every current row expects 100. The 90 branch would apply only to empty price tables with
        // the remains question answered No.
        QCOMPARE(bar->value(), added || remains == Prompts::Answer::Yes ? 100 : 90);
        // "3,1" are the source remains of A-1 and B-2; the seeded value 4 is no longer among them.
        QCOMPARE(dump(f.home.dbPath(), "select group_concat(VAL, ',') from REMS_DEPART"), remainsAfter);
        const QString log = f.home.filePath(QStringLiteral("LOG/ImportPrice.log"));
        QVERIFY(QFile::exists(log));
        auto* logLabel = window.findChild<QLabel*>(QStringLiteral("logLabel"));
        QVERIFY(logLabel->isVisible());
        QCOMPARE(logLabel->text(), QStringLiteral("Журнал: ") + log);
        QVERIFY(!start->isEnabled()); // one run per opening
        // RzBtn closes the window as Accepted, and the catalogue's listsDirty must be false
        // afterwards.
        window.findChild<QPushButton*>(QStringLiteral("RzBtn"))->click();
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(!f.catalogue->listsDirty);
    }

    // Tables that cannot be read or lack the columns the run uses are named in one box; the run goes on
    // without them.
    void unreadableTablesAtOpening_data() {
        QTest::addColumn<QStringList>("leaveOut");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("total");
        // Leaving SPEC_PRICES out drops its one row, so the total is 6 − 1 = 5. The box starts
        // each line with \r.
        QTest::newRow("one table") << QStringList{"SPEC_PRICES"} << "\rОшибка чтения таблицы SPEC_PRICES"
                                   << 5;
        // Dropping gr_discounts and SPEC_PRICES loses 2 groups and 1 special price, so the total
        // is 6 − 3 = 3. The box names both tables in upper case, one per line.
        QTest::newRow("two tables")
            << QStringList{"gr_discounts", "SPEC_PRICES"}
            << "\rОшибка чтения таблицы GR_DISCOUNTS\n\rОшибка чтения таблицы SPEC_PRICES" << 3;
    }
    // Unlike a wrong file, Начать stays enabled here, because the remaining tables can still be
    // imported.
    void unreadableTablesAtOpening() {
        QFETCH(QStringList, leaveOut);
        QFETCH(QString, box);
        QFETCH(int, total);
        PriceSourceRows rows = typicalSource();
        rows.leaveOut = leaveOut;
        Fixture f(rows);
        ScriptedPrompts prompts;
        PriceImportWindow window(*f.catalogue, f.source);
        QVERIFY(waitCounted(window));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, box);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        QCOMPARE(window.counts().total, total);
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->isEnabled());
    }

    // Renaming OST to REST keeps OUR_ITEMS but removes a column the run reads. The box names both
    // the table and the missing column, and Начать stays enabled.
    void tableWithoutItsColumns() {
        Fixture f(typicalSource());
        db::Connection c;
        c.open(f.source);
        c.execute(QStringLiteral("alter table our_items rename column OST to REST"));
        c.close();
        ScriptedPrompts prompts;
        PriceImportWindow window(*f.catalogue, f.source);
        QVERIFY(waitCounted(window));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("\rОшибка чтения таблицы OUR_ITEMS: нет полей OST"));
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->isEnabled());
    }

    // A file that holds none of the price tables (a cross-reference file, here as SQLite and as Access) is
    // refused at opening with one box naming the file, the tables it needs and those it has; "Начать"
    // stays disabled, so no step box can follow.
    void wrongFileAtOpening_data() {
        QTest::addColumn<bool>("access");
        QTest::newRow("SQLite") << false;
        QTest::newRow("Access") << true;
    }
    void wrongFileAtOpening() {
        QFETCH(bool, access);
        // The Access variant is skipped when no mdbgen program is available to build the file.
        if (access && accessfiles::mdbgenProgram().isEmpty())
            QSKIP("no mdbgen");
        Fixture f(typicalSource());
        const QString path =
            f.home.filePath(access ? QStringLiteral("cross.mdb") : QStringLiteral("cross.db"));
        // Both variants get a single table named cross with the same four columns. The Access
        // generator is expected to return an empty message.
        if (access)
            QCOMPARE(accessfiles::generate(path, QStringLiteral("cross"), 20,
                                           {"number1", "producer1", "number2", "producer2"}),
                     QString());
        else
            writeSqliteSource(path, QStringLiteral("cross"), {"number1", "producer1", "number2", "producer2"},
                              {{"A-1", "Альфа", "B-2", "Бета"}});
        // The snapshot is taken before the window opens, so a write made at opening or by a forced
        // start would show up.
        const QString before = dump(f.home.dbPath(), kPriceSide);
        ScriptedPrompts prompts;
        PriceImportWindow window(*f.catalogue, path);
        window.show();
        QVERIFY(waitCounted(window));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        QCOMPARE(prompts.last().text,
                 QStringLiteral("Файл %1 не подходит для импорта прайса: в нём нет ни одной из таблиц "
                                "gr_discounts (DESCR, DISC_VAL), our_items (GR_DESCR, ITEM_NUM, PRICE, OST), "
                                "SPEC_PRICES (ITEM_NUM, SPEC_PRICE) с этими столбцами.\n"
                                "Таблицы файла: cross.\nВыберите файл базы прайса.")
                     .arg(path));
        auto* start = window.findChild<QPushButton*>(QStringLiteral("RzBitBtn1"));
        QVERIFY(!start->isEnabled());
        // Neither a click on the disabled button nor a direct start() may begin a run. No second
        // box appears and the price tables still match the snapshot.
        start->click();
        window.start();
        QVERIFY(!window.isRunning());
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(dump(f.home.dbPath(), kPriceSide), before);
        // The source label still names the refused file.
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("sourceLabel"))->text(),
                 QStringLiteral("Файл: ") + path);
    }

    // Plain bytes under an .mdb name. Opening must give the damaged-file box and leave Начать
    // disabled, just as for a wrong file.
    void fileThatIsNoDatabase() {
        Fixture f(typicalSource());
        const QString path = f.home.filePath(QStringLiteral("broken.mdb"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a database");
        file.close();
        ScriptedPrompts prompts;
        PriceImportWindow window(*f.catalogue, path);
        QVERIFY(waitCounted(window));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, damagedAccessFileText(path));
        QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->isEnabled());
    }

    void stopAndEscUndoTheRun_data() {
        QTest::addColumn<bool>("esc");
        QTest::newRow("Остановить") << false;
        QTest::newRow("Esc") << true;
    }
    // The hook fires while the remains question is on screen, that is, in the middle of a run.
    // Either Остановить or Esc must then roll the whole run back.
    void stopAndEscUndoTheRun() {
        QFETCH(bool, esc);
        Fixture f(typicalSource());
        const QString before = dump(f.home.dbPath(), kPriceSide);
        PromptsWithHook prompts({Prompts::Answer::Yes});
        PriceImportWindow window(*f.catalogue, f.source);
        window.show();
        QVERIFY(waitCounted(window));
        auto* stop = window.findChild<QPushButton*>(QStringLiteral("stopButton"));
        // Stop is disabled while idle; the hook checks that it becomes enabled during the run.
        QVERIFY(!stop->isEnabled());
        prompts.onQuestion = [&] {
            QVERIFY(stop->isEnabled());
            if (esc)
                QTest::keyClick(&window, Qt::Key_Escape);
            else
                stop->click();
        };
        QSignalSpy done(&window, &PriceImportWindow::finished);
        window.findChild<QPushButton*>(QStringLiteral("RzBitBtn1"))->click();
        QVERIFY(done.wait(30000));
        // All price-side tables match the snapshot taken before the run started.
        QCOMPARE(dump(f.home.dbPath(), kPriceSide), before);
        QCOMPARE(prompts.last().text,
                 QStringLiteral("Импорт прерван. Все его изменения отменены, база осталась прежней."));
        QCOMPARE(window.report().outcome, ImportOutcome::Cancelled);
        // Esc also closes the dialog as Rejected, while Остановить leaves the window open.
        if (esc)
            QCOMPARE(window.result(), int(QDialog::Rejected));
        QCOMPARE(window.isVisible(), !esc);
    }

    // While the update lock for this database is held, start() refuses. It shows one error box,
    // still emits finished and changes no price table.
    void refusedWhileAnUpdateRuns() {
        Fixture f(typicalSource());
        const QString before = dump(f.home.dbPath(), kPriceSide);
        // The lock lives until the end of the test, so it is still held when start() is called.
        const PassLock update(updateLockPath(f.home.dbPath()));
        QVERIFY(update.isHeld());
        ScriptedPrompts prompts;
        PriceImportWindow window(*f.catalogue, f.source);
        QVERIFY(waitCounted(window));
        QSignalSpy done(&window, &PriceImportWindow::finished);
        window.start();
        QVERIFY(done.wait(30000));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, priceImportBusyText());
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        QCOMPARE(dump(f.home.dbPath(), kPriceSide), before);
    }
};

QTEST_MAIN(TestPriceImportWindow)
#include "tst_priceimportwindow.moc"
