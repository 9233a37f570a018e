/*
 * GUI tests of the basket window opened from the fixture's main window. Items go into the basket
 * with put, and the window shows them in a DataGrid with prices, sums, footer totals and status
 * panels. Actions and buttons, found by object name, edit, delete, undo, paste, mail, export and
 * save the lines. Questions are answered by the scripted prompts through a fallback or queued
 * answers, and the quantity dialog by an onNextDialog handler set up before the action that opens
 * it. Results are checked against the basket, the grid, the desktop's recorded URLs and the order
 * tables in the test database.
 */
#include "OrderWindowFixture.h"

#include "support/ColumnCheck.h"

#include "support/XlsxReader.h"

#include "orders/OrderStore.h"
#include "platform/ui/QueryRowsModel.h"

#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

using Answer = Prompts::Answer;

class TestBasketWindow : public QObject, OrderWindowFixture {
    Q_OBJECT

    // Items 10 (2 pcs), 12 (3 pcs, with a note) and 13 (off the price list, 4 pcs) in the basket window.
    BasketWindow* openFilled() {
        // The grid lists these in id order, so row 0 is item 10, row 1 item 12 and row 2 item 13;
        // changesAndUndo relies on row 1 being item 12.
        put(10, 2);
        put(12, 3, QStringLiteral("в коробке"));
        put(13, 4);
        return openBasketWindow();
    }

private Q_SLOTS:
    void init() { openWindows(); }
    void cleanup() { closeWindows(); }

    // Descriptions are shown whole, and at the default size every column is whole.
    void descriptionsWholeAndColumnsReadable() {
        const QString longText = QStringLiteral("Фильтр топливный тонкой очистки");
        CatalogueBuilder(conn()).item(20, QStringLiteral("ТФ-1"), QStringLiteral("ОМЕГА"), 0, longText);
        put(10, 2);
        put(20, 1);
        // On its own, so that the test screen's size does not bound it.
        const auto window = std::make_unique<BasketWindow>(*m_main);
        BasketWindow* w = window.get();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(column(w->grid(), QStringLiteral("DESCR")).contains(longText));
        const QStringList faults = unreadableColumns(w->grid());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        const int descr = w->grid()->columnIndex(QStringLiteral("DESCR"));
        const QFontMetrics metrics(w->grid()->view()->font());
        // The DESCR section must be wider than the long description's advance in the view's font,
        // so the whole text fits without eliding.
        QVERIFY(w->grid()->view()->horizontalHeader()->sectionSize(descr) >
                metrics.horizontalAdvance(longText));
    }

