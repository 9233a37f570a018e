/*
 * Exercises the order journal window over three stored orders. storeEntries saves a draft, a sent
 * order and an invoice on consecutive dates. Each test opens the journal through the fixture,
 * drives it through actions and child widgets found by object name, and checks the grids, the
 * database rows, the recorded prompts, the exported workbooks and the clipboard. Dialogs are
 * answered by handlers registered with onNextDialog before the action that opens them, and
 * questions by answers set on the prompts recorder. Keys 1 to 3 follow the save order, and the
 * journal lists them newest first.
 */
#include "OrderWindowFixture.h"

#include "support/ColumnCheck.h"

#include "support/XlsxReader.h"

#include "orders/ui/DraftChooser.h"
#include "orders/OrderStore.h"
#include "orders/ui/PeriodDialog.h"
#include "orders/ui/PutIntoBasket.h"
#include "platform/ui/QueryRowsModel.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QTableView>

using Answer = Prompts::Answer;

// The fixture base is inherited privately; each test slot starts with openWindows and ends with
// closeWindows.
class TestOrderJournal : public QObject, OrderWindowFixture {
    Q_OBJECT

    // A draft (item 12), a sent order (items 10, 11) and an invoice (item 13, confirmed 3 of 4), dated
    // 1, 2 and 3 November 2026.
    void storeEntries() {
        // One basket is reused and cleared between orders, so each save takes only its own lines.
        Basket b;
        OrderFixture::put(b, 12, 5, QStringLiteral("черновик"));
        // The fourth and fifth arguments are 0 and the order date; keys come out 1, 2 and 3 in
        // save order.
        QCOMPARE(saveOrder(conn(), orderLinesOf(b), OrderStatus::Draft, 0, QDate(2026, 11, 1)), 1);
        b.clear();
        OrderFixture::put(b, 10, 2);
        OrderFixture::put(b, 11, 1);
        QCOMPARE(saveOrder(conn(), orderLinesOf(b), OrderStatus::Sent, 0, QDate(2026, 11, 2)), 2);
        b.clear();
        OrderFixture::put(b, 13, 4);
        QCOMPARE(saveOrder(conn(), orderLinesOf(b), OrderStatus::Sent, 0, QDate(2026, 11, 3)), 3);
        // Direct SQL turns order 3 into an invoice: STATUS 2 with number С-1 and total 15.
        conn().execute(
            QStringLiteral("update ZAKAZ set STATUS = 2, NUM = 'С-1', SUM_CONF = 15 where ID = 3"));
        // The confirmed quantity of 3 against the ordered 4 is what makes this line count as
        // unconfirmed.
        conn().execute(QStringLiteral("update TOV set REALQTY = 3, REALPRICE = 5 where ID_ZAKAZA = 3"));
    }
    void selectKey(OrderJournalWindow* j, int key) {
        // locate returns the model row holding the key, or a negative number when no row holds it,
        // which fails the test.
        const int row =
            qobject_cast<QueryRowsModel*>(j->ordersGrid()->model())->locate(QStringLiteral("ID"), key);
        QVERIFY(row >= 0);
        j->ordersGrid()->setCurrentRow(row);
    }

private Q_SLOTS:
    void init() { openWindows(); }
    void cleanup() { closeWindows(); }

    void listsThePeriod() {
        storeEntries();
        OrderJournalWindow* j = openJournal();
        QVERIFY(j);
        QCOMPARE(j->windowTitle(), QStringLiteral("Статистика заказов"));
        // The period starts at the earliest stored order date.
        QCOMPARE(j->periodStart(), QDate(2026, 11, 1));
        // The period ends today at the earliest: what is sent while the window is open is listed.
        QCOMPARE(j->periodEnd(), std::max(QDate(2026, 11, 3), QDate::currentDate()));
        // Newest first: 3, 2, 1 by their dates of 3, 2 and 1 November.
        QCOMPARE(column(j->ordersGrid(), QStringLiteral("ID")), QStringList({"3", "2", "1"}));
        QCOMPARE(column(j->ordersGrid(), QStringLiteral("stat")),
                 QStringList({"Счет", "Отправленный заказ", "Черновик"}));
        QCOMPARE(column(j->ordersGrid(), QStringLiteral("DATA")).first(), QStringLiteral("03.11.2026"));
        // Registered before Act_Date is triggered, so the handler sets both dates to 2 November
        // and confirms the dialog.
        onNextDialog<PeriodDialog>([](PeriodDialog& d) {
            d.findChild<QDateEdit*>(QStringLiteral("DEBeg"))->setDate(QDate(2026, 11, 2));
            d.findChild<QDateEdit*>(QStringLiteral("DEEnd"))->setDate(QDate(2026, 11, 2));
            d.findChild<QPushButton*>(QStringLiteral("btOK"))->click();
        });
        j->findChild<QAction*>(QStringLiteral("Act_Date"))->trigger();
        QCOMPARE(column(j->ordersGrid(), QStringLiteral("ID")), QStringList{"2"});
        // Order 2 is the only row left, and the lines grid follows it with its two lines.
        QCOMPARE(column(j->linesGrid(), QStringLiteral("NUM")), QStringList({"АБ-100", "АБ-100"}));
    }

