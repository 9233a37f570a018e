/*
 * Checks the cross-reference and price statistics windows, and the `stats` command line, against
 * three catalogue states: empty, the `seedFull` fixture, and 1234 generated items. For each state
 * the windows' labels and the command's output must carry the same six counts. `commands` opens
 * each window through its main-window menu action. `init` gives every test function a fresh home
 * and catalogue, and `cleanup` drops them, so seeded rows never leak between data rows.
 */
#include "support/CatalogueBuilder.h"
#include "support/CliRunner.h"
#include "support/DialogDriver.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "params/ui/CrossReferenceStatsWindow.h"
#include "params/ui/PriceStatsWindow.h"
#include "shell/MainWindow.h"
#include "shell/ShellWindows.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

class TstStats : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

    // The cross-reference and price fixtures: two items of one producer, one without a producer, one of a
    // second; special prices NULL, 0, negative and two positive.
    void seedFull() {
        // Uses its own connection, which closes when it goes out of scope, so the `Catalogue` that
        // the test opens afterwards sees every row.
        db::Connection conn;
        conn.open(m_home->dbPath());
        CatalogueBuilder(conn)
            .item(1, "A-1", "Алтера")
            .item(2, "A-2", "Алтера")
            .item(3, "N-1", "Нордмаш")
            .pair(1, 2)
            .pair(2, 3)
            .group(1, "Масла", 0.1)
            .price(1, 10, 9)
            .price(2, 10, 9, 1, {}, {}, 5)
            .price(3, 10, 9, 1, {}, {}, 0.01)
            .price(4, 10, 9)
            .price(5, 10, 9);
        // Item 4 is written with plain SQL so that its PROD_NAME is NULL; the expected producer
        // count of 3 counts that NULL as a value beside the two named producers.
        conn.execute("insert into ITEMS (ID, NUM, PROD_NAME) values (4, 'X-1', NULL)");
        conn.execute("update OUR_ITEMS set SPEC_PRICE = -3 where ID = 4");
        conn.execute("update OUR_ITEMS set SPEC_PRICE = 0 where ID = 5");
    }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
    }
    void cleanup() { m_home.reset(); }

    // The `filled` column selects the seeding: 0 seeds nothing, 1 runs `seedFull`, and 2 generates
    // 1234 items.
    void counts_data() {
        QTest::addColumn<int>("filled");
        QTest::addColumn<QStringList>("cross"); // pN, iN, cN
        QTest::addColumn<QStringList>("price"); // gr, tov, sp_pr
        QTest::newRow("empty tables") << 0 << QStringList{"0", "0", "0"} << QStringList{"0", "0", "0"};
        // Алтера once, Нордмаш, and NULL as one more value; only the two prices above 0.
        QTest::newRow("filled") << 1 << QStringList{"3", "4", "2"} << QStringList{"1", "5", "2"};
        // Thousands apart in the windows; the command line prints plain numbers.
        QTest::newRow("thousands") << 2 << QStringList{"3", "1 234", "0"} << QStringList{"0", "1 234", "0"};
    }
    void counts() {
        QFETCH(int, filled);
        QFETCH(QStringList, cross);
        QFETCH(QStringList, price);
        if (filled == 1)
            seedFull();
        if (filled == 2) {
            db::Connection conn;
            conn.open(m_home->dbPath());
            // The recursive CTE yields x = 1…1234; 'P' || (x % 3) gives producers P0, P1 and P2,
            // which is the expected producer count of 3.
            conn.execute("insert into ITEMS (ID, NUM, PROD_NAME) with recursive n(x) as (select 1 union all "
                         "select x + 1 from n where x < 1234) select x, 'T-' || x, 'P' || (x % 3) from n");
            // Gives one price row per item, none with a special price, so Товары is 1 234 and
            // Спец.цены is 0.
            conn.execute("insert into OUR_ITEMS (ID, PRICE, REAL_PRICE) select ID, 1, 1 from ITEMS");
        }
        Catalogue catalogue(m_home->path());

        CrossReferenceStatsWindow crossWindow(catalogue.connection);
        QCOMPARE(crossWindow.objectName(), QStringLiteral("TfrmStats"));
        QCOMPARE(crossWindow.windowTitle(), QStringLiteral("Статистика кроссировок"));
        const QStringList crossLabels = {"pN", "iN", "cN"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(crossWindow.countText(crossLabels[i]), cross[i]);
            // The count labels must be right-aligned, whatever their text.
            QVERIFY(crossWindow.findChild<QLabel*>(crossLabels[i])->alignment() & Qt::AlignRight);
        }

        PriceStatsWindow priceWindow(catalogue.connection);
        QCOMPARE(priceWindow.objectName(), QStringLiteral("TF_StatPrice"));
        QCOMPARE(priceWindow.windowTitle(), QStringLiteral("Статистика прайса"));
        const QStringList priceLabels = {"gr", "tov", "sp_pr"};
        for (int i = 0; i < 3; ++i)
            QCOMPARE(priceWindow.countText(priceLabels[i]), price[i]);

        // The command line prints the same counts under the same captions.
        const CliResult cli = runCli(m_home->path(), {"stats"});
        QCOMPARE(cli.code, 0);
        const QStringList captions = {
            "Производители:", "Детали:", "Кроссировки:", "Группы скидок:", "Товары:", "Спец.цены:"};
        // Joins the three cross counts and the three price counts in caption order, so counts[i]
        // belongs to captions[i].
        const QStringList counts = cross + price;
        QStringList expected;
        for (int i = 0; i < captions.size(); ++i)
            expected << captions[i] + "\t" + QString(counts[i]).remove(QLatin1Char(' '));
        // The comparison is of whole lists, so an extra or missing output line fails as well.
        QCOMPARE(cli.out.trimmed().split('\n'), expected);
    }

    // Both commands are shown and enabled and run their windows modally, OK closing them.
    void commands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("window");
        QTest::newRow("cross-references") << "Act_StatCross"
                                          << "TfrmStats";
        QTest::newRow("price") << "Act_StatPrice"
                               << "TF_StatPrice";
    }
    void commands() {
        QFETCH(QString, command);
        QFETCH(QString, window);
        seedFull();
        Catalogue catalogue(m_home->path());
        MainWindow main(catalogue, standardShellWindows());
        QAction* action = main.findChild<QAction*>(command);
        QVERIFY(action->isEnabled());
        QVERIFY(action->isVisible());
        QVERIFY(main.findChild<QMenu*>("mnuStat")->actions().contains(action));
        QString seen;
        // The handler must be registered before `trigger`, since a modal window does not return
        // until it is closed. Escape closes it, and its objectName is recorded as proof that it
        // opened.
        onNextDialog<QDialog>([&seen](QDialog& d) {
            seen = d.objectName();
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        action->trigger();
        QCOMPARE(seen, window);
    }
};

QTEST_MAIN(TstStats)
#include "tst_stats.moc"
