/*
 * Tests the number, category and producer search windows against a small catalogue that is rebuilt
 * for every test. init writes categories, items, analog pairs and prices into a fresh test home
 * through CatalogueBuilder. It then opens a Catalogue on that home and a TestShell whose MDI area
 * hosts the windows, and cleanup tears these down in reverse order. Most tests open a
 * NumberSearchWindow with openWindow, drive it with typed keys, clicks and menu actions, and read
 * back grids, status fields, the history list and the shell's basket. The last test runs the real
 * MainWindow to check that its commands and the price window's cross-view actions open numbered
 * search windows.
 */
#include "support/BasketShell.h"
#include "support/CatalogueBuilder.h"
#include "support/ColumnCheck.h"
#include "support/DialogDriver.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ui/ShellServices.h"
#include "orders/Basket.h"
#include "orders/ui/QuantityDialog.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DataGrid.h"
#include "price/ui/PriceWindow.h"
#include "search/ui/CategorySearchWindow.h"
#include "orders/ui/AnalogStockWindow.h"
#include "search/ui/NumberSearchWindow.h"
#include "search/ui/ProducerSearchWindow.h"
#include "search/SearchHistory.h"
#include "shell/MainWindow.h"
#include "shell/ShellWindows.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

namespace {

// The shell as a search window sees it: a basket and an MDI area of its own.
class TestShell : public BasketShell {
public:
    // Gives the area a fixed size up front, so sub-windows opened in it are placed and sized in a
    // known space.
    explicit TestShell(Catalogue& catalogue) : BasketShell(catalogue) { area.resize(900, 700); }
    // Counts the request and opens nothing, so a test can check that the tool-bar view command
    // reached the shell.
    QWidget* showBasketWindow() override {
        ++basketWindowRequests;
        return nullptr;
    }
    // Puts the widget into this shell's own area; openWindow shows the returned sub-window, and
    // tests reach it again through parentWidget.
    QMdiSubWindow* addChild(QWidget* w) override { return area.addSubWindow(w); }
    // Hands out whatever the test set in number: 4 gives the caption "Поиск [4]", and 0 gives the
    // bare "Поиск".
    int nextWindowNumber() const override { return number; }

    QMdiArea area;
    // Zero by default, so windows opened plainly get no number from the shell.
    int number = 0;
    // Raised once per showBasketWindow call; addToBasket expects exactly 1 after the view action.
    int basketWindowRequests = 0;
};

// Reads one field of every row as text in grid order, so a comparison checks the row order as well
// as the values.
QStringList column(const DataGrid* grid, const QString& field) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, field).toString();
    return out;
}

QTreeWidgetItem* nodeByCaption(QTreeWidget* tree, const QString& caption) {
    // The match is exact and recursive, so nested categories are found too; with no hit it returns
    // nullptr, and with several hits only the first one found.
    const QList<QTreeWidgetItem*> found = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QStringList captions(QTreeWidget* tree) {
    QStringList out;
    // Walks the tree in pre-order and flattens the nesting, so a child follows its parent, as
    // "Моторные" follows "Масла".
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        out << (*it)->text(0);
    return out;
}

// Returns the first row whose field text equals value, or -1 when no row matches.
int rowOf(const DataGrid* grid, const QString& field, const QString& value) {
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (grid->value(r, field).toString() == value)
            return r;
    }
    return -1;
}

QAction* menuAction(const NumberSearchWindow& w, int menu, const QString& name) {
    // Looks the action up by object name among the popup's children, so a misspelt name gives a
    // null pointer rather than a failed lookup.
    return w.popupMenu(menu)->findChild<QAction*>(name);
}

} // namespace

// Every field is rebuilt in init and dropped in cleanup, so no test sees another test's windows,
// data or basket.
class TstSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Catalogue> m_catalogue;
    // Declared after the catalogue because the shell is built on a reference to it.
    std::unique_ptr<TestShell> m_shell;

    // A search window as an MDI child of the test shell's area, shown.
    NumberSearchWindow* openWindow() {
        // Created without a parent; addSubWindow reparents it into the area, so it is destroyed
        // along with the shell.
        auto* w = new NumberSearchWindow(*m_shell);
        m_shell->addChild(w)->show();
        return w;
    }

    // Goes through focus, text and Return as a user would, so the window's own key handling runs
    // the search and fills the history.
    void search(NumberSearchWindow& w, const QString& text) {
        w.numberEdit()->setFocus();
        w.numberEdit()->setText(text);
        QTest::keyClick(w.numberEdit(), Qt::Key_Return);
    }

