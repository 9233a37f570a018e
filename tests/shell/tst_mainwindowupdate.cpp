// After "Обновить данные" the windows that were open come back where the user left them.
#include "MainWindowFixture.h"

#include "support/CatalogueBuilder.h"
#include "support/ScriptedPrompts.h"

#include "orders/Basket.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/LazySqlModel.h"
#include "price/ui/PriceWindow.h"
#include "search/ui/NumberSearchWindow.h"
#include "shell/MdiTabBar.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QtTest>

namespace {

QTreeWidgetItem* treeNode(QTreeWidget* tree, int id) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == id)
            return *it;
    }
    return nullptr;
}

int currentCategory(const PriceWindow* w) {
    const QTreeWidgetItem* node = w->categoryTree()->currentItem();
    return node ? node->data(0, Qt::UserRole).toInt() : 0;
}

bool keysLoaded(const PriceWindow* w) {
    const auto* lazy = qobject_cast<const LazySqlModel*>(w->priceGrid()->model());
    return !lazy || !lazy->isLoading();
}

// Answers a close as a window with unsaved work does when its question gets "Отмена".
class RefuseClose : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }
};

} // namespace

// Tests the "Act_Update" command of MainWindow. The price windows, search windows and category
// editor opened before the update must be back afterwards with their rows, modes, geometry and
// order, or the update must not run at all if a window refuses to close.
class TstMainWindowUpdate : public QObject, protected MainWindowFixture {
    Q_OBJECT

    QList<PriceWindow*> priceWindows() {
        // Goes through subwindows in creation order, so index 0 is the first window opened. Hidden
        // subwindows are left out, so only the windows the user can see are counted.
        QList<PriceWindow*> out;
        for (QMdiSubWindow* sub : m_main->mdiArea()->subWindowList(QMdiArea::CreationOrder)) {
            if (auto* w = qobject_cast<PriceWindow*>(sub->widget()); w && !sub->isHidden())
                out << w;
        }
        return out;
    }

    // Takes the window set from standIns() and makes the price command build a real PriceWindow,
    // so that tree mode, list mode and rows can be checked.
    ShellWindows windowsWithPrice() {
        ShellWindows windows = standIns();
        windows.price = [](ShellServices& shell) -> QWidget* { return new PriceWindow(shell); };
        return windows;
    }

private Q_SLOTS:
    // Test mode keeps QStandardPaths away from the user's own folders. Turning off
    // quit-on-last-window means closing every child, during the update or in cleanup, does not end
    // the application.
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void init() {
        openCatalogue();
        // Two more categories with items on the price list, so that a node and a row other than the first
        // can be chosen.
        CatalogueBuilder(m_catalogue->connection)
            .category(3, 1, 2, QStringLiteral("Масла"))
            .item(20, QStringLiteral("MS-1"), QStringLiteral("Алтера"), 3)
            .item(21, QStringLiteral("MS-2"), QStringLiteral("Нордмаш"), 3)
            .item(22, QStringLiteral("MS-3"), QStringLiteral("Зенит"), 3)
            .price(20, 10, 9, 1, QStringLiteral("1"))
            .price(21, 20, 18, 1, QStringLiteral("2"))
            .price(22, 30, 27, 1, QStringLiteral("3"));
    }

    // Closes every window so that the next test's start() begins with none open.
    void cleanup() { closeAll(); }

    void windowsComeBackAfterTheUpdate() {
        ScriptedPrompts prompts;
        ShellWindows windows = windowsWithPrice();
        // Starts at -1, so a 0 afterwards proves two things: the update callback ran, and no child
        // window was open while it ran.
        int childrenDuringUpdate = -1;
        windows.update = [&](ShellServices& shell, QWidget*) -> std::unique_ptr<QDialog> {
            // Counted inside the callback, which runs between the windows closing and coming back.
            childrenDuringUpdate = int(m_main->childList().size());
            // The update brings an item before the chosen one: the row is found by its item, not its number.
            CatalogueBuilder(shell.catalogue().connection)
                .item(19, QStringLiteral("MS-0"), QStringLiteral("Вега"), 3)
                .price(19, 5, 4, 1, QStringLiteral("1"));
            return nullptr;
        };
        // Opens one price window at start, which is why exactly one is expected before any command
        // runs.
        MainWindow& main = start(windows);
        const Item item(10, QStringLiteral("KV-1"), QStringLiteral("Алтера"), QString(), QString());
        // The basket line is set before the update; the lineCount() check at the end shows the
        // update leaves it alone.
        main.basket().setQuantity(&item, 2);

        // The first price window in tree mode on category 3, row of item 22; a second one in list mode on
        // item 21; a numbered search window, active.
        QCOMPARE(priceWindows().size(), 1);
        PriceWindow* tree = priceWindows().first();
        tree->categoryTree()->setCurrentItem(treeNode(tree->categoryTree(), 3));
        // Category 3 lists items 20, 21 and 22, so zero-based row 2 is item 22. After the update
        // adds item 19 ahead of them, item 22 moves to row 3, which the later check on
        // currentRow() relies on.
        tree->priceGrid()->setCurrentRow(2);
        QCOMPARE(tree->priceGrid()->currentRowValue(QStringLiteral("ID")).toInt(), 22);
        cmd("Act_Price")->trigger();
        // The command opens a second price window, which comes last in creation order.
        PriceWindow* list = priceWindows().last();
        list->showListMode();
        // rowOfKey needs the lazy model's keys, so the test polls until loading ends.
        QTRY_VERIFY(keysLoaded(list));
        const int listRow = qobject_cast<LazySqlModel*>(list->priceGrid()->model())->rowOfKey(21);
        // A row above 0 means a restore that fell back to the first row would fail the later
        // check.
        QVERIFY(listRow > 0);
        list->priceGrid()->setCurrentRow(listRow);
        const QRect listGeometry(30, 20, 700, 450);
        // The list window's subwindow gets a geometry of its own, which must survive the update.
        main.mdiArea()->subWindowList().last()->setGeometry(listGeometry);
        cmd("Act_Search")->trigger();
        cmd("Act_Search")->trigger();
        // The most recently opened search window heads childList(); its caption is kept to check
        // which window is active again.
        const QString activeCaption = main.childList().first()->windowTitle();

        cmd("Act_Update")->trigger();
        QCOMPARE(childrenDuringUpdate, 0);
        // The update leaves compactOnExit set. The refused-close test below shows it stays unset
        // when the update does not run.
        QVERIFY(main.compactOnExit());

        const QList<PriceWindow*> again = priceWindows();
        QCOMPARE(again.size(), 2);
        QVERIFY(again[0]->treeMode());
        QCOMPARE(currentCategory(again[0]), 3);
        QCOMPARE(again[0]->priceGrid()->currentRowValue(QStringLiteral("ID")).toInt(), 22);
        QCOMPARE(again[0]->priceGrid()->currentRow(), 3);
        QVERIFY(!again[1]->treeMode());
        // QTRY is needed because the list window reloads its keys lazily before its row can be
        // restored.
        QTRY_COMPARE(again[1]->priceGrid()->currentRowValue(QStringLiteral("ID")).toInt(), 21);
        QCOMPARE(again[1]->parentWidget()->geometry(), listGeometry);
        QCOMPARE(childrenOf(QStringLiteral("TfrmSearch")).size(), 2);
        QCOMPARE(main.childList().first()->windowTitle(), activeCaption);
        // Four tabs: two price windows and two search windows.
        QCOMPARE(main.tabBar()->count(), 4);
        QCOMPARE(main.basket().lineCount(), 1);
        // The whole round trip asks the user nothing.
        QCOMPARE(prompts.count(), 0);
    }

