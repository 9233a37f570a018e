/*
 * Checks what the price window saves on close and restores on the next open: visible grid columns,
 * splitter percentages and collapsed hot spots, the clipboard check box, and its placement in the
 * main window's MDI area. Settings are written through IniStore into the home's settings file or
 * the user store, either before a window opens to stage a state or after one closes to read what
 * it saved. The last two tests run the whole MainWindow with the standard shell windows and wait
 * up to ten seconds for its start-up.
 */
#include "PriceFixture.h"
#include "support/ScriptedPrompts.h"

#include "platform/settings/IniStore.h"
#include "price/ui/HotSpotSplitter.h"
#include "shell/MainWindow.h"
#include "shell/ShellWindows.h"

#include <QAction>
#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStandardPaths>

namespace {

QStringList visibleFieldEntries(PriceWindow& w) {
    // The fields submenu is rebuilt when the price popup is about to show, so the signal is
    // emitted first to get current entries and check marks.
    Q_EMIT w.pricePopup()->aboutToShow();
    QStringList out;
    for (QAction* a : w.visibleFieldsMenu()->actions())
        out << a->objectName();
    return out;
}

} // namespace

// What the price window keeps between windows (grid layouts, splitters, the clipboard check box, the
// placement), and the window inside the main window.
class TstPriceSettings : public QObject, public PriceFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { createCatalogue(); }
    void cleanup() { dropCatalogue(); }

    void visibleFieldsSurviveReopen() {
        {
            auto w = openWindow();
            const QStringList entries = visibleFieldEntries(*w);
            QCOMPARE(entries, QStringList({"NdxDBGrid1NUM", "NdxDBGrid1NAME", "NdxDBGrid1DESCR",
                                           "NdxDBGrid1PRICE", "NdxDBGrid1REAL_PRICE", "NdxDBGrid1GR_DESCR",
                                           "NdxDBGrid1OST_DEP", "NdxDBGrid1OST", "NdxDBGrid1BONUS"}));
            QAction* bonus = w->visibleFieldsMenu()->findChild<QAction*>(QStringLiteral("NdxDBGrid1BONUS"));
            QVERIFY(bonus && bonus->isChecked());
            // Triggering the checked entry hides the column at once. The check mark only follows
            // on the next rebuild of the menu.
            bonus->trigger();
            QVERIFY(!w->priceGrid()->isColumnVisible(w->priceGrid()->columnIndex(QStringLiteral("BONUS"))));
            Q_EMIT w->pricePopup()->aboutToShow();
            QVERIFY(
                !w->visibleFieldsMenu()->findChild<QAction*>(QStringLiteral("NdxDBGrid1BONUS"))->isChecked());
            // The window writes its layout when closed. The block destroys it before the next
            // window reads the layout back.
            w->close();
        }
        auto again = openWindow();
        DataGrid* grid = again->priceGrid();
        QVERIFY(!grid->isColumnVisible(grid->columnIndex(QStringLiteral("BONUS"))));
        QVERIFY(grid->isColumnVisible(grid->columnIndex(QStringLiteral("NAME"))));
        // SPEC_PRICE has no menu entry and stays hidden.
        QVERIFY(!grid->isColumnVisible(grid->columnIndex(QStringLiteral("SPEC_PRICE"))));
        QCOMPARE(grid->column(grid->columnIndex(QStringLiteral("OST_DEP"))).caption,
                 QStringLiteral("Остаток Москва"));
    }

    void splitters_data() {
        QTest::addColumn<int>("percent1");
        QTest::addColumn<bool>("open1");
        QTest::newRow("no settings file") << 0 << true;
        QTest::newRow("94 collapses the basket") << 94 << false;
        QTest::newRow("93 keeps it") << 93 << true;
    }
    void splitters() {
        QFETCH(int, percent1);
        QFETCH(bool, open1);
        // A percent of 0 stands for a run with no settings written, where splitter 1 opens at 70.
        if (percent1 != 0) {
            IniStore store(settingsFilePath(m_home->path()));
            store.writeInt(QStringLiteral("TF_Price_RzSplitter1"), QStringLiteral("Percent"), percent1);
            store.sync();
        }
        auto w = openWindow();
        // A stored percent of 94 or more opens the basket hot spot collapsed, reported as 100 with
        // a zero-sized second pane. 93 is kept as it is.
        QCOMPARE(w->splitter(1)->isHotSpotOpen(), open1);
        QCOMPARE(w->splitter(1)->percent(), open1 ? (percent1 ? percent1 : 70) : 100);
        QCOMPARE(w->splitter(1)->sizes().value(1) > 0, open1);
        QCOMPARE(w->splitter(2)->percent(), 75);
        QCOMPARE(w->splitter(3)->percent(), 50);
        QVERIFY(w->splitter(2)->isHotSpotOpen());
        QVERIFY(w->splitter(3)->isHotSpotOpen());
        const QList<int> sizes = w->splitter(2)->sizes();
        // Splitter 2's pane ratio is checked in integer percent within 1, allowing for rounding of
        // pixel sizes.
        QVERIFY(qAbs(sizes[0] * 100 / (sizes[0] + sizes[1]) - 75) <= 1);

        w->splitter(3)->setPercent(30);
        w->splitter(2)->setHotSpotOpen(false);
        w->close();
        IniStore store(settingsFilePath(m_home->path()));
        QCOMPARE(store.readInt(QStringLiteral("TF_Price_RzSplitter3"), QStringLiteral("Percent"), 0), 30);
        // A collapsed hot spot is saved as Percent 100, with the open position kept apart in
        // HotSpotPosition.
        QCOMPARE(store.readInt(QStringLiteral("TF_Price_RzSplitter2"), QStringLiteral("Percent"), 0), 100);
        QVERIFY(store.readInt(QStringLiteral("TF_Price_RzSplitter2"), QStringLiteral("HotSpotPosition"), 0) >
                0);

        // The next window comes back with the side panel collapsed; its hot spot restores the position.
        auto next = openWindow();
        QVERIFY(!next->splitter(2)->isHotSpotOpen());
        next->splitter(2)->setHotSpotOpen(true);
        // Reopening the hot spot goes back to the saved position, about 75.
        QVERIFY(qAbs(next->splitter(2)->percent() - 75) <= 1);
    }

    // Closing keeps the check box for the next window.
    void clipboardCheckBoxSurvivesReopen() {
        {
            auto w = openWindow();
            w->clipboardCapture()->setChecked(true);
            w->close();
        }
        auto again = openWindow();
        QVERIFY(again->clipboardCapture()->isChecked());
    }

    // "Прайс" in the main window opens the real window as an MDI child.
    // The window's stored placement comes first; the next window then stands 25 px further.
    void priceCommandOpensTheWindow() {
        {
            // The placement goes into the user store under a section tied to this catalogue home.
            IniStore user(userStoreFilePath());
            const QString section = priceWindowUserSection(m_home->path());
            user.writeInt(section, QStringLiteral("Left"), 40);
            user.writeInt(section, QStringLiteral("Top"), 10);
            user.writeInt(section, QStringLiteral("Width"), 600);
            user.writeInt(section, QStringLiteral("Height"), 400);
            user.sync();
        }
        // Start-up opens the first price window after the splash.
        MainWindow main(*m_catalogue, standardShellWindows());
        main.show();
        // The first price window is opened during start-up, so it exists once started() is true.
        QVERIFY(QTest::qWaitFor([&main] { return main.started(); }, 10000));
        QAction* price = main.command(QStringLiteral("Act_Price"));
        QVERIFY(price && price->isEnabled());
        const QList<QMdiSubWindow*> children = main.mdiArea()->subWindowList();
        QCOMPARE(children.size(), 1);
        auto* w = qobject_cast<PriceWindow*>(children.first()->widget());
        QVERIFY(w);
        QVERIFY(w->treeMode());
        QCOMPARE(children.first()->geometry(), QRect(40, 10, 600, 400));
        price->trigger();
        QCOMPARE(main.mdiArea()->subWindowList().size(), 2);
        // The second window takes the same size, shifted 25 px on each axis from the first: 40 +
        // 25 = 65 and 10 + 25 = 35.
        QCOMPARE(main.mdiArea()->subWindowList().last()->geometry(), QRect(65, 35, 600, 400));
        for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
            sub->close();
    }

    // Open price windows, one of them loading list mode, do not keep the compaction at exit from running.
    void compactionAtExitWithPriceWindowsOpen() {
        ScriptedPrompts prompts;
        ShellWindows windows = standardShellWindows();
        // The update command's dialog factory returns no dialog, so triggering the command only
        // marks the catalogue for compaction at exit.
        windows.update = [](ShellServices&, QWidget*) { return std::unique_ptr<QDialog>(); };
        auto main = std::make_unique<MainWindow>(*m_catalogue, windows);
        main->show();
        QVERIFY(QTest::qWaitFor([&main] { return main->started(); }, 10000));
        main->command(QStringLiteral("Act_Update"))->trigger();
        QVERIFY(main->compactOnExit());
        main->command(QStringLiteral("Act_Price"))->trigger();
        auto* w = qobject_cast<PriceWindow*>(main->mdiArea()->subWindowList().last()->widget());
        QVERIFY(w);
        // List mode starts loading in the window, and closing the main window must not be held up
        // by it.
        w->showListMode();

        // Closing succeeds without any prompt. The compaction leaves a backup and no DB/db2.db,
        // and the compacted database still holds all six items.
        QVERIFY(main->close());
        QCOMPARE(prompts.count(), 0);
        QVERIFY(QFileInfo::exists(m_home->filePath(QStringLiteral("DB/BackUp/DataBase.db"))));
        QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("DB/db2.db"))));
        db::Connection check;
        check.open(m_home->dbPath());
        QCOMPARE(check.scalar(QStringLiteral("select count(*) from OUR_ITEMS")).toInt(), 6);
    }
};

QTEST_MAIN(TstPriceSettings)
#include "tst_pricesettings.moc"