private Q_SLOTS:
    // Test mode sends QStandardPaths lookups to test locations, so the settings and user-store
    // files the tests read or delete are not the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        {
            // The block scopes the builder's connection, so it is released before the Catalogue
            // opens the same home. Items 12, 15 and 16 get no price, which the colour and basket
            // tests rely on, and category 4 sits under 3 to give a nested tree.
            db::Connection conn;
            conn.open(m_home->dbPath());
            // 10's direct analogs are 11 and 12; 15 is reached only through 12.
            CatalogueBuilder(conn)
                .category(1, 0, 1, QStringLiteral("Каталог"))
                .category(2, 1, 1, QStringLiteral("Фильтры"))
                .category(3, 1, 2, QStringLiteral("Масла"))
                .category(4, 3, 1, QStringLiteral("Моторные"))
                .item(10, QStringLiteral("KV-1"), QStringLiteral("Алтера"), 2, QStringLiteral("Фильтр"))
                .item(11, QStringLiteral("KV-10"), QStringLiteral("Нордмаш"), 2, QStringLiteral("Фильтр"))
                .item(12, QStringLiteral("NM-1"), QStringLiteral("Зенит"), 4, QStringLiteral("Не в прайсе"))
                .item(13, QStringLiteral("AB'1"), QStringLiteral("Ксенон"), 2, QStringLiteral("Кавычка"))
                .item(14, QStringLiteral("ZR-7"), QStringLiteral("Вега"), 4, QStringLiteral("Без замен"))
                .item(15, QStringLiteral("Q-5"), QStringLiteral("Мотор"), 4, QStringLiteral("Условная"))
                .item(16, QStringLiteral("AL-2"), QStringLiteral("Алтера"), 4, QStringLiteral("Масло"))
                .pair(10, 12)
                .pair(11, 10)
                .pair(12, 15)
                .group(1, QStringLiteral("Фильтры"), 0)
                .price(10, 100, 90, 1, QStringLiteral("5"))
                .price(11, 200, 180, 1, QStringLiteral("7"))
                .price(13, 50, 50, 1, QStringLiteral("1"))
                .price(14, 60, 60, 1, QStringLiteral("2"));
        }
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
        m_shell = std::make_unique<TestShell>(*m_catalogue);
        // Showing the area makes the child windows really visible, which the history-list and
        // exposure checks need.
        m_shell->area.show();
    }

    void cleanup() {
        // The shell goes first because it holds a reference to the catalogue, and the catalogue
        // goes before the home it reads from.
        m_shell.reset();
        m_catalogue.reset();
        m_home.reset();
    }

    void historyMatching_data() {
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        const QStringList history{"KV-1", "абв-7", "NM-1", "kv"};
        // "kv" matches both "KV-1" and "kv", so the match ignores case.
        QTest::newRow("latin, any case") << history << "kv" << QStringList{"KV-1", "kv"};
        // Upper-case Cyrillic typed text finds a lower-case entry, so the case folding covers
        // Cyrillic as well as Latin.
        QTest::newRow("cyrillic upper-cased") << history << "АБВ" << QStringList{"абв-7"};
        // "-1" is found inside entries, not only at their start.
        QTest::newRow("inside the entry") << history << "-1" << QStringList{"KV-1", "NM-1"};
        QTest::newRow("nothing") << history << "zz" << QStringList{};
        // Empty typed text returns the whole history unchanged and in order.
        QTest::newRow("empty text matches all") << history << "" << history;
    }
    void historyMatching() {
        QFETCH(QStringList, history);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        // The expected lists keep the history's order, so matchHistory filters entries without
        // sorting them.
        QCOMPARE(matchHistory(history, typed), expected);
    }

    void historyKeepsFirstSearchOrderCaseSensitive() {
        QStringList history;
        // addToHistory reports true for a new entry. "KV" and "kv" both count as new, and a repeat
        // of "KV" returns false and leaves the order as it was.
        QVERIFY(addToHistory(history, QStringLiteral("KV")));
        QVERIFY(addToHistory(history, QStringLiteral("kv")));
        QVERIFY(!addToHistory(history, QStringLiteral("KV")));
        QCOMPARE(history, (QStringList{"KV", "kv"}));
    }

    void oneCharacterSearchKeepsResultAndDuplicatesStandOnce() {
        NumberSearchWindow* w = openWindow();
        search(*w, QStringLiteral("KV"));
        // A typed search matches substrings, so "KV" finds both KV-1 and KV-10.
        QCOMPARE(column(w->itemGrid(), QStringLiteral("num")), (QStringList{"KV-1", "KV-10"}));
        QVERIFY(w->itemsOpen());

        // A one-character text leaves the previous rows in place instead of searching.
        search(*w, QStringLiteral("K"));
        QCOMPARE(column(w->itemGrid(), QStringLiteral("num")), (QStringList{"KV-1", "KV-10"}));
        search(*w, QStringLiteral("KV"));
        // The one-character text still enters the history, while the repeated "KV" is not added a
        // second time.
        QCOMPARE(w->history(), (QStringList{"KV", "K"}));

        // Searching from Num does not refresh the analogs: the status stays empty.
        QCOMPARE(w->statusText(2), QString());
        QVERIFY(!w->directOpen());
    }

    void suggestionsFromHistory() {
        NumberSearchWindow* w = openWindow();
        search(*w, QStringLiteral("KV-1"));
        search(*w, QStringLiteral("NM"));
        // A finished search leaves the suggestion list hidden.
        QVERIFY(!w->historyList()->isVisible());

        w->numberEdit()->setText(QStringLiteral("kv"));
        // "kv" matches only "KV-1" among the history entries "KV-1" and "NM", so the list shows
        // exactly one line.
        QVERIFY(w->historyList()->isVisible());
        QCOMPARE(w->historyList()->count(), 1);
        QCOMPARE(w->historyList()->item(0)->text(), QStringLiteral("KV-1"));

        w->numberEdit()->setText(QStringLiteral("zz"));
        QVERIFY(!w->historyList()->isVisible());

        // Down goes into the list, Enter there copies the entry back into Num.
        w->numberEdit()->setText(QStringLiteral("n"));
        QTest::keyClick(w->numberEdit(), Qt::Key_Down);
        QCOMPARE(w->historyList()->currentRow(), 0);
        QTest::keyClick(w->historyList(), Qt::Key_Return);
        QCOMPARE(w->numberEdit()->text(), QStringLiteral("NM"));
        QVERIFY(!w->historyList()->isVisible());

        // Without suggestions Down moves to Items and shows the analogs of its row.
        w->numberEdit()->setText(QStringLiteral("KV-1"));
        // Text equal to a history entry still counts as a match and shows the list.
        QVERIFY(w->historyList()->isVisible());
        w->numberEdit()->setText(QStringLiteral("KV-"));
        search(*w, QStringLiteral("KV-"));
        // The list is hidden by hand so that Down takes the no-suggestion path.
        w->historyList()->hide();
        QTest::keyClick(w->numberEdit(), Qt::Key_Down);
        QCOMPARE(w->statusText(1), QStringLiteral("KV-1"));
        // KV-1 has three analogs: KV-10 and NM-1 as direct analogs plus Q-5 as a conditional
        // analog, which gives the count of 3.
        QCOMPARE(w->statusText(2), QStringLiteral("Найдено замен: 3"));
    }

    void openWithNumberSearchesExactlyThenSubstringAgain() {
        NumberSearchWindow* w = openWindow();
        w->openWithNumber(QStringLiteral("KV-1"));
        // The window takes number 1 on its own although the shell offers 0.
        QCOMPARE(w->windowTitle(), QStringLiteral("Поиск [1]"));
        QCOMPARE(w->property(kWindowNumberProperty).toInt(), 1);
        // openWithNumber matches exactly, so KV-10 is not listed beside KV-1.
        QCOMPARE(column(w->itemGrid(), QStringLiteral("num")), QStringList{"KV-1"});
        // NM-1 comes from pair(10,12) and KV-10 from pair(11,10), so a pair counts in both
        // directions.
        QCOMPARE(column(w->directGrid(), QStringLiteral("num")), (QStringList{"NM-1", "KV-10"}));
        QCOMPARE(column(w->conditionalGrid(), QStringLiteral("num")), QStringList{"Q-5"});
        QCOMPARE(w->statusText(0), QStringLiteral("Алтера"));
        QCOMPARE(w->statusText(1), QStringLiteral("KV-1"));
        QCOMPARE(w->statusText(2), QStringLiteral("Найдено замен: 3"));
        QVERIFY(w->currentItem());
        QCOMPARE(w->currentItem()->id, 10);

        search(*w, QStringLiteral("KV-1"));
        // A typed search of the same text afterwards goes back to substring matching.
        QCOMPARE(column(w->itemGrid(), QStringLiteral("num")), (QStringList{"KV-1", "KV-10"}));
    }

    void openWithNumberNumbersAndCascades() {
        NumberSearchWindow* first = openWindow();
        first->openWithNumber(QStringLiteral("ZR-7"));
        qobject_cast<QMdiSubWindow*>(first->parentWidget())->move(40, 10);
        NumberSearchWindow* second = openWindow();
        second->openWithNumber(QStringLiteral("ZR-7"));
        QCOMPARE(second->windowTitle(), QStringLiteral("Поиск [2]"));
        // The second window is cascaded 25 pixels right and down from the first: (40,10) becomes
        // (65,35).
        QCOMPARE(qobject_cast<QMdiSubWindow*>(second->parentWidget())->pos(), QPoint(65, 35));
    }

    void captionTakesMainWindowNumber() {
        m_shell->number = 4;
        NumberSearchWindow* w = openWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral("Поиск [4]"));
        // The window keeps its number in kWindowNumberProperty as well as in its caption.
        QCOMPARE(w->property(kWindowNumberProperty).toInt(), 4);
        m_shell->number = 0;
        // With 0 from the shell, a plain open gives the caption with no number.
        QCOMPARE(openWindow()->windowTitle(), QStringLiteral("Поиск"));
    }

    void directOnlyKeepsConditionalClosedButCountsAll() {
        NumberSearchWindow* w = openWindow();
        w->openWithNumber(QStringLiteral("KV-1"));
        // Action N3 in menu 1 selects direct analogs only.
        menuAction(*w, 1, QStringLiteral("N3"))->trigger();
        QVERIFY(w->directOpen());
        QVERIFY(!w->conditionalOpen());
        QCOMPARE(w->conditionalGrid()->rowCount(), 0);
        // The status still counts all three analogs although the conditional grid is left empty.
        QCOMPARE(w->statusText(2), QStringLiteral("Найдено замен: 3"));
        // The choice is ticked alike in all three menus.
        for (const auto& [menu, name, checked] :
             {std::tuple{1, "N3", true}, {1, "N5", false}, {2, "MenuItem3", true}, {3, "MenuItem12", false}})
            QCOMPARE(menuAction(*w, menu, QString::fromLatin1(name))->isChecked(), checked);

        // MenuItem11 in menu 3 selects conditional analogs only, and menu 1 follows by ticking N4
        // and clearing N3.
        menuAction(*w, 3, QStringLiteral("MenuItem11"))->trigger();
        QVERIFY(!w->directOpen());
        QVERIFY(w->conditionalOpen());
        QVERIFY(menuAction(*w, 1, QStringLiteral("N4"))->isChecked());
        QVERIFY(!menuAction(*w, 1, QStringLiteral("N3"))->isChecked());
    }

    void itemKeysRefreshOnceWithOneList() {
        NumberSearchWindow* w = openWindow();
        w->openWithNumber(QStringLiteral("KV-1"));
        QTableView* items = w->itemGrid()->view();

        // L refreshes with the direct list only, and ; with the conditional list only.
        QTest::keyClick(items, Qt::Key_L);
        QVERIFY(w->directOpen());
        QVERIFY(!w->conditionalOpen());

        QTest::keyClick(items, Qt::Key_Semicolon);
        QVERIFY(!w->directOpen());
        QVERIFY(w->conditionalOpen());

        // The flags were restored: K refreshes with both lists.
        QTest::keyClick(items, Qt::Key_K);
        QVERIFY(w->directOpen());
        QVERIFY(w->conditionalOpen());
    }

    void itemWithoutAnalogs() {
        NumberSearchWindow* w = openWindow();
        // ZR-7 takes part in no pair, so both analog grids are empty and the count is 0.
        w->openWithNumber(QStringLiteral("ZR-7"));
        QCOMPARE(w->directGrid()->rowCount(), 0);
        QCOMPARE(w->conditionalGrid()->rowCount(), 0);
        QCOMPARE(w->statusText(2), QStringLiteral("Найдено замен: 0"));
    }

    void numberWithApostropheIsSearchedFor() {
        NumberSearchWindow* w = openWindow();
        // The apostrophe is searched literally on both paths: the typed substring search and the
        // exact openWithNumber.
        search(*w, QStringLiteral("B'1"));
        QCOMPARE(column(w->itemGrid(), QStringLiteral("num")), QStringList{"AB'1"});
        w->openWithNumber(QStringLiteral("AB'1"));
        QCOMPARE(column(w->itemGrid(), QStringLiteral("num")), QStringList{"AB'1"});
    }

    void rowColoursFollowPriceList() {
        NumberSearchWindow* w = openWindow();
        w->openWithNumber(QStringLiteral("KV-1"));
        // NM-1 (row 0) is off the price list, KV-10 (row 1) on it.
        QCOMPARE(w->directGrid()->value(0, QStringLiteral("num")).toString(), QStringLiteral("NM-1"));
        w->directGrid()->setCurrentRow(1);
        // The current row on the price list is drawn green, while the row off the list that is not
        // current has no background of its own.
        QCOMPARE(w->directGrid()->rowStyle(1).background, QColor(192, 220, 192));
        QVERIFY(!w->directGrid()->rowStyle(0).background.isValid());
        w->directGrid()->setCurrentRow(0);
        // When the off-list row is current it turns blue, and the on-list row keeps some
        // background that is no longer the green used for the current row.
        QCOMPARE(w->directGrid()->rowStyle(0).background, QColor(191, 228, 255));
        QVERIFY(w->directGrid()->rowStyle(1).background.isValid());
        QVERIFY(w->directGrid()->rowStyle(1).background != QColor(192, 220, 192));
    }

    void addToBasket() {
        // ScriptedPrompts records the messages the window shows, so the refusals can be read back
        // through count and last.
        ScriptedPrompts prompts;
        NumberSearchWindow* w = openWindow();
        w->openWithNumber(QStringLiteral("KV-1"));

        // An analog off the price list is refused with its own number.
        w->directGrid()->setCurrentRow(0);
        // Return in an analog grid makes that row's item current and tries to add it; item 12 has
        // no price, so it is refused.
        QTest::keyClick(w->directGrid()->view(), Qt::Key_Return);
        QCOMPARE(w->currentItem()->id, 12);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Товар NM-1 отсутствует в прайсе!"));
        QVERIFY(m_shell->basket().isEmpty());

        // An analog on the price list goes in with the typed quantity; 0 takes it out again.
        w->directGrid()->setCurrentRow(1);
        // typeQuantity is called before the Return that opens the quantity dialog, giving the
        // dialog its text.
        typeQuantity(QStringLiteral("3"));
        QTest::keyClick(w->directGrid()->view(), Qt::Key_Return);
        QCOMPARE(w->currentItem()->id, 11);
        QCOMPARE(m_shell->basket().quantityOf(w->currentItem()), 3);
        typeQuantity(QStringLiteral("0"));
        // Adding with quantity 0 removes the line, which leaves the basket empty again.
        w->addCurrentToBasket();
        QVERIFY(m_shell->basket().isEmpty());

        // The found item: a click on its row takes it back from the analog, then Enter.
        QTableView* items = w->itemGrid()->view();
        // A click on the Items row makes item 10 current again instead of the analog chosen
        // earlier.
        QTest::mouseClick(items->viewport(), Qt::LeftButton, {},
                          items->visualRect(items->model()->index(0, 0)).center());
        QCOMPARE(w->currentItem()->id, 10);
        typeQuantity(QStringLiteral("2"));
        QTest::keyClick(w->itemGrid()->view(), Qt::Key_Return);
        QCOMPARE(m_shell->basket().lineCount(), 1);
        // The basket line's first member is the item id.
        QCOMPARE(m_shell->basket().begin()->first, 10);

        // Focus in Num drops the current item.
        w->activateWindow();
        // The area must be the active window before the focus change is delivered, and the current
        // item is cleared afterwards, so the check polls.
        QVERIFY(QTest::qWaitForWindowActive(&m_shell->area));
        w->numberEdit()->setFocus();
        QTRY_VERIFY(!w->currentItem());
        w->addCurrentToBasket();
        QCOMPARE(prompts.last().text, QStringLiteral("Артикул не выбран"));

        w->toolBar()->findChild<QAction*>(QStringLiteral("tbbView"))->trigger();
        // The view action reaches the shell's showBasketWindow, which counts it.
        QCOMPARE(m_shell->basketWindowRequests, 1);
    }

    // The stock of the current item with its analogs: from the tool bar for the found item, from an
    // analog grid's popup for the analog chosen there.
    void stockWithAnalogs() {
        NumberSearchWindow* w = openWindow();
        w->openWithNumber(QStringLiteral("KV-1"));
        w->toolBar()->findChild<QAction*>(QStringLiteral("tbbAnalogStock"))->trigger();
        auto* stock = w->findChild<AnalogStockWindow*>();
        QVERIFY(stock);
        // The tool-bar action opens the stock window as a child of the search window, titled with
        // the found item's number.
        QCOMPARE(stock->windowTitle(), QStringLiteral("Наличие с заменами - KV-1"));
        QCOMPARE(stock->grid()->rowCount(), 4);
        stock->close();
        // The closed window goes away later, so the check polls until no such child is left.
        QTRY_VERIFY(!w->findChild<AnalogStockWindow*>());

        QTableView* conditional = w->conditionalGrid()->view();
        // Clicking the first conditional row (Q-5) makes it the chosen analog for the popup
        // action.
        QTest::mouseClick(conditional->viewport(), Qt::LeftButton, {},
                          conditional->visualRect(conditional->model()->index(0, 0)).center());
        menuAction(*w, 3, QStringLiteral("PopupMenu3AnalogStock"))->trigger();
        stock = w->findChild<AnalogStockWindow*>();
        QVERIFY(stock);
        QCOMPARE(stock->windowTitle(), QStringLiteral("Наличие с заменами - Q-5"));
    }

    void copyNumber() {
        NumberSearchWindow* w = openWindow();
        w->openWithNumber(QStringLiteral("KV-1"));
        w->conditionalGrid()->setCurrentRow(0);
        // MenuItem14 in menu 3 copies the number of the current conditional row.
        menuAction(*w, 3, QStringLiteral("MenuItem14"))->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Q-5"));
    }

    // Only the position is kept: a window closed maximised or resized comes back normal, at its own size.
    void escapeClosesAndPositionIsKept_data() {
        // Each row runs the test once, with the first window closed either normal or maximised.
        QTest::addColumn<bool>("maximised");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }
    void escapeClosesAndPositionIsKept() {
        QFETCH(bool, maximised);
        NumberSearchWindow* first = openWindow();
        // The QPointer turns null when the sub-window is deleted, and the wait on it below relies
        // on that.
        QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow*>(first->parentWidget());
        // The size is taken before the geometry is changed, so it is the window's own default
        // size.
        const QSize ownSize = sub->size();
        sub->setGeometry(30, 40, 500, 400);
        if (maximised)
            sub->showMaximized();
        m_shell->area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_shell->area));
        // The area and this sub-window are made active so that Escape reaches the window's Num
        // field.
        m_shell->area.setActiveSubWindow(sub);
        first->numberEdit()->setFocus();
        QTest::keyClick(first->numberEdit(), Qt::Key_Escape);
        QTRY_VERIFY(!sub);

        NumberSearchWindow* second = openWindow();
        auto* secondSub = qobject_cast<QMdiSubWindow*>(second->parentWidget());
        QVERIFY(!secondSub->isMaximized());
        QCOMPARE(secondSub->size(), ownSize);
        // The position is compared only in the normal case, since a window closed maximised was
        // never at (30,40).
        if (!maximised)
            QCOMPARE(secondSub->pos(), QPoint(30, 40));
        IniStore store(settingsFilePath(m_home->path()));
        // Neither State nor Width is written under TfrmSearch, so only the position is saved.
        QVERIFY(!store.contains(QStringLiteral("TfrmSearch"), QStringLiteral("State")));
        QVERIFY(!store.contains(QStringLiteral("TfrmSearch"), QStringLiteral("Width")));
    }

    // At their default size the windows show every column whole, the descriptions at their width.
    void columnsReadableAtDefaultSize_data() {
        QTest::addColumn<QString>("windowClass");
        QTest::newRow("number") << QStringLiteral("TfrmSearch");
        QTest::newRow("category") << QStringLiteral("TfrmSearchCat");
        QTest::newRow("producer") << QStringLiteral("TfrmSearchProd");
    }
    void columnsReadableAtDefaultSize() {
        QFETCH(QString, windowClass);
        // Marking the lists dirty makes refreshTrees rebuild the category data from the database
        // before the windows are built.
        m_catalogue->listsDirty = true;
        m_catalogue->refreshTrees();
        QWidget* w = nullptr;
        if (windowClass == QStringLiteral("TfrmSearch")) {
            auto* search = openWindow();
            this->search(*search, QStringLiteral("KV"));
            // The search fills Items asynchronously, so the check polls until rows appear.
            QTRY_VERIFY(search->itemGrid()->rowCount() > 0);
            search->refresh();
            w = search;
        } else if (windowClass == QStringLiteral("TfrmSearchCat")) {
            auto* category = new CategorySearchWindow(*m_shell);
            m_shell->addChild(category)->show();
            category->categoryTreeWidget()->setCurrentItem(
                nodeByCaption(category->categoryTreeWidget(), QStringLiteral("Фильтры")));
            category->producers()->setCurrentRow(0);
            category->producerStep();
            category->refresh();
            w = category;
        } else {
            auto* producer = new ProducerSearchWindow(*m_shell);
            m_shell->addChild(producer)->show();
            producer->categoryTreeWidget()->setCurrentItem(
                nodeByCaption(producer->categoryTreeWidget(), QStringLiteral("Фильтры")));
            producer->refresh();
            w = producer;
        }
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QList<DataGrid*> grids = w->findChildren<DataGrid*>();
        // Every window class is expected to hold at least three grids.
        QVERIFY(grids.size() >= 3);
        QStringList faults;
        for (const DataGrid* grid : grids) {
            if (grid->isVisible()) {
                // Only visible grids are checked, and each fault from unreadableColumns is
                // prefixed with its grid's object name.
                for (const QString& fault : unreadableColumns(grid))
                    faults << grid->objectName() + QStringLiteral(" ") + fault;
            }
        }
        // All faults are joined into one failure message, so a single run reports every unreadable
        // column.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void categoryWalk() {
        m_catalogue->listsDirty = true;
        m_catalogue->refreshTrees();
        auto* w = new CategorySearchWindow(*m_shell);
        m_shell->addChild(w)->show();
        // The root category "Каталог" is not shown, and "Моторные" follows its parent "Масла".
        QCOMPARE(captions(w->categoryTreeWidget()), (QStringList{"Масла", "Моторные", "Фильтры"}));

        // The window keeps its own copy of the tree.
        m_catalogue->categoryTree.clear();
        w->categoryTreeWidget()->setCurrentItem(
            nodeByCaption(w->categoryTreeWidget(), QStringLiteral("Фильтры")));
        // These are the producers of category 2, taken from items 10, 11 and 13.
        QCOMPARE(column(w->producers(), QStringLiteral("name")),
                 (QStringList{"Алтера", "Ксенон", "Нордмаш"}));
        // Items stays empty until producerStep is called.
        QCOMPARE(w->itemGrid()->rowCount(), 0);
        // The names are shaded, the descriptions keep the grid's colour.
        const QAbstractItemModel* shown = w->producers()->view()->model();
        // Row 1 is "Ксенон": its name cell is shaded green and its description cell has no
        // background.
        QCOMPARE(shown->data(shown->index(1, 0), Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(192, 220, 192));
        QVERIFY(shown->data(shown->index(1, 1), Qt::BackgroundRole).isNull());

        // A producer lists all of its items, those of other categories too.
        w->producers()->setCurrentRow(0);
        // producerStep lists Алтера's items across categories: KV-1 from category 2 and AL-2 from
        // category 4.
        w->producerStep();
        QStringList nums = column(w->itemGrid(), QStringLiteral("num"));
        // The numbers are sorted before comparing, since the test does not fix their order.
        nums.sort();
        QCOMPARE(nums, (QStringList{"AL-2", "KV-1"}));

        // Releasing a key in Items refreshes for the row then current.
        w->itemGrid()->setCurrentRow(rowOf(w->itemGrid(), QStringLiteral("num"), QStringLiteral("KV-1")));
        // Only the key release is sent, and it is enough to refresh the status and analogs for the
        // current row.
        QTest::keyRelease(w->itemGrid()->view(), Qt::Key_Down);
        QCOMPARE(w->statusText(0), QStringLiteral("Алтера"));
        QCOMPARE(w->statusText(1), QStringLiteral("KV-1"));
        QCOMPARE(w->statusText(2), QStringLiteral("Найдено замен: 3"));
        QCOMPARE(column(w->directGrid(), QStringLiteral("num")), (QStringList{"NM-1", "KV-10"}));
        QCOMPARE(column(w->conditionalGrid(), QStringLiteral("num")), QStringList{"Q-5"});
        QCOMPARE(w->currentItem()->name, QStringLiteral("Алтера"));

        // An analog chosen in Exchange carries no description.
        w->directGrid()->setCurrentRow(1);
        QTest::keyRelease(w->directGrid()->view(), Qt::Key_Down);
        QCOMPARE(w->currentItem()->id, 11);
        QCOMPARE(w->currentItem()->name, QStringLiteral("Нордмаш"));
        QVERIFY(w->currentItem()->descr.isEmpty());

        // Another category closes everything below it.
        w->categoryTreeWidget()->setCurrentItem(
            nodeByCaption(w->categoryTreeWidget(), QStringLiteral("Моторные")));
        // Choosing another category empties Items, the analog grids and the count.
        QCOMPARE(w->itemGrid()->rowCount(), 0);
        QCOMPARE(w->directGrid()->rowCount(), 0);
        QCOMPARE(w->statusText(2), QString());
    }

    void producerWalk() {
        m_catalogue->listsDirty = true;
        m_catalogue->refreshTrees();
        auto* w = new ProducerSearchWindow(*m_shell);
        m_shell->addChild(w)->show();

        // The first producer is current at opening: a category chosen at once lists its items.
        QCOMPARE(w->producer(), QStringLiteral("Алтера"));
        // Алтера has items in categories 2 and 4, so the tree holds Фильтры plus Масла as the
        // parent of Моторные.
        QCOMPARE(captions(w->categoryTreeWidget()), (QStringList{"Фильтры", "Масла", "Моторные"}));
        w->categoryTreeWidget()->setCurrentItem(
            nodeByCaption(w->categoryTreeWidget(), QStringLiteral("Фильтры")));
        QCOMPARE(column(w->itemGrid(), QStringLiteral("num")), QStringList{"KV-1"});

        // Only the path to the producer's categories is shown; the parent without own items stays.
        w->producerTreeWidget()->setCurrentItem(
            nodeByCaption(w->producerTreeWidget(), QStringLiteral("Вега")));
        QCOMPARE(w->producer(), QStringLiteral("Вега"));
        // Вега's only item, ZR-7, is in Моторные, so only that branch is left, together with its
        // parent Масла.
        QCOMPARE(captions(w->categoryTreeWidget()), (QStringList{"Масла", "Моторные"}));
        QCOMPARE(w->itemGrid()->rowCount(), 0);

        w->categoryTreeWidget()->setCurrentItem(
            nodeByCaption(w->categoryTreeWidget(), QStringLiteral("Масла")));
        // Масла itself holds no items, so choosing it lists nothing.
        QCOMPARE(w->itemGrid()->rowCount(), 0);
        w->categoryTreeWidget()->setCurrentItem(
            nodeByCaption(w->categoryTreeWidget(), QStringLiteral("Моторные")));
        QCOMPARE(column(w->itemGrid(), QStringLiteral("num")), QStringList{"ZR-7"});
        w->refresh();
        QCOMPARE(w->statusText(0), QStringLiteral("Вега"));
        // ZR-7 has no analogs, so the count after refresh is 0.
        QCOMPARE(w->statusText(2), QStringLiteral("Найдено замен: 0"));
    }

    void mainWindowOpensSearchAndPriceCrossView() {
        // Removing the user store file makes the main window start from its defaults.
        QFile::remove(userStoreFilePath());
        ScriptedPrompts prompts;
        MainWindow main(*m_catalogue, standardShellWindows());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Waits up to ten seconds for the main window to finish starting before any command is
        // used.
        QVERIFY(QTest::qWaitFor([&main] { return main.started(); }, 10000));

        // Collects the search windows in childList order; the checks below expect the newest one
        // to come first.
        const auto searchWindows = [&main] {
            QList<NumberSearchWindow*> out;
            for (QMdiSubWindow* sub : main.childList()) {
                if (auto* s = qobject_cast<NumberSearchWindow*>(sub->widget()))
                    out << s;
            }
            return out;
        };
        QVERIFY(main.command(QStringLiteral("Act_Search"))->isEnabled());
        main.command(QStringLiteral("Act_Search"))->trigger();
        QCOMPARE(searchWindows().size(), 1);
        QCOMPARE(searchWindows().first()->windowTitle(), QStringLiteral("Поиск [1]"));

        // Each command must open a window with the given object name and a caption numbered 1 for
        // its kind.
        for (const auto& [command, windowClass, caption] :
             {std::tuple{"Act_SearchCat", "TfrmSearchCat", "Поиск по категориям [1]"},
              {"Act_SearchProd", "TfrmSearchProd", "Поиск по изготовителям [1]"}}) {
            main.command(QString::fromLatin1(command))->trigger();
            QMdiSubWindow* active = main.mdiArea()->activeSubWindow();
            QVERIFY(active);
            QCOMPARE(active->widget()->objectName(), QString::fromLatin1(windowClass));
            QCOMPARE(active->widget()->windowTitle(), QString::fromUtf8(caption));
        }

        PriceWindow* price = nullptr;
        // Takes the last price window found among the children.
        for (QMdiSubWindow* sub : main.childList()) {
            if (auto* p = qobject_cast<PriceWindow*>(sub->widget()))
                price = p;
        }
        QVERIFY(price);
        auto* priceGrid = price->findChild<DataGrid*>(QStringLiteral("dxDBGrid1"));
        QVERIFY(priceGrid);
        price->showListMode();
        // Rows arrive after switching to list mode, so the check polls until there are some.
        QTRY_VERIFY(priceGrid->rowCount() > 0);
        priceGrid->setCurrentRow(0);
        const QString number = priceGrid->currentRowValue(QStringLiteral("NUM")).toString();
        QAction* crossView = price->findChild<QAction*>(QStringLiteral("Act_CrossView"));
        QVERIFY(crossView->isEnabled());
        // Cross view opens a new search window that holds only the price row's number.
        crossView->trigger();

        QCOMPARE(searchWindows().size(), 2);
        NumberSearchWindow* opened = searchWindows().first();
        QCOMPARE(opened->windowTitle(), QStringLiteral("Поиск [2]"));
        QCOMPARE(column(opened->itemGrid(), QStringLiteral("num")), QStringList{number});
        QVERIFY(opened->isVisible());

        // The analog grid's command searches the analog's number.
        for (int r = 0; r < priceGrid->rowCount(); ++r) {
            if (priceGrid->value(r, QStringLiteral("NUM")).toString() == QStringLiteral("KV-1"))
                priceGrid->setCurrentRow(r);
        }
        QCOMPARE(priceGrid->currentRowValue(QStringLiteral("NUM")).toString(), QStringLiteral("KV-1"));
        auto* analogGrid = price->findChild<DataGrid*>(QStringLiteral("dxDBGrid3"));
        // The analog grid fills after the row change, so the check polls until it has 2 rows.
        QTRY_COMPARE(analogGrid->rowCount(), 2);
        analogGrid->setCurrentRow(0);
        const QString analog = analogGrid->currentRowValue(QStringLiteral("NUM")).toString();
        // This action searches the number of the row chosen in the analog grid, in a third
        // numbered window.
        price->findChild<QAction*>(QStringLiteral("Act_CrossCrossView"))->trigger();
        QCOMPARE(searchWindows().size(), 3);
        QCOMPARE(searchWindows().first()->windowTitle(), QStringLiteral("Поиск [3]"));
        QCOMPARE(column(searchWindows().first()->itemGrid(), QStringLiteral("num")), QStringList{analog});
    }
};

// Creates the application object and runs every private slot as a test, calling init and cleanup
// around each one.
QTEST_MAIN(TstSearch)
#include "tst_search.moc"
