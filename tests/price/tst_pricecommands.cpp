/*
 * Drives the price window through its commands, keys and dialogs against a catalogue that the
 * fixture creates before each test and drops after it. Each test opens a window with openWindow
 * and reaches the tree or grid state it needs with selectCategory or focusRow. It then triggers a
 * named command, a key or a dialog, and checks the shell's basket, the grids, the prompts recorded
 * and answered by ScriptedPrompts, and files read back from disk. A dialog is answered by a
 * callback registered with onNextDialog before the command that opens it. RecordingDesktop
 * collects the URLs handed to the desktop after an export.
 */
#include "PriceFixture.h"
#include "support/DialogDriver.h"
#include "support/RecordingDesktop.h"
#include "support/ScriptedPrompts.h"
#include "support/XlsxReader.h"

#include "orders/Basket.h"
#include "orders/ui/AnalogStockWindow.h"
#include "orders/ui/BranchRemainsWindow.h"
#include "platform/ui/GridExport.h"
#include "platform/xlsx/Workbook.h"
#include "price/PriceStatements.h"
#include "price/ui/HotSpotSplitter.h"
#include "price/ui/PriceFilterDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>

using Answer = Prompts::Answer;

// The price window's commands: the basket, keys, the filter and find dialogs, the row's number and remains,
// the workbook export.
class TstPriceCommands : public QObject, public PriceFixture {
    Q_OBJECT

    // The window active, the category's row of the item current and the price grid focused (for keys).
    void focusRow(PriceWindow& w, int category, int id) {
        // Key clicks reach only the focused widget of an active window, so the test waits for
        // activation before choosing the row and setting focus.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        selectCategory(w, category);
        // The row index is looked up by item id among the shown ids, since the grid's order is not
        // the id order.
        w.priceGrid()->setCurrentRow(shownIds(w.priceGrid()).indexOf(id));
        w.priceGrid()->view()->setFocus();
    }

private Q_SLOTS:
    // Qt's test mode sends standard paths to test locations, so the stores written by the window
    // stay apart from the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { createCatalogue(); }
    void cleanup() { dropCatalogue(); }

    void basketPanel() {
        auto w = openWindow();
        // Before anything is added, both the count footer in column 0 and the quantity footer read
        // 0.
        QCOMPARE(w->basketPanel()->rowCount(), 0);
        QCOMPARE(w->basketPanel()->footerText(0), QStringLiteral("0"));
        QCOMPARE(w->basketPanel()->footerText(w->basketPanel()->columnIndex(QStringLiteral("QTY"))),
                 QStringLiteral("0"));

        Item onList(11, QStringLiteral("NM-1"), QStringLiteral("Нордмаш"), QStringLiteral("Фильтр воздушный"),
                    QStringLiteral("срочно"));
        Item offList(14, QStringLiteral("X-9"), QStringLiteral("Ксенон"), QStringLiteral("Не в прайсе"),
                     QString());
        Item second(12, QStringLiteral("ZR-7"), QStringLiteral("Зенит"), QString(), QString());
        // Lines go straight into the shell's basket without a window command, so the panel has not
        // been told of them.
        m_shell->basket().setQuantity(&onList, 3);
        m_shell->basket().setQuantity(&offList, 2);
        m_shell->basket().setQuantity(&second, 1);
        QCOMPARE(w->basketPanel()->rowCount(), 0); // until the window is activated

        // A WindowActivate event is what makes the window refresh its basket panel and count
        // label.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(w.get(), &activate);
        DataGrid* panel = w->basketPanel();
        QCOMPARE(w->basketCountLabel()->text(), QStringLiteral("3"));
        QCOMPARE(panel->rowCount(), 3);
        QCOMPARE(panel->value(0, QStringLiteral("NUM")).toString(), QStringLiteral("NM-1"));
        QCOMPARE(panel->value(0, QStringLiteral("Info")).toString(), QStringLiteral("срочно"));
        // Row 2 is item 14, which is not on the price list, so its price and retail sum are null.
        QCOMPARE(panel->value(2, QStringLiteral("ID")).toInt(), 14);
        QVERIFY(panel->value(2, QStringLiteral("Price")).isNull());
        QVERIFY(panel->value(2, QStringLiteral("SumRozn")).isNull());
        const auto footer = [panel](const char* field) {
            return panel->footerText(panel->columnIndex(QLatin1String(field)));
        };
        QCOMPARE(footer("NUM"), QStringLiteral("3"));
        QCOMPARE(footer("QTY"), QStringLiteral("6"));
        // Retail sum is 3 × 200,00 for NM-1 plus 1 × 300,50 for ZR-7 = 900,50. The off-list item
        // adds nothing because its price is null.
        QCOMPARE(footer("SumRozn"), QStringLiteral("900,50"));
        QCOMPARE(footer("SumOtp"), QStringLiteral("810,00"));
        QCOMPARE(
            panel->view()->model()->index(0, panel->columnIndex(QStringLiteral("Price"))).data().toString(),
            QStringLiteral("200,00"));

        // Collapsed, the panel is not refreshed; opening its hot spot refreshes it.
        HotSpotSplitter* split = w->splitter(1);
        // Collapsing the hot spot of splitter 1 hides the panel, and activation then updates only
        // the count label.
        split->setHotSpotOpen(false);
        m_shell->basket().clear();
        QApplication::sendEvent(w.get(), &activate);
        QCOMPARE(w->basketCountLabel()->text(), QStringLiteral("0"));
        QCOMPARE(panel->rowCount(), 3);
        split->setHotSpotOpen(true);
        // Reopening the hot spot does not refresh the panel by itself, so the refresh is requested
        // explicitly.
        w->refreshBasketPanel();
        QCOMPARE(panel->rowCount(), 0);
    }