    // At the default size every column is whole; the text columns take the width, not the last one.
    // On its own, so that the test screen's size does not bound it.
    void columnsReadableAtDefaultSize() {
        storeEntries();
        // Made directly rather than through openJournal, and owned here, so it is destroyed when
        // the test ends.
        const auto journal = std::make_unique<OrderJournalWindow>(*m_main);
        OrderJournalWindow* j = journal.get();
        j->show();
        QVERIFY(QTest::qWaitForWindowExposed(j));
        // Row 1 is order 2, newest first, whose two lines fill the lines grid for the column
        // check.
        j->ordersGrid()->setCurrentRow(1);
        QVERIFY(j->linesGrid()->rowCount() > 0);
        for (const DataGrid* grid : {j->ordersGrid(), j->linesGrid()}) {
            // Each entry names a column that does not read whole at this size.
            const QStringList faults = unreadableColumns(grid);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        }
        const QHeaderView* orders = j->ordersGrid()->view()->horizontalHeader();
        const int invoiceSum = j->ordersGrid()->columnIndex(QStringLiteral("SUM_CONF"));
        // Not stretched: its given width, or what its caption beside the sort arrow needs.
        QVERIFY(orders->sectionSize(invoiceSum) <= j->ordersGrid()->column(invoiceSum).width + 20);
        const QHeaderView* lines = j->linesGrid()->view()->horizontalHeader();
        const int descr = j->linesGrid()->columnIndex(QStringLiteral("DESCR"));
        const int realPrice = j->linesGrid()->columnIndex(QStringLiteral("RealPrice"));
        // The description column takes the spare width, so it is at least its given width.
        QVERIFY(lines->sectionSize(descr) >= j->linesGrid()->column(descr).width);
        QVERIFY(lines->sectionSize(realPrice) <= j->linesGrid()->column(realPrice).width + 20);
    }

    void emptyJournal() {
        OrderJournalWindow* j = openJournal();
        // With nothing stored, the period is today to today.
        QCOMPARE(j->periodStart(), QDate::currentDate());
        QCOMPARE(j->periodEnd(), QDate::currentDate());
        QCOMPARE(j->ordersGrid()->rowCount(), 0);
        QCOMPARE(j->linesGrid()->rowCount(), 0);
    }