    void gridPricesSumsAndFooters() {
        BasketWindow* w = openFilled();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Корзина"));
        DataGrid* grid = w->grid();
        QCOMPARE(column(grid, QStringLiteral("NUM")), QStringList({"АБ-100", "вг-200/1", "ZZ-9"}));
        // Item 13 has no prices, so its price and sum cells are empty. Sums are quantity times
        // price: 2 × 100 = 200 and 3 × 7.5 = 22.5 retail; 2 × 90.5 = 181 and 3 × 7.25 = 21.75
        // discounted. The footers count 3 lines, 2 + 3 + 4 = 9 parts, 222,50 and 202,75. Raw
        // values use a dot, while the displayed model shows two decimals with a comma, right
        // aligned.
        QCOMPARE(column(grid, QStringLiteral("Price")), QStringList({"100", "7.5", ""}));
        QCOMPARE(column(grid, QStringLiteral("RealPrice")), QStringList({"90.5", "7.25", ""}));
        QCOMPARE(column(grid, QStringLiteral("SumRozn")), QStringList({"200", "22.5", ""}));
        QCOMPARE(column(grid, QStringLiteral("SumOtp")), QStringList({"181", "21.75", ""}));
        QCOMPARE(grid->footerText(grid->columnIndex(QStringLiteral("NUM"))), QStringLiteral("3"));
        QCOMPARE(grid->footerText(grid->columnIndex(QStringLiteral("QTY"))), QStringLiteral("9"));
        QCOMPARE(grid->footerText(grid->columnIndex(QStringLiteral("SumRozn"))), QStringLiteral("222,50"));
        QCOMPARE(grid->footerText(grid->columnIndex(QStringLiteral("SumOtp"))), QStringLiteral("202,75"));
        const QModelIndex sum = grid->view()->model()->index(0, grid->columnIndex(QStringLiteral("SumOtp")));
        QCOMPARE(sum.data().toString(), QStringLiteral("181,00"));
        QVERIFY(Qt::Alignment(sum.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignRight);
        QCOMPARE(find<QLabel>(w, "itemsPanel")->text(), QStringLiteral("Всего наименований: 3"));
        QCOMPARE(find<QLabel>(w, "partsPanel")->text(), QStringLiteral("Всего деталей: 9"));
    }

    // With row 1 (item 12) current: edit to 7 changes its quantity, edit to 0 drops the line,
    // delete removes it, delete selected removes rows 0 and 2, and delete all empties the basket.
    void changesAndUndo_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("edit") << "edit 7" << QStringList{"10:2", "12:7", "13:4"};
        QTest::newRow("edit to 0") << "edit 0" << QStringList{"10:2", "13:4"};
        QTest::newRow("delete current") << "delete" << QStringList{"10:2", "13:4"};
        QTest::newRow("delete selected") << "delete selected" << QStringList{"12:3"};
        QTest::newRow("delete all") << "delete all" << QStringList{};
    }
    void changesAndUndo() {
        QFETCH(QString, change);
        BasketWindow* w = openFilled();
        auto* back = find<QAction>(w, "tbbBack");
        QVERIFY(!back->isEnabled());
        w->grid()->setCurrentRow(1); // item 12
        if (change.startsWith(QLatin1String("edit"))) {
            m_prompts->setFallback(Answer::Yes); // over the remains
            // The handler is registered before tbbEdit is triggered, because the trigger opens the
            // dialog. It types the word after "edit" as the quantity, sets a new note and presses
            // OK.
            onNextDialog<QuantityDialog>([&](QuantityDialog& d) {
                d.findChild<QLineEdit*>(QStringLiteral("value"))
                    ->setText(change.section(QLatin1Char(' '), 1));
                d.findChild<QLineEdit*>(QStringLiteral("edtInfo"))->setText(QStringLiteral("новое"));
                d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            });
            find<QAction>(w, "tbbEdit")->trigger();
        } else if (change == QLatin1String("delete")) {
            find<QAction>(w, "Act_Del")->trigger();
        } else if (change == QLatin1String("delete selected")) {
            auto* selection = w->grid()->view()->selectionModel();
            selection->clearSelection();
            // Selecting index (row, 1) with the Rows flag selects whole rows 0 and 2 (items 10 and
            // 13), so Act_Del removes the selection instead of current row 1.
            for (int row : {0, 2})
                selection->select(w->grid()->view()->model()->index(row, 1),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
            find<QAction>(w, "Act_Del")->trigger();
        } else {
            find<QAction>(w, "tbbDeleteAll")->trigger();
        }
        QTEST(basketLines(basket()), "after");
        if (change == QLatin1String("edit 7"))
            QCOMPARE(basket().at(12).item->info, QStringLiteral("новое"));
        QCOMPARE(w->grid()->rowCount(), basket().lineCount());
        // One change enables tbbBack; one trigger restores all three lines with item 12's original
        // note and disables it again.
        QVERIFY(back->isEnabled());
        back->trigger();
        QCOMPARE(basketLines(basket()), QStringList({"10:2", "12:3", "13:4"}));
        QCOMPARE(basket().at(12).item->info, QStringLiteral("в коробке"));
        QVERIFY(!back->isEnabled());
        QCOMPARE(w->grid()->rowCount(), 3);
    }

    void commandStatesFollowTheRows() {
        BasketWindow* w = openBasketWindow();
        for (const char* name : {"tbbEdit", "Act_Del", "tbbDeleteAll", "ToolButton2", "ToolButton3"})
            QVERIFY2(!find<QAction>(w, name)->isEnabled(), name);
        // An empty basket has nothing to save or send.
        for (const char* name : {"BitBtn1", "BitBtn2"})
            QVERIFY2(!find<QPushButton>(w, name)->isEnabled(), name);
        put(10, 1);
        // put changes only the basket, so refreshBasketWindow is called before the command states
        // are checked again.
        m_main->refreshBasketWindow();
        for (const char* name : {"tbbEdit", "Act_Del", "tbbDeleteAll", "ToolButton2", "ToolButton3"})
            QVERIFY2(find<QAction>(w, name)->isEnabled(), name);
        for (const char* name : {"BitBtn1", "BitBtn2"})
            QVERIFY2(find<QPushButton>(w, name)->isEnabled(), name);
        QVERIFY(find<QAction>(w, "N1")->isVisible());
        QVERIFY(!find<QAction>(w, "N5")->isVisible());
    }

    // BitBtn2 saves the lines as draft 1 with STATUS 0 and one TOV row per line. After settle the
    // basket is empty, the window is gone and the status bar names the draft.
    void saveDraftEmptiesAndCloses() {
        BasketWindow* w = openFilled();
        find<QPushButton>(w, "BitBtn2")->click();
        settle();
        QVERIFY(basket().isEmpty());
        QVERIFY(!m_main->basketWindow());
        QCOMPARE(rows(QStringLiteral("select ID, STATUS from ZAKAZ")), QStringList{"1\t0"});
        QCOMPARE(count(QStringLiteral("TOV")), 3);
        QCOMPARE(m_main->statusBar()->currentMessage(), QStringLiteral("Черновик №1 сохранён"));
    }

    // With an empty basket neither save (BitBtn2) nor send (BitBtn1) writes an order or starts
    // sending.
    void emptyBasketSavesNothing() {
        BasketWindow* w = openBasketWindow();
        find<QPushButton>(w, "BitBtn2")->click();
        find<QPushButton>(w, "BitBtn1")->click();
        QCOMPARE(count(QStringLiteral("ZAKAZ")), 0);
        QVERIFY(!w->isSending());
    }

    void readOnlyViewOfAStoredOrder() {
        put(10, 2);
        // The stored order has Sent status, so opening it from the journal shows it read-only.
        // Editing, undo and paste are disabled and both buttons are hidden, while export stays
        // available.
        const int key = saveOrder(conn(), orderLinesOf(basket()), OrderStatus::Sent);
        basket().clear();
        OrderJournalWindow* journal = openJournal();
        QVERIFY(journal);
        QCOMPARE(journal->ordersGrid()->currentRowValue(QStringLiteral("ID")).toInt(), key);
        journal->openCurrent();
        BasketWindow* w = basketWindow();
        QVERIFY(w && w->isReadOnly());
        QVERIFY(m_main->basketReadOnly());
        for (const char* name : {"tbbEdit", "Act_Del", "tbbDeleteAll", "tbbBack", "tbbPaste"})
            QVERIFY2(!find<QAction>(w, name)->isEnabled(), name);
        QVERIFY(find<QPushButton>(w, "BitBtn1")->isHidden());
        QVERIFY(find<QPushButton>(w, "BitBtn2")->isHidden());
        QVERIFY(find<QAction>(w, "ToolButton3")->isEnabled());
        QCOMPARE(basketLines(basket()), QStringList{"10:2"});
        // Closing the read-only view clears the basket without writing another order: ZAKAZ still
        // holds one row.
        find<QPushButton>(w, "btnOK")->click();
        settle();
        QVERIFY(basket().isEmpty());
        QCOMPARE(count(QStringLiteral("ZAKAZ")), 1);
    }

    // Without a mail program the user is told so and given the address to write to.
    void mailWithoutMailProgramGivesTheAddress() {
        put(10, 1);
        BasketWindow* w = openBasketWindow();
        // The desktop made with false still records the single mailto attempt, after which the
        // window shows exactly one prompt carrying the address.
        RecordingDesktop noMailProgram(false);
        find<QAction>(w, "ToolButton2")->trigger();
        QCOMPARE(noMailProgram.urls().size(), 1);
        QCOMPARE(m_prompts->count(), 1);
        QCOMPARE(m_prompts->last().text,
                 QStringLiteral("Ошибка создания письма!\nНе найдена почтовая программа. "
                                "Напишите письмо по адресу: orders@distributor.example"));
    }

    // The item is added through a second connection, closed at the end of its scope before put.
    // Its number holds &, # and ?, which must appear percent-encoded in the body.
    void mailLinkEncodesEveryValue() {
        {
            db::Connection c;
            c.open(m_home->dbPath());
            CatalogueBuilder(c).item(15, QStringLiteral("Q&A#?1"), QStringLiteral("ЭКО"), 0, {});
        }
        put(15, 3);
        BasketWindow* w = openBasketWindow();
        find<QAction>(w, "ToolButton2")->trigger();
        QCOMPARE(m_desktop->urls().size(), 1);
        const QByteArray link = m_desktop->urls().first().toEncoded();
        // Each of the first two columns is padded with two spaces for every character short of 25:
        // "Номер" (5) gets 20 pairs, "Производитель" (13) 12, "Q&A#?1" (6) 19 and "ЭКО" (3) 22.
        // Rows end in CRLF.
        const QByteArray pad = QByteArray("%20%20").repeated(25 - 5);
        // Percent-encodings compare without regard to case ("%0d" and "%0D").
        QCOMPARE(link.toLower(),
                 QByteArray("mailto:orders@distributor.example?subject=%D0%97%D0%B0%D0%BA%D0%B0%D0%B7&body=" +
                            QUrl::toPercentEncoding(QStringLiteral("Номер")) + pad +
                            QUrl::toPercentEncoding(QStringLiteral("Производитель")) +
                            QByteArray("%20%20").repeated(25 - 13) +
                            QUrl::toPercentEncoding(QStringLiteral("К-во")) + "%0d%0a" + "Q%26A%23%3F1" +
                            QByteArray("%20%20").repeated(25 - 6) +
                            QUrl::toPercentEncoding(QStringLiteral("ЭКО")) +
                            QByteArray("%20%20").repeated(22) + "3%0d%0a")
                     .toLower());
        QCOMPARE(m_desktop->urls().first().query(QUrl::FullyDecoded).count(QLatin1Char('&')), 2);
    }

    void exportWritesTheGrid() {
        BasketWindow* w = openFilled();
        find<QAction>(w, "ToolButton3")->trigger();
        // Export writes "Корзина.xlsx" at exportPath and opens it through the desktop.
        QCOMPARE(m_desktop->urls(), QList<QUrl>{QUrl::fromLocalFile(w->exportPath())});
        QCOMPARE(QFileInfo(w->exportPath()).fileName(), QStringLiteral("Корзина.xlsx"));
        const XlsxSheet sheet = readXlsx(w->exportPath());
        QVERIFY2(sheet.ok, qPrintable(sheet.error));
        QCOMPARE(sheet.rowTexts(0), QStringList({"Номер", "Производитель", "К-во", "Описание", "Цена розн",
                                                 "Сумма розн", "Цена скид", "Сумма скид", "Примечание"}));
        // A header row plus one row per line gives 4 rows; row 2 is item 12, with its discounted
        // sum 21.75 and its note.
        QCOMPARE(sheet.rowCount, 4);
        QCOMPARE(sheet.cell(2, 0).value.toString(), QStringLiteral("вг-200/1"));
        QCOMPARE(sheet.cell(2, 7).value.toDouble(), 21.75);
        QCOMPARE(sheet.cell(2, 8).value.toString(), QStringLiteral("в коробке"));
    }

    void pasteAddsAcceptedLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("prompts");
        QTest::newRow("all good") << "вг-200/1;2\nZZ-9\t1" << int(Answer::Yes)
                                  << QStringList{"10:2", "12:2", "13:1"} << 0;
        QTest::newRow("problems accepted")
            << "АБ-100;1\nZZ-9;1" << int(Answer::Yes) << QStringList{"10:2", "13:1"} << 1;
        QTest::newRow("problems refused")
            << "АБ-100;1\nZZ-9;1" << int(Answer::No) << QStringList{"10:2"} << 1;
        QTest::newRow("nothing usable") << "НЕТ;1" << int(Answer::Yes) << QStringList{"10:2"} << 1;
    }
    void pasteAddsAcceptedLines() {
        QFETCH(QString, text);
        QFETCH(int, answer);
        put(10, 2);
        BasketWindow* w = openBasketWindow();
        QApplication::clipboard()->setText(text);
        m_prompts->setFallback(Answer(answer));
        find<QAction>(w, "tbbPaste")->trigger();
        QTEST(basketLines(basket()), "after");
        QTEST(int(m_prompts->count()), "prompts");
        if (m_prompts->count())
            QVERIFY(m_prompts->last().text.contains(QStringLiteral("Строка 1: ")));
        QCOMPARE(w->grid()->rowCount(), basket().lineCount());
    }

    // The close query's Yes stores the basket as a draft that the journal of the next run lists.
    void closeQueryYesSavesADraft() {
        put(10, 2);
        put(11, 1);
        // The close query (caption "Вопрос") gets Yes, so closing succeeds and stores the two
        // lines as a draft with SUM_VAL 226.
        m_prompts->then(Answer::Yes);
        QVERIFY(m_main->close());
        QCOMPARE(m_prompts->records().first().caption, QStringLiteral("Вопрос"));
        // The main window is destroyed before ZAKAZ is read, and startMain then opens a new one on
        // the same database, whose journal lists the draft and both lines' producers.
        m_main.reset();
        QCOMPARE(rows(QStringLiteral("select ID, STATUS, SUM_VAL from ZAKAZ")), QStringList{"1\t0\t226"});
        startMain();
        OrderJournalWindow* journal = openJournal();
        QVERIFY(journal);
        QCOMPARE(column(journal->ordersGrid(), QStringLiteral("stat")), QStringList{"Черновик"});
        QCOMPARE(column(journal->linesGrid(), QStringLiteral("PRODUCER")), QStringList({"ОМЕГА", "СИГМА"}));
    }
};

QTEST_MAIN(TestBasketWindow)
#include "tst_basketwindow.moc"