    void addToBasket() {
        auto w = openWindow();
        selectCategory(*w, 2);
        DataGrid* grid = w->priceGrid();
        grid->setCurrentRow(shownIds(grid).indexOf(10));
        grid->setFocus();

        // The quantity is supplied before the row is activated, so the add uses 4 instead of
        // asking for it. 4 × 100 gives the 400 retail sum.
        typeQuantity(QStringLiteral("4"));
        Q_EMIT grid->rowActivated(grid->currentRow());
        QCOMPARE(m_shell->basket().quantityOf(w->currentItem()), 4);
        QCOMPARE(w->basketCountLabel()->text(), QStringLiteral("1"));
        QCOMPARE(w->basketPanel()->rowCount(), 1);
        QCOMPARE(w->basketPanel()->value(0, QStringLiteral("SumRozn")).toDouble(), 400.0);

        // Enter in the grid, then quantity 0 removes the line.
        typeQuantity(QStringLiteral("0"));
        // Return in the grid is the keyboard path to the same add. A quantity of 0 deletes the
        // line instead of storing it.
        QTest::keyClick(grid->view(), Qt::Key_Return);
        QVERIFY(m_shell->basket().isEmpty());
        QCOMPARE(w->basketCountLabel()->text(), QStringLiteral("0"));
        QCOMPARE(w->basketPanel()->rowCount(), 0);

        // From the analog grid: an analog off the price list is refused; one on it goes in.
        ScriptedPrompts prompts;
        DataGrid* analogs = w->analogGrid();
        analogs->setCurrentRow(shownIds(analogs).indexOf(14));
        // Activating an off-list analog raises one prompt naming its number and leaves the basket
        // empty.
        Q_EMIT analogs->rowActivated(analogs->currentRow());
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Товар X-9 отсутствует в прайсе!"));
        QVERIFY(m_shell->basket().isEmpty());

        analogs->setCurrentRow(shownIds(analogs).indexOf(15));
        prompts.then(Answer::Yes); // 2 is more than its remains of 0
        typeQuantity(QStringLiteral("2"));
        // Act_CrossToBask adds the current analog. The line stores the analog item itself (id 15,
        // Q-5), not the price row that was current in the main grid.
        w->command(QStringLiteral("Act_CrossToBask"))->trigger();
        QCOMPARE(m_shell->basket().lineCount(), 1);
        const auto line = m_shell->basket().find(15);
        QVERIFY(line != m_shell->basket().end());
        QCOMPARE(line->second.qty, 2);
        QCOMPARE(line->second.item->name, QStringLiteral("Нордмаш"));
        QCOMPARE(line->second.item->num, QStringLiteral("Q-5"));
        QCOMPARE(w->basketCountLabel()->text(), QStringLiteral("1"));

        // No row: nothing is chosen.
        selectCategory(*w, 1);
        prompts.clear();
        w->command(QStringLiteral("Act_BuskAdd"))->trigger();
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Артикул не выбран"));
    }