    // Two searches, first "KV" and then "MS", leave "KV" in the history. "MS" matches items 20 to
    // 22, so row 1 is item 21. The update adds item 19, giving 4 rows, and the restored window
    // must find item 21 by its id, not by its row.
    void numberSearchComesBackSearched() {
        ScriptedPrompts prompts;
        ShellWindows windows = windowsWithPrice();
        windows.search = [](ShellServices& shell) -> QWidget* { return new NumberSearchWindow(shell); };
        windows.update = [&](ShellServices& shell, QWidget*) -> std::unique_ptr<QDialog> {
            CatalogueBuilder(shell.catalogue().connection)
                .item(19, QStringLiteral("MS-0"), QStringLiteral("Вега"), 3);
            return nullptr;
        };
        MainWindow& main = start(windows);
        cmd("Act_Search")->trigger();
        auto* search = qobject_cast<NumberSearchWindow*>(main.childList().first()->widget());
        QVERIFY(search);
        search->numberEdit()->setText(QStringLiteral("KV"));
        search->search();
        search->numberEdit()->setText(QStringLiteral("MS"));
        search->search();
        QTRY_COMPARE(search->itemGrid()->rowCount(), 3);
        search->itemGrid()->setCurrentRow(1);
        search->refresh();
        QCOMPARE(search->currentItem()->id, 21);

        cmd("Act_Update")->trigger();
        auto* again = qobject_cast<NumberSearchWindow*>(main.childList().first()->widget());
        QVERIFY(again);
        // A different object proves the window was closed and rebuilt, not kept.
        QVERIFY(again != search);
        // The rebuilt window carries window number 1 again.
        QCOMPARE(again->property(kWindowNumberProperty).toInt(), 1);
        QCOMPARE(again->numberEdit()->text(), QStringLiteral("MS"));
        QVERIFY(again->history().contains(QStringLiteral("KV")));
        QTRY_COMPARE(again->itemGrid()->rowCount(), 4);
        QTRY_VERIFY(again->currentItem());
        QCOMPARE(again->currentItem()->id, 21);
        QCOMPARE(prompts.count(), 0);
    }

    // A window that refuses its close keeps what the user did there: the update does not start, and the
    // windows that did close come back.
    void refusedCloseKeepsTheUpdateFromStarting() {
        // The category editor gets a filter that refuses its close. The update must then be
        // skipped: compactOnExit stays unset, the same editor object remains, and the one price
        // window is back.
        ScriptedPrompts prompts;
        ShellWindows windows = windowsWithPrice();
        bool updateRan = false;
        windows.update = [&](ShellServices&, QWidget*) -> std::unique_ptr<QDialog> {
            updateRan = true;
            return nullptr;
        };
        MainWindow& main = start(windows);
        cmd("Act_EditCat")->trigger();
        QWidget* editor = main.categoryEditor();
        QVERIFY(editor);
        RefuseClose refuse;
        editor->installEventFilter(&refuse);

        cmd("Act_Update")->trigger();
        QVERIFY(!updateRan);
        QVERIFY(!main.compactOnExit());
        QCOMPARE(main.categoryEditor(), editor);
        QCOMPARE(priceWindows().size(), 1);
        // Without removing the filter, cleanup's closeAll could not close the editor.
        editor->removeEventFilter(&refuse);
    }
};

QTEST_MAIN(TstMainWindowUpdate)
#include "tst_mainwindowupdate.moc"