    // Each row gives the order opened, whether the basket already holds item 14, the answer to
    // every question, the basket lines afterwards as item:quantity, whether the basket window is
    // read-only, the keys still listed and the number of questions asked.
    void openEntry_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("basketFilled");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("basketAfter");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<int>("questions");
        // An empty basket needs no question; draft 1 moves into the basket and leaves the journal.
        QTest::newRow("draft, empty basket")
            << 1 << false << int(Answer::No) << QStringList{"12:5"} << false << QStringList{"3", "2"} << 0;
        // Answering No discards the basket's item 14 before the draft is loaded.
        QTest::newRow("draft, basket dropped")
            << 1 << true << int(Answer::No) << QStringList{"12:5"} << false << QStringList{"3", "2"} << 1;
        // Answering Yes saves item 14 as draft 4, listed first since it is dated today.
        QTest::newRow("draft, basket saved") << 1 << true << int(Answer::Yes) << QStringList{"12:5"} << false
                                             << QStringList{"4", "3", "2"} << 1; // the new draft is dated today
        // A sent order opens as a read-only copy without asking and stays in the journal.
        QTest::newRow("sent order") << 2 << true << int(Answer::Yes) << QStringList{"10:2", "11:1"} << true
                                    << QStringList{"3", "2", "1"} << 0;
    }
    void openEntry() {
        QFETCH(int, key);
        QFETCH(bool, basketFilled);
        QFETCH(int, answer);
        storeEntries();
        if (basketFilled)
            put(14, 9);
        OrderJournalWindow* j = openJournal();
        selectKey(j, key);
        // The same answer is given to every question the action asks.
        m_prompts->setFallback(Answer(answer));
        j->findChild<QAction*>(QStringLiteral("Act_OpenDraft"))->trigger();
        settle();
        QTEST(basketLines(basket()), "basketAfter");
        QVERIFY(basketWindow());
        QTEST(basketWindow()->isReadOnly(), "readOnly");
        QTEST(int(m_prompts->count()), "questions");
        QStringList listed = column(j->ordersGrid(), QStringLiteral("ID"));
        // Only the saved-basket case stores a fourth order, a draft holding item 14 with quantity
        // 9.
        if (basketFilled && answer == int(Answer::Yes) && key == 1) {
            // the dropped basket became a draft of its own
            QCOMPARE(rows(QStringLiteral("select STATUS from ZAKAZ where ID = 4")), QStringList{"0"});
            QCOMPARE(rows(QStringLiteral("select ID_ITEM, QTY from TOV where ID_ZAKAZA = 4")),
                     QStringList{"14\t9"});
        } else {
            QCOMPARE(count(QStringLiteral("ZAKAZ where ID = 4")), 0);
        }
        QTEST(listed, "listed");
        // Opening draft 1 removes its stored line; opening order 2 leaves draft 1's single line in
        // place.
        QCOMPARE(count(QStringLiteral("TOV where ID_ZAKAZA = 1")), key == 1 ? 0 : 1);
    }

    void deleteTakesSelectedWithLines() {
        storeEntries();
        OrderJournalWindow* j = openJournal();
        auto* selection = j->ordersGrid()->view()->selectionModel();
        selection->clearSelection();
        // Rows 0 and 2 hold orders 3 and 1, newest first.
        for (int row : {0, 2})
            selection->select(j->ordersGrid()->view()->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Deletion asks nothing and removes the chosen orders with their lines, leaving only order
        // 2.
        j->findChild<QAction*>(QStringLiteral("Act_Del"))->trigger();
        QCOMPARE(column(j->ordersGrid(), QStringLiteral("ID")), QStringList{"2"});
        QCOMPARE(rows(QStringLiteral("select distinct ID_ZAKAZA from TOV")), QStringList{"2"});
        QCOMPARE(m_prompts->count(), 0);
    }

    // Lines of an invoice whose confirmed quantity differs are yellow; drafts and sent orders are not
    // coloured.
    void unconfirmedLinesAreYellow() {
        storeEntries();
        // Order 2 becomes an invoice: item 10 is confirmed 4 against 2 ordered and item 11 is
        // confirmed 1 against 1.
        conn().execute(QStringLiteral("update ZAKAZ set STATUS = 2 where ID = 2"));
        conn().execute(QStringLiteral("update TOV set REALQTY = 4 where ID_ZAKAZA = 2 and ID_ITEM = 10"));
        conn().execute(QStringLiteral("update TOV set REALQTY = 1 where ID_ZAKAZA = 2 and ID_ITEM = 11"));
        // Draft 1's confirmed 0 differs from its 5, yet drafts stay uncoloured.
        conn().execute(QStringLiteral("update TOV set REALQTY = 0 where ID_ZAKAZA = 1"));
        OrderJournalWindow* j = openJournal();
        selectKey(j, 3);
        // Invoice 3's one line is yellow for 3 against 4.
        QCOMPARE(j->linesGrid()->rowStyle(0).background, QColor(0xFF, 0xFF, 0x00));
        selectKey(j, 2);
        QCOMPARE(j->linesGrid()->rowStyle(0).background, QColor(0xFF, 0xFF, 0x00));
        // Item 11 matches its order, so its row has no background.
        QVERIFY(!j->linesGrid()->rowStyle(1).background.isValid());
        selectKey(j, 1);
        QVERIFY(!j->linesGrid()->rowStyle(0).background.isValid());
    }

    void exportsAndCopy() {
        storeEntries();
        OrderJournalWindow* j = openJournal();
        // Orders 2 and 3 only, so the sheet holds a header and two rows.
        j->setPeriod(QDate(2026, 11, 2), QDate(2026, 11, 3));
        j->exportOrders();
        const XlsxSheet orders = readXlsx(j->ordersExportPath());
        QVERIFY2(orders.ok, qPrintable(orders.error));
        QCOMPARE(QFileInfo(j->ordersExportPath()).fileName(), QStringLiteral("Статистика заказов.xlsx"));
        QCOMPARE(orders.rowTexts(0), QStringList({"№", "Дата", "Сумма заказа", "№ счета", "Сумма счета"}));
        QCOMPARE(orders.rowCount, 3);
        // Row 1 is order 3, newest first, and column 3 holds its invoice number.
        QCOMPARE(orders.cell(1, 3).value.toString(), QStringLiteral("С-1"));
        // A spreadsheet user's workbook: a named sheet, the header in view with a filter, dates as dates.
        QCOMPARE(orders.title, QStringLiteral("Статистика заказов"));
        QCOMPARE(orders.frozenAt, QStringLiteral("A2"));
        // The filter spans the header and both rows across the five columns A to E.
        QCOMPARE(orders.autoFilter, QStringLiteral("A1:E3"));
        QCOMPARE(orders.cell(1, 1).type, QStringLiteral("date"));
        QCOMPARE(orders.text(1, 1), QStringLiteral("2026-11-03 00:00:00"));
        QCOMPARE(orders.cell(1, 0).type, QStringLiteral("number"));
        selectKey(j, 2);
        j->exportLines();
        // The lines file is named after order 2's date.
        QCOMPARE(QFileInfo(j->linesExportPath()).fileName(), QStringLiteral("Заказ_02.11.2026.xlsx"));
        const XlsxSheet lines = readXlsx(j->linesExportPath());
        QVERIFY2(lines.ok, qPrintable(lines.error));
        QCOMPARE(lines.rowCount, 3);
        // Each export is handed to the desktop to open once, giving two URLs.
        QCOMPARE(m_desktop->urls().size(), 2);
        // Act_CopyToBuf copies from the current line, row 1 here.
        j->linesGrid()->setCurrentRow(1);
        j->findChild<QAction*>(QStringLiteral("Act_CopyToBuf"))->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("АБ-100"));
    }

    void lockedExportOpensNothing_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("basket") << "basket";
        QTest::newRow("journal") << "orders";
        QTest::newRow("journal lines") << "lines";
    }
    // After "Закройте файл" nothing is written and nothing is opened: the file the user has open stays his.
    void lockedExportOpensNothing() {
        QFETCH(QString, which);
        storeEntries();
        // The basket holds a line, so the basket export has something to write.
        put(12, 2);
        BasketWindow* b = which == "basket" ? openBasketWindow() : nullptr;
        OrderJournalWindow* j = which == "basket" ? nullptr : openJournal();
        if (j) {
            j->setPeriod(QDate(2026, 11, 1), QDate(2026, 11, 3));
            selectKey(j, 2);
        }
        // Each case picks the path its export would write to.
        const QString path = b                   ? b->exportPath()
                             : which == "orders" ? j->ordersExportPath()
                                                 : j->linesExportPath();
        const QFileInfo info(path);
        QFile lock(info.absolutePath() + QStringLiteral("/.~lock.") + info.fileName() + QLatin1Char('#'));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
        m_prompts->clear();
        if (b)
            b->exportBasket();
        else if (which == "orders")
            j->exportOrders();
        else
            j->exportLines();
        // One warning naming the path, with no file written and nothing opened.
        QCOMPARE(m_prompts->count(), 1);
        QCOMPARE(m_prompts->last().text, QStringLiteral("Закройте файл ") + path);
        QCOMPARE(m_prompts->last().icon, Prompts::Icon::Warning);
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(m_desktop->urls().isEmpty());
    }

    // Each row gives the item put into the basket, the quantity typed and the basket lines that
    // result.
    void quantityDialogOffersTheDraftChooser_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("lines");
        // Another part joins the draft's 12:5 as 14:1.
        QTest::newRow("another part") << 14 << "1" << QStringList{"12:5", "14:1"};
        // The typed quantity is not lost to the draft's: it comes on top of it, and the draft's note stays.
        QTest::newRow("the draft's part") << 12 << "2" << QStringList{"12:7"};
    }
    // Starting an empty basket with drafts stored offers them; No opens the chooser, which fills the basket.
    void quantityDialogOffersTheDraftChooser() {
        QFETCH(int, item);
        QFETCH(QString, typed);
        QFETCH(QStringList, lines);
        storeEntries();
        // The queued No answers the question about starting a new order, which opens the draft
        // chooser.
        m_prompts->then(Answer::No);
        onNextDialog<QuantityDialog>([typed](QuantityDialog& d) {
            d.findChild<QLineEdit*>(QStringLiteral("value"))->setText(typed);
            // Registered inside the quantity dialog's handler, before its OK click opens the
            // chooser; the one stored draft shows with its one line.
            onNextDialog<DraftChooser>([](DraftChooser& chooser) {
                QCOMPARE(chooser.draftsGrid()->rowCount(), 1);
                QCOMPARE(chooser.linesGrid()->rowCount(), 1);
                chooser.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            });
            d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        const Item it = this->item(item);
        QVERIFY(putIntoBasket(*m_main, *m_catalogue, &it, BasketSource::PriceRow, m_main.get()));
        QCOMPARE(m_prompts->records().first().text, QStringLiteral("Начать новый заказ?"));
        QCOMPARE(basketLines(basket()), lines);
        const Item draftPart = this->item(12);
        // The draft's note travels with its line into the basket.
        QCOMPARE(basket().infoOf(&draftPart), QStringLiteral("черновик"));
        // Loading the draft removes it from the stored drafts.
        QCOMPARE(count(QStringLiteral("ZAKAZ where STATUS = 0")), 0);
    }
};

QTEST_MAIN(TestOrderJournal)
#include "tst_orderjournal.moc"
