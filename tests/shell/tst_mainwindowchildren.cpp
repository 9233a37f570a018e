// Child windows: placement, numbering, the window list, tabs, tiling, single instances.
#include "MainWindowFixture.h"

#include "support/ScriptedPrompts.h"

#include "shell/MdiTabBar.h"
#include "shell/ShellWindows.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStandardPaths>
#include <QtTest>

// Each slot runs between init and cleanup, so every slot starts after openCatalogue and ends after
// closeAll. The fixture helpers start, childrenOf, cmd and m_log drive and observe one MainWindow.
class TstMainWindowChildren : public QObject, protected MainWindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Test mode makes QStandardPaths hand out separate test locations, so nothing written
        // during the run lands in the user's real locations.
        QStandardPaths::setTestModeEnabled(true);
        // Without this, closing the last visible window in a slot would quit the application in
        // the middle of the run.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void init() { openCatalogue(); }

    void cleanup() { closeAll(); }

    void priceWindowPlacement() {
        ScriptedPrompts prompts;
        // start with the standIns() windows opens one price child on its own, which the next two
        // checks rely on.
        MainWindow& main = start(standIns());
        QList<QMdiSubWindow*> prices = childrenOf(QStringLiteral("TF_Price"));
        QCOMPARE(prices.size(), 1);
        QCOMPARE(prices.first()->pos(), QPoint(0, 0)); // the only child: its default position

        // One price window at the origin: the next one is not offset from it.
        cmd("Act_Price")->trigger();
        // first() is the window just opened: childrenOf lists the newest child first, as the
        // numbered titles in searchWindowsAreNumbered show.
        QMdiSubWindow* second = childrenOf(QStringLiteral("TF_Price")).first();
        QVERIFY(second != prices.first());
        // (25, 25) would be the origin plus the offset. With the farthest window at (0, 0), no
        // offset is applied.
        QVERIFY(second->pos() != QPoint(25, 25));
        QCOMPARE(main.tabBar()->count(), 2);

        // Farthest price window at (40, 10): the next one opens at (65, 35).
        second->close();
        // Polls, because the closed frame can stay in the list until pending events have run.
        QTRY_COMPARE(childrenOf(QStringLiteral("TF_Price")).size(), 1);
        prices.first()->move(40, 10);
        cmd("Act_Price")->trigger();
        QMdiSubWindow* third = childrenOf(QStringLiteral("TF_Price")).first();
        // (40, 10) plus the offset of 25 on each axis gives (65, 35).
        QCOMPARE(third->pos(), QPoint(65, 35));
        QCOMPARE(main.mdiArea()->activeSubWindow(), third);

        // Windows of other classes do not count, but the active one decides about maximising.
        cmd("Act_Search")->trigger();
        childrenOf(QStringLiteral("TfrmSearch")).first()->move(300, 200);
        cmd("Act_Price")->trigger();
        // The search window at (300, 200) is ignored, so the offset runs from the third price
        // window: (65, 35) + (25, 25) = (90, 60). The tabs are the first price, the third price,
        // search and the new price window, so four in all.
        QCOMPARE(childrenOf(QStringLiteral("TF_Price")).first()->pos(), QPoint(90, 60));
        QCOMPARE(main.tabBar()->count(), 4);
    }

    // With no stored placement the first price window fills the area and another window keeps its own
    // size, whatever the frame's size hint.
    void childrenWithoutPlacementShowTheirContent_data() {
        // The same checks run once with the price window from standIns() and once with the one
        // from standardShellWindows().
        QTest::addColumn<bool>("realPriceWindow");
        QTest::newRow("stand-in") << false;
        QTest::newRow("price window") << true;
    }
    void childrenWithoutPlacementShowTheirContent() {
        QFETCH(bool, realPriceWindow);
        ScriptedPrompts prompts;
        ShellWindows windows = standIns();
        if (realPriceWindow)
            windows.price = standardShellWindows().price;
        MainWindow& main = start(std::move(windows));
        QMdiSubWindow* price = childrenOf(QStringLiteral("TF_Price")).first();
        QTRY_VERIFY(price->isVisible());
        QVERIFY(!price->isMaximized());
        // The window is not maximised, yet its geometry matches the whole viewport, so it was
        // sized to fill the area instead.
        QCOMPARE(price->geometry(), main.mdiArea()->viewport()->rect());

        cmd("Act_Search")->trigger();
        QMdiSubWindow* search = childrenOf(QStringLiteral("TfrmSearch")).first();
        QVERIFY(search->isVisible());
        // 240×160 is the size of the widget that standIns() builds for search. The frame must
        // leave it as it is.
        QCOMPARE(search->widget()->size(), QSize(240, 160));
    }

    void priceWindowBesideMaximisedChildGetsNoOffset() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        QMdiSubWindow* first = childrenOf(QStringLiteral("TF_Price")).first();
        first->move(40, 10);
        first->showMaximized();
        // The first window is maximised before the second opens, so the offset rule has to look at
        // the maximised state, not only at positions.
        QVERIFY(main.childList().first()->isMaximized());

        cmd("Act_Price")->trigger();
        QMdiSubWindow* added = childrenOf(QStringLiteral("TF_Price")).first();
        QVERIFY(added != first);
        // Restoring first, because a maximised child reports the area's origin and not a placement
        // of its own.
        added->showNormal();
        QVERIFY(added->pos() != QPoint(65, 35));
    }

    void searchWindowsAreNumbered() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        for (int i = 0; i < 3; ++i)
            cmd("Act_Search")->trigger();
        QStringList titles;
        for (QMdiSubWindow* sub : childrenOf(QStringLiteral("TfrmSearch")))
            titles << sub->widget()->windowTitle();
        QCOMPARE(titles, (QStringList{"Поиск [3]", "Поиск [2]", "Поиск [1]"}));
        // nextWindowNumber reads 3 after three windows, the highest number handed out, while the
        // next window still gets 4.
        QCOMPARE(main.nextWindowNumber(), 3);

        // Windows 1 and 3 open: the next is 4, offset from the farthest of its class.
        QMdiSubWindow* two = childrenOf(QStringLiteral("TfrmSearch"))[1];
        two->close();
        QTRY_COMPARE(childrenOf(QStringLiteral("TfrmSearch")).size(), 2);
        // After window 2 has closed, index 0 is window 3 and index 1 is window 1.
        childrenOf(QStringLiteral("TfrmSearch"))[0]->move(100, 10);
        childrenOf(QStringLiteral("TfrmSearch"))[1]->move(20, 50);
        cmd("Act_Search")->trigger();
        QMdiSubWindow* four = childrenOf(QStringLiteral("TfrmSearch")).first();
        QCOMPARE(four->widget()->windowTitle(), QStringLiteral("Поиск [4]"));
        QCOMPARE(four->widget()->property(kWindowNumberProperty).toInt(), 4);
        // The offset is taken per axis from the farthest coordinates: the largest x is 100 and the
        // largest y is 50, each plus 25, which gives (125, 75).
        QCOMPARE(four->pos(), QPoint(125, 75));
        QCOMPARE(main.tabBar()->tabText(main.tabBar()->currentIndex()), QStringLiteral("Поиск [4]"));

        // Each class counts on its own.
        cmd("Act_SearchCat")->trigger();
        cmd("Act_SearchProd")->trigger();
        QCOMPARE(childrenOf(QStringLiteral("TfrmSearchCat")).first()->widget()->windowTitle(),
                 QStringLiteral("Поиск по категориям [1]"));
        QCOMPARE(childrenOf(QStringLiteral("TfrmSearchProd")).first()->widget()->windowTitle(),
                 QStringLiteral("Поиск по изготовителям [1]"));
    }

    void searchWithNumberGoesToItsFactory() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        // The window is built through the search factory, which logs the number it received.
        QWidget* w = main.openSearchWithNumber(QStringLiteral("KV-1"));
        QVERIFY(w);
        QVERIFY(m_log.contains(QStringLiteral("searchWithNumber KV-1")));
        QCOMPARE(childrenOf(QStringLiteral("TfrmSearch")).size(), 1);
        // Only the price window has a tab, so the window from openSearchWithNumber added none.
        QCOMPARE(main.tabBar()->count(), 1); // no tab for it

        // A MainWindow that was never passed through start gets nothing back from
        // openSearchWithNumber.
        MainWindow bare(*m_catalogue);
        QVERIFY(!bare.openSearchWithNumber(QStringLiteral("KV-1")));
    }

    void windowListIsRebuiltNotDoubled() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        cmd("Act_Search")->trigger();
        QMenu* menu = main.windowsMenu();
        for (int round = 0; round < 2; ++round) {
            // aboutToShow is emitted by hand, as the menu does before it opens. Two rounds prove
            // the list is rebuilt each time and not appended to.
            Q_EMIT menu->aboutToShow();
            const QList<QAction*> entries = menu->actions();
            // Five fixed entries come first, then one entry per child. The checked entry marks the
            // active window.
            QCOMPARE(entries.size(), 5 + 2);
            QCOMPARE(entries[5]->text(), QStringLiteral("Поиск [1]"));
            QVERIFY(entries[5]->isChecked());
            QCOMPARE(entries[6]->text(), QStringLiteral("Прайс ТС"));
            QVERIFY(!entries[6]->isChecked());
        }
        // After a window closed, its entry is gone at the next opening.
        childrenOf(QStringLiteral("TfrmSearch")).first()->close();
        QTRY_COMPARE(main.childList().size(), 1);
        Q_EMIT menu->aboutToShow();
        // Five fixed entries plus the one remaining price window.
        QCOMPARE(menu->actions().size(), 6);
    }

    void windowListFindsCaptionWithAmpersand() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        QMdiSubWindow* price = childrenOf(QStringLiteral("TF_Price")).first();
        price->widget()->setWindowTitle(QStringLiteral("Прайс & Ко"));
        cmd("Act_Search")->trigger();
        // The search window must be active, so that triggering the entry has something to change.
        QVERIFY(main.mdiArea()->activeSubWindow() != price);

        QMenu* menu = main.windowsMenu();
        Q_EMIT menu->aboutToShow();
        QAction* entry = nullptr;
        for (QAction* a : menu->actions()) {
            // A menu text shows '&&' for a literal ampersand. The entry's text therefore differs
            // from the caption, and the lookup must still find the window.
            if (a->text() == QStringLiteral("Прайс && Ко"))
                entry = a;
        }
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(main.mdiArea()->activeSubWindow(), price);
    }

    void tabBarFollowsWindows() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        cmd("Act_Search")->trigger();
        MdiTabBar* tabs = main.tabBar();
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Прайс ТС"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Поиск [1]"));
        // A newly opened window's tab becomes the current one.
        QCOMPARE(tabs->currentIndex(), 1);

        // Choosing a tab brings its window forward.
        QMdiSubWindow* price = tabs->windowAt(0);
        // A click in the middle of the tab's rectangle selects it the way a user would.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QCOMPARE(main.mdiArea()->activeSubWindow(), price);
        QCOMPARE(tabs->currentIndex(), 0);

        // Activating a window moves the current tab; a new caption renames the tab.
        main.mdiArea()->setActiveSubWindow(tabs->windowAt(1));
        QCOMPARE(tabs->currentIndex(), 1);
        price->widget()->setWindowTitle(QStringLiteral("Прайс 2"));
        // The tab text follows a caption change of the inner widget without further calls.
        QCOMPARE(tabs->tabText(0), QStringLiteral("Прайс 2"));

        // A minimised window comes back through its tab.
        price->showMinimized();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        // Choosing the tab of a minimised window also restores it.
        QVERIFY(!price->isMinimized());

        // A window closed by its frame or by itself takes its tab along.
        tabs->windowAt(1)->close();
        QTRY_COMPARE(tabs->count(), 1);
        price->widget()->close();
        QTRY_COMPARE(tabs->count(), 0);
        QTRY_VERIFY(main.childList().isEmpty());
    }

    void cascadeTileAndCloseAll() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        cmd("Act_Search")->trigger();
        cmd("Act_Search")->trigger();
        // The viewport is read once; every tiling is measured against it.
        const QRect area = main.mdiArea()->viewport()->rect();

        cmd("Act_Vert")->trigger();
        QList<QMdiSubWindow*> windows = main.mdiArea()->subWindowList(QMdiArea::CreationOrder);
        QCOMPARE(windows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(windows[i]->y(), 0);
            QCOMPARE(windows[i]->height(), area.height());
            // The width is divided with integer division. For a viewport 900 wide, the x positions
            // are 0, 300 and 600.
            QCOMPARE(windows[i]->x(), i * (area.width() / 3));
        }
        cmd("Act_Horiz")->trigger();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(windows[i]->x(), 0);
            QCOMPARE(windows[i]->width(), area.width());
            // Horizontal tiling stacks the windows the same way: for a height of 600, y is 0, 200
            // and 400.
            QCOMPARE(windows[i]->y(), i * (area.height() / 3));
        }
        cmd("Act_Cascad")->trigger();
        QVERIFY(windows[0]->pos() != windows[1]->pos());

        cmd("Act_CloseAll")->trigger();
        // childList empties at once, while the MDI area's own list needs polling until the frames
        // are gone.
        QVERIFY(main.childList().isEmpty());
        QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 0);
        QCOMPARE(main.tabBar()->count(), 0);
    }

    void singleInstanceWindows() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        cmd("Act_Order")->trigger();
        QWidget* basketWindow = main.basketWindow();
        QVERIFY(basketWindow);
        cmd("Act_Search")->trigger();
        QVERIFY(main.mdiArea()->activeSubWindow()->widget() != basketWindow);
        // showBasketWindow hands back the existing window and activates it. The log still holds a
        // single "basket" entry, so no second window was built.
        QCOMPARE(main.showBasketWindow(), basketWindow);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), basketWindow);
        QCOMPARE(childrenOf(QStringLiteral("TfrmBasketBrowse")).size(), 1);
        QCOMPARE(m_log.count(QStringLiteral("basket")), 1);
        // Price, basket and search each have a tab.
        QCOMPARE(main.tabBar()->count(), 3);

        cmd("Act_StatOrder")->trigger();
        cmd("Act_StatOrder")->trigger();
        // The second trigger reuses the open journal window instead of building another.
        QCOMPARE(childrenOf(QStringLiteral("TF_StatOrder")).size(), 1);
        QCOMPARE(main.tabBar()->count(), 4);
        cmd("Act_EditCross")->trigger();
        cmd("Act_EditCat")->trigger();
        QVERIFY(main.crossEditor());
        QVERIFY(main.categoryEditor());
        QCOMPARE(main.tabBar()->count(), 4); // editors get no tab

        // Each reference clears when its window closes, also when the window closes itself.
        basketWindow->close();
        // The reference clears only after the close has been processed, hence the polling.
        QTRY_VERIFY(!main.basketWindow());
        main.crossEditor()->close();
        QTRY_VERIFY(!main.crossEditor());
        cmd("Act_Order")->trigger();
        QVERIFY(main.basketWindow());
        // Once the reference is clear, the basket factory runs again.
        QCOMPARE(m_log.count(QStringLiteral("basket")), 2);
    }
};

QTEST_MAIN(TstMainWindowChildren)
#include "tst_mainwindowchildren.moc"