    void viewBasketAsksTheShell() {
        auto w = openWindow();
        w->command(QStringLiteral("Act_ViewBasket"))->trigger();
        QCOMPARE(m_shell->basketWindowRequests, 1);
        // The same command is in both the price grid's and the tree's popup menus.
        QVERIFY(w->pricePopup()->actions().contains(w->command(QStringLiteral("Act_ViewBasket"))));
        QVERIFY(w->treePopup()->actions().contains(w->command(QStringLiteral("Act_ViewBasket"))));
    }

    void keys() {
        auto w = openWindow();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        selectCategory(*w, 2);

        w->categoryTree()->setFocus();
        // Return in the tree moves focus to the price grid.
        QTest::keyClick(w->categoryTree(), Qt::Key_Return);
        QVERIFY(w->priceGrid()->view()->hasFocus());

        // The keypad asterisk toggles between tree mode and list mode, so two presses bring tree
        // mode back.
        QTest::keyClick(w->priceGrid()->view(), Qt::Key_Asterisk, Qt::KeypadModifier);
        QVERIFY(!w->treeMode());
        QTest::keyClick(w->priceGrid()->view(), Qt::Key_Asterisk, Qt::KeypadModifier);
        QVERIFY(w->treeMode());
        // The "*" of the main keyboard is a search character, not the mode key.
        QTest::keyClick(w->priceGrid()->view(), Qt::Key_Asterisk);
        QVERIFY(w->treeMode());

        // Escape hides the window.
        QTest::keyClick(w->priceGrid()->view(), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

    // "Выборка" through the dialog, with and without clipboard capture.
    void filterCommand_data() {
        // Capture takes the clipboard into the dialog's number field only when it holds a digit
        // and has at most 50 characters, and clears the clipboard when it takes it. Otherwise the
        // field stays empty and the clipboard is left as it was.
        QTest::addColumn<bool>("capture");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("numberField");
        QTest::addColumn<QString>("clipboardAfter");
        QTest::newRow("captured") << true << "A-123"
                                  << "A-123"
                                  << "";
        QTest::newRow("no digit") << true << "ABC"
                                  << ""
                                  << "ABC";
        QTest::newRow("longer than 50")
            << true << QString(51, QLatin1Char('1')) << "" << QString(51, QLatin1Char('1'));
        QTest::newRow("not ticked") << false << "A-123"
                                    << ""
                                    << "A-123";
    }
    void filterCommand() {
        QFETCH(bool, capture);
        QFETCH(QString, clipboard);
        QFETCH(QString, numberField);
        QFETCH(QString, clipboardAfter);
        auto w = openWindow();
        w->clipboardCapture()->setChecked(capture);
        QGuiApplication::clipboard()->setText(clipboard);

        QString seen;
        // The callback records what capture put into the number field, then filters by description
        // alone.
        onNextDialog<PriceFilterDialog>([&seen](PriceFilterDialog& d) {
            seen = d.numberEdit->text();
            d.numberEdit->clear();
            d.descrEdit->setText(QStringLiteral("масл"));
            d.okButton->click();
        });
        w->command(QStringLiteral("Act_Filtr"))->trigger();
        QCOMPARE(seen, numberField);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
        // Applying a filter from list or tree leaves tree mode on. The tree is cut to the
        // categories 1, 2, 3 and 5.
        QVERIFY(w->filterOn());
        QVERIFY(w->treeMode());
        QCOMPARE(treeIds(w->categoryTree()), QList<int>({1, 2, 3, 5}));

        // Cancel in the dialog leaves the window as it was.
        const QString sql = w->itemListSql();
        onNextDialog<PriceFilterDialog>([](PriceFilterDialog& d) { d.reject(); });
        w->command(QStringLiteral("Act_Filtr"))->trigger();
        QCOMPARE(w->itemListSql(), sql);
        // Act_DisFiltr removes the filter again.
        w->command(QStringLiteral("Act_DisFiltr"))->trigger();
        QVERIFY(!w->filterOn());
    }

    // Find runs over the whole price list: each found row moves the tree to its category first.
    void findAndFindNextInTreeMode() {
        auto w = openWindow();
        selectCategory(*w, 3);
        ScriptedPrompts prompts;
        onNextDialog<PriceFindDialog>([](PriceFindDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Поиск"));
            d.descrEdit->setText(QStringLiteral("о"));
            d.okButton->click();
        });
        w->command(QStringLiteral("Act_Find"))->trigger();
        // A matching query stays open after the first hit, which is what Act_FindNext continues
        // from.
        QVERIFY(w->findQueryOpen());
        // Pairs of the tree's category id, from the item's UserRole data, and the grid's current
        // item id.
        const auto at = [&w] {
            return std::pair(w->categoryTree()->currentItem()->data(0, Qt::UserRole).toInt(),
                             w->priceGrid()->currentRowValue(QStringLiteral("ID")).toInt());
        };
        // Rows come in the statement's own order. Item 16's category is not in the tree: that step leaves
        // tree and grid where they were.
        QList<std::pair<int, int>> visited{at()};
        for (int i = 0; i < 4; ++i) {
            w->command(QStringLiteral("Act_FindNext"))->trigger();
            visited << at();
        }
        // Visits are sorted and deduplicated because the hits come in the statement's order and a
        // step over item 16 repeats the previous pair. Five visits give four distinct pairs.
        std::sort(visited.begin(), visited.end());
        visited.erase(std::unique(visited.begin(), visited.end()), visited.end());
        QCOMPARE(visited, (QList<std::pair<int, int>>{{2, 11}, {5, 12}, {5, 13}, {5, 15}}));
        QCOMPARE(prompts.count(), 0);

        // Past the last hit, Act_FindNext reports with an Information icon and no caption, and
        // closes the query.
        w->command(QStringLiteral("Act_FindNext"))->trigger();
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Больше нет записей, удовлетворяющих условию поиска!"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Information);
        QVERIFY(prompts.last().caption.isEmpty());
        QVERIFY(!w->findQueryOpen());
        // With the query closed, a further Act_FindNext does nothing, so there is still just one
        // prompt.
        w->command(QStringLiteral("Act_FindNext"))->trigger();
        QCOMPARE(prompts.count(), 1);
    }

    // No match reports at once; the filter is ignored; list mode finds in the shared list; the clipboard is
    // captured into the number field as for the filter.
    void findCases() {
        auto w = openWindow();
        ScriptedPrompts prompts;
        const auto find = [&w](const QString& number) {
            onNextDialog<PriceFindDialog>([number](PriceFindDialog& d) {
                // The dialog is cleared first because it may keep the previous criteria. A null
                // number leaves the number field empty.
                d.clear();
                if (!number.isNull())
                    d.numberEdit->setText(number);
                d.okButton->click();
            });
            w->command(QStringLiteral("Act_FindF"))->trigger();
        };
        // No match reports at once and leaves no query open.
        find(QStringLiteral("NOTHING"));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Больше нет записей, удовлетворяющих условию поиска!"));
        QVERIFY(!w->findQueryOpen());

        // A number with an apostrophe is a value, not statement text.
        find(QStringLiteral("Z'R"));
        QCOMPARE(prompts.count(), 2);

        w->showListMode();
        QTRY_VERIFY(loaded(w->priceGrid()));
        w->priceGrid()->setCurrentRow(0);
        // In list mode the find searches the list the grid shows. The lower-case "q-5" finds Q-5
        // (id 15) without a prompt.
        find(QStringLiteral("q-5"));
        QCOMPARE(prompts.count(), 2);
        QCOMPARE(w->priceGrid()->currentRowValue(QStringLiteral("ID")).toInt(), 15);

        // Under a filter that hides the found row the grid stays.
        w->applyFilter(filterOn(&FilterInput::number, QStringLiteral("~"), QStringLiteral("KV")).clause,
                       filterOn(&FilterInput::number, QStringLiteral("~"), QStringLiteral("KV")).params);
        QTRY_VERIFY(loaded(w->priceGrid()));
        QCOMPARE(shownIds(w->priceGrid()), QList<int>({10}));
        find(QStringLiteral("A-123"));
        QVERIFY(w->findQueryOpen());
        // The find still holds a hit and keeps its query open, but the filtered grid cannot show
        // that row, so the current row stays on item 10.
        QCOMPARE(w->priceGrid()->currentRowValue(QStringLiteral("ID")).toInt(), 10);

        w->clipboardCapture()->setChecked(true);
        QGuiApplication::clipboard()->setText(QStringLiteral("ZR-7"));
        QString seen;
        onNextDialog<PriceFindDialog>([&seen](PriceFindDialog& d) {
            seen = d.numberEdit->text();
            d.reject();
        });
        // Act_Find captures the clipboard as the filter does and clears it even when the dialog is
        // cancelled.
        w->command(QStringLiteral("Act_Find"))->trigger();
        QCOMPARE(seen, QStringLiteral("ZR-7"));
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        // Cancel keeps the previous find open.
        QVERIFY(w->findQueryOpen());
    }

    void copyNumbers() {
        auto w = openWindow();
        focusRow(*w, 2, 10);
        // Ctrl+C in the price grid copies only the item's number, not the row.
        QTest::keyClick(w->priceGrid()->view(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("KV-1"));
        w->analogGrid()->setCurrentRow(shownIds(w->analogGrid()).indexOf(14));
        // Act_CrossCopyNum copies the number of the current analog row.
        w->command(QStringLiteral("Act_CrossCopyNum"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("X-9"));
        QCOMPARE(w->pricePopup()->actions().first()->text(), QStringLiteral("Копировать номер"));
    }

    // Space opens the remains of the current row; the analog popup's command those of the analog.
    void remainsByBranch() {
        auto w = openWindow();
        focusRow(*w, 2, 10);
        // Space opens the remains window as a separate top-level child of the price window. The
        // label shows the total of 5 over its two branch rows.
        QTest::keyClick(w->priceGrid()->view(), Qt::Key_Space);
        auto* remains = w->findChild<BranchRemainsWindow*>();
        QVERIFY(remains);
        QVERIFY(remains->isWindow());
        QCOMPARE(remains->findChild<QLabel*>(QStringLiteral("lArt"))->text(), QStringLiteral("KV-1"));
        QCOMPARE(remains->findChild<QLabel*>(QStringLiteral("lRemAll"))->text(), QStringLiteral("5"));
        QCOMPARE(remains->grid()->rowCount(), 2);
        remains->close();
        // The child is destroyed on close, not only hidden, so it must disappear from the children
        // within the wait.
        QTRY_VERIFY(!w->findChild<BranchRemainsWindow*>());

        w->analogGrid()->setCurrentRow(shownIds(w->analogGrid()).indexOf(12));
        w->command(QStringLiteral("Act_CrossRems"))->trigger();
        remains = w->findChild<BranchRemainsWindow*>();
        QVERIFY(remains);
        QCOMPARE(remains->findChild<QLabel*>(QStringLiteral("lArt"))->text(), QStringLiteral("ZR-7"));
        // For the analog ZR-7 the price label shows 300,5 and no branch has remains.
        QCOMPARE(remains->findChild<QLabel*>(QStringLiteral("lPrice"))->text(), QStringLiteral("300,5"));
        QCOMPARE(remains->grid()->rowCount(), 0);
    }

    // F6 opens the stock of the current row with its analogs; the analog popup's command that of the analog.
    void stockWithAnalogs() {
        auto w = openWindow();
        focusRow(*w, 2, 10);
        // F6 opens the stock window for the current row with its analogs. The title ends with the
        // item's number.
        QTest::keyClick(w->priceGrid()->view(), Qt::Key_F6);
        auto* stock = w->findChild<AnalogStockWindow*>();
        QVERIFY(stock);
        QVERIFY(stock->isWindow());
        QCOMPARE(stock->windowTitle(), QStringLiteral("Наличие с заменами - KV-1"));
        // The part and its three direct analogs, the one off the price list last.
        QCOMPARE(stock->grid()->rowCount(), 4);
        QCOMPARE(stock->grid()->value(3, QStringLiteral("NUM")).toString(), QStringLiteral("X-9"));
        stock->close();
        QTRY_VERIFY(!w->findChild<AnalogStockWindow*>());

        w->analogGrid()->setCurrentRow(shownIds(w->analogGrid()).indexOf(12));
        w->command(QStringLiteral("Act_CrossAnalogStock"))->trigger();
        stock = w->findChild<AnalogStockWindow*>();
        QVERIFY(stock);
        QCOMPARE(stock->windowTitle(), QStringLiteral("Наличие с заменами - ZR-7"));
        // The analog counts the analogs of its own, so ZR-7 shows three.
        QCOMPARE(stock->stock().analogCount, 3);
    }

    // The workbooks of the three branches, read back from disk.
    void exportWorkbooks() {
        RecordingDesktop desktop;
        ScriptedPrompts prompts;
        // The export goes to a fixed name in the catalogue home, so every run below overwrites the
        // same file.
        const QString path = QDir(m_home->path()).filePath(QStringLiteral("Прайс.xlsx"));
        auto w = openWindow();
        selectCategory(*w, 2);

        // Cancel: nothing written.
        prompts.then(Answer::Cancel);
        // In tree mode the export first asks whether to export the whole list. Cancel writes
        // nothing.
        w->exportPriceList();
        QCOMPARE(prompts.last().text, QStringLiteral("Экспортировать весь прайс?"));
        QCOMPARE(prompts.last().caption, QStringLiteral("Вопрос"));
        QCOMPARE(prompts.last().buttons, Prompts::Buttons::YesNoCancel);
        QVERIFY(!QFile::exists(path));

        // No: the category, its name two rows below the data in the second column.
        prompts.then(Answer::No);
        // No exports only the selected category. Its 5 rows are the header, two data rows, an
        // empty row and the category name in column 1.
        w->exportPriceList();
        XlsxSheet sheet = readXlsx(path);
        QVERIFY2(sheet.ok, qPrintable(sheet.error));
        QCOMPARE(sheet.rowTexts(0),
                 QStringList({"№", "Производитель", "Описание", "Цена Розничная", "Цена со скидкой",
                              "Группа скидок", "Остаток Москва", "Остаток Вся сеть", "Акция"}));
        QCOMPARE(sheet.text(1, 0), QStringLiteral("KV-1"));
        QCOMPARE(sheet.cell(2, 3).value.toDouble(), 200.0);
        QCOMPARE(sheet.cell(2, 3).type, QStringLiteral("number"));
        // Prices are number cells with a two-decimal thousands format.
        QCOMPARE(sheet.cell(2, 3).format, QStringLiteral("#,##0.00"));
        QCOMPARE(sheet.text(4, 1), QStringLiteral("Категория: Фильтры"));
        QCOMPARE(sheet.rowCount, 5);
        QCOMPARE(desktop.urls().size(), 1);
        QCOMPARE(desktop.urls().last(), QUrl::fromLocalFile(path));

        // Yes: the whole list with the category column, the total one row below in the first column.
        prompts.then(Answer::Yes);
        // Yes exports all six items with the category column inserted just before the promotion
        // column. Header + 6 rows + total gives 8 rows.
        w->exportPriceList();
        sheet = readXlsx(path);
        QVERIFY2(sheet.ok, qPrintable(sheet.error));
        const QStringList captions = sheet.rowTexts(0);
        const int category = int(captions.indexOf(QStringLiteral("Группа товаров")));
        QVERIFY(category > 0);
        QCOMPARE(captions.indexOf(QStringLiteral("Акция")), category + 1);
        QCOMPARE(sheet.rowCount, 8);
        QStringList categories;
        for (int r = 1; r <= 6; ++r)
            categories << sheet.text(r, category);
        QCOMPARE(categories.count(QStringLiteral("Моторные")), 3);
        QCOMPARE(sheet.text(7, 0), QStringLiteral("Всего: 6"));
        // The category column is made wider than the number column.
        QVERIFY(sheet.widths.value(category) > sheet.widths.value(0));
        QCOMPARE(desktop.urls().size(), 2);

        // List mode: the grid's rows in its order.
        w->showListMode();
        QTRY_VERIFY(loaded(w->priceGrid()));
        const int before = int(prompts.count());
        // Outside tree mode there is no question: the grid's rows are written in the grid's
        // current order.
        w->exportPriceList();
        QCOMPARE(prompts.count(), before); // no question outside tree mode
        sheet = readXlsx(path);
        QVERIFY2(sheet.ok, qPrintable(sheet.error));
        QCOMPARE(sheet.rowCount, 8);
        for (int r = 0; r < 6; ++r)
            QCOMPARE(sheet.text(r + 1, 0), w->priceGrid()->value(r, QStringLiteral("NUM")).toString());
        QCOMPARE(sheet.text(7, 0), QStringLiteral("Всего: 6"));
        QCOMPARE(desktop.urls().size(), 3);
    }

    // The whole price list longer than a sheet goes on over further sheets, each under the same header,
    // and reads back as the one-sheet export.
    void wholeListOnFurtherSheets() {
        RecordingDesktop desktop;
        ScriptedPrompts prompts;
        auto w = openWindow();
        selectCategory(*w, 2);
        prompts.then(Answer::Yes);
        w->exportPriceList();
        // The single-sheet export is the reference that the split workbook must match row for row.
        const XlsxSheet whole = readXlsx(QDir(m_home->path()).filePath(QStringLiteral("Прайс.xlsx")));
        QVERIFY2(whole.ok, qPrintable(whole.error));
        QCOMPARE(whole.rowCount, 8); // six rows and the total

        const QString path = QDir(m_home->path()).filePath(QStringLiteral("Прайс по листам.xlsx"));
        {
            xlsx::Workbook book(path);
            // At 4 rows a sheet, each sheet holds the header and three data rows, so the six rows
            // need two sheets.
            book.setSheetRows(4);
            // Rows come straight from the whole-list statement without the window's total row. The
            // call returns the number of data rows written.
            QCOMPARE(writeStatementRows(w->wholeListFields(), m_catalogue->connection.path(),
                                        exportAllStatement(), {}, book),
                     6);
            book.save();
        }
        const QList<XlsxSheet> sheets = readXlsxSheets(path);
        QCOMPARE(sheets.size(), 2);
        // Further sheets take the first title with " (2)" and so on appended. Every sheet freezes
        // the header row at A2.
        QCOMPARE(sheets.at(0).title, QStringLiteral("Прайс по листам"));
        QCOMPARE(sheets.at(1).title, QStringLiteral("Прайс по листам (2)"));
        QList<QStringList> rows;
        for (const XlsxSheet& sheet : sheets) {
            QVERIFY2(sheet.ok, qPrintable(sheet.error));
            QCOMPARE(sheet.rowTexts(0), whole.rowTexts(0));
            QCOMPARE(sheet.frozenAt, QStringLiteral("A2"));
            QCOMPARE(sheet.rowCount, 4);
            for (int r = 1; r < sheet.rowCount; ++r)
                rows << sheet.rowTexts(r);
        }
        QList<QStringList> expected;
        for (int r = 1; r <= 6; ++r)
            expected << whole.rowTexts(r);
        QCOMPARE(rows, expected);
    }

    // A workbook held open by a spreadsheet program stays as it is.
    void exportToAFileHeldOpen() {
        RecordingDesktop desktop;
        ScriptedPrompts prompts;
        const QString path = QDir(m_home->path()).filePath(QStringLiteral("Прайс.xlsx"));
        // An empty LibreOffice-style lock file next to the target makes the file count as held
        // open by a spreadsheet program.
        QFile lock(QDir(m_home->path()).filePath(QStringLiteral(".~lock.Прайс.xlsx#")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
        auto w = openWindow();
        selectCategory(*w, 2);

        prompts.then(Answer::No);
        // The category export reports a general creation error with an Error icon.
        w->exportPriceList();
        QCOMPARE(prompts.last().text, QStringLiteral("Ошибка создания Excel-файла!"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);

        prompts.then(Answer::Yes);
        // The whole-list export names the file to close with a Warning icon and no caption.
        // Neither attempt writes the file or opens anything.
        w->exportPriceList();
        QCOMPARE(prompts.last().text, QStringLiteral("Закройте файл ") + path);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Warning);
        QVERIFY(prompts.last().caption.isEmpty());
        QVERIFY(!QFile::exists(path));
        QVERIFY(desktop.urls().isEmpty());
    }
};

QTEST_MAIN(TstPriceCommands)
#include "tst_pricecommands.moc"
