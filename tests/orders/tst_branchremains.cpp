/*
 * Tests the window that lists one item's remains by warehouse. The checks cover its header labels,
 * the remains grid and its row highlighting, the price-change history below the grid, the window
 * position kept between openings, and the export of every item's remains to a workbook. init()
 * gives each test slot a fresh test home and catalogue, seeded with items 10 to 12 and their
 * remains rows. Each window is parented to m_owner, so cleanup() frees it before the catalogue it
 * reads. Prompts and desktop openings are captured by ScriptedPrompts and RecordingDesktop objects
 * that a test creates, so its assertions can read what the window asked or opened.
 */
#include "support/CatalogueBuilder.h"
#include "support/RecordingDesktop.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"
#include "support/XlsxReader.h"

#include "catalogue/Catalogue.h"
#include "orders/RemainsStatements.h"
#include "orders/ui/BranchRemainsWindow.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridExport.h"
#include "platform/xlsx/Workbook.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QtTest>
#include <memory>

using Icon = Prompts::Icon;

namespace {

// Background of a row whose remains count as stocked while another row is current; kStockedCurrent
// is that row's background once it is the current row, as the highlight test checks both ways.
const QColor kStocked(0xF0, 0xFB, 0xFF);
const QColor kStockedCurrent(0xC0, 0xDC, 0xC0);

// A missing label yields a "<no name>" marker instead of a null dereference, so the comparison
// fails with a readable value.
QString labelText(QWidget* w, const char* name) {
    auto* label = w->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Reads the DEPART_NAME and VAL fields by name from the grid's data, so one comparison shows both
// the row order and the raw stored text, blanks included.
QStringList gridRows(const DataGrid* grid) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, QStringLiteral("DEPART_NAME")).toString() + QLatin1Char('|') +
                   grid->value(r, QStringLiteral("VAL")).toString();
    return out;
}

// The background the grid's view paints for a row; invalid when it keeps the grid's own.
QColor shownBackground(const DataGrid* grid, int row) {
    const QAbstractItemModel* model = grid->view()->model();
    const QVariant brush = model->data(model->index(row, 0), Qt::BackgroundRole);
    // A null BackgroundRole becomes an invalid QColor, so "not highlighted" compares equal to
    // QColor().
    return brush.isNull() ? QColor() : brush.value<QBrush>().color();
}

} // namespace

class TstBranchRemains : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Reset after m_owner and before m_home in cleanup(), so no window outlives the catalogue it
    // reads and the catalogue does not outlive its directory.
    std::unique_ptr<Catalogue> m_catalogue;
    // Tests never delete their windows themselves; resetting this owner frees whatever is still
    // open.
    std::unique_ptr<QWidget> m_owner;

    // The defaults match item 10's price row (remains text "17", price 1500, its description and
    // number), so most tests pass only the id. The window is created hidden and is shown only
    // where a test calls show().
    BranchRemainsWindow* open(int id, const QString& ost = QStringLiteral("17"), double price = 1500,
                              const QString& descr = QStringLiteral("Фильтр масляный"),
                              const QString& num = QStringLiteral("KV-100")) {
        return new BranchRemainsWindow(*m_catalogue, id, ost, price, descr, num, m_owner.get());
    }

    // Where the export is expected to land: a fixed file name in the test home, also compared with
    // exportPath().
    QString workbookPath() const { return QDir(m_home->path()).filePath(QStringLiteral("Остатки.xlsx")); }

private Q_SLOTS:
    // Item 10 has three warehouses, 11 one, 12 none; a remains row of item 99 has no price-list row.
    void init() {
        // A fresh home per slot keeps stored positions and exported workbooks of one test out of
        // the next.
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
        m_home->createCatalogue();
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
        // One warehouse name is lower-case and one value carries blanks, so the catalogue's
        // ordering ignoring case and the unaltered text both show in the grid and the export.
        CatalogueBuilder(m_catalogue->connection)
            .item(10, QStringLiteral("KV-100"), QStringLiteral("АЛЬФА"))
            .item(11, QStringLiteral("KV-050"), QStringLiteral("БЕТА"))
            .item(12, QStringLiteral("KV-200"), QStringLiteral("БЕТА"))
            .price(10, 1500, 1400, 0, QStringLiteral("17"))
            .price(11, 90, 80, 0, QStringLiteral("7"))
            .price(12, 12.5, 12, 0, QStringLiteral("0"))
            .remains(10, QStringLiteral("Склад Б"), QStringLiteral("5"), 1)
            .remains(10, QStringLiteral("склад а"), QStringLiteral("0"), 2)
            .remains(10, QStringLiteral("Склад В"), QStringLiteral(" 12 "), 3)
            .remains(11, QStringLiteral("Склад А"), QStringLiteral("7"), 1)
            .remains(99, QStringLiteral("Склад Х"), QStringLiteral("3"), 1);
        // Descriptions are linked through DID to items 10 and 11 only; the export shows them in
        // its description column.
        m_catalogue->connection.execute(
            QStringLiteral("insert into DESCRS (ID, DESCR) values (1, 'Фильтр масляный'), "
                           "(2, 'Свеча зажигания')"));
        m_catalogue->connection.execute(QStringLiteral("update ITEMS set DID = 1 where ID = 10"));
        m_catalogue->connection.execute(QStringLiteral("update ITEMS set DID = 2 where ID = 11"));
        m_owner = std::make_unique<QWidget>();
    }
    void cleanup() {
        m_owner.reset();
        m_catalogue.reset();
        m_home.reset();
    }

    // The item's price changes, newest first: a rise, then the item leaving the list (no new price, no %);
    // another item's change is not shown, and an item without changes shows an empty list.
    void priceHistoryBelowTheRemains() {
        // Update 2 holds both the removal of item 10 (new price NULL) and a change to item 11,
        // which must not appear in item 10's history.
        m_catalogue->connection.execScript(QStringLiteral(
            "INSERT INTO PRICE_UPDATES VALUES (1, '2024-01-10T09:00:00'), (2, '2024-02-20T08:30:00');"
            "INSERT INTO PRICE_CHANGES VALUES (1, 10, 1200, 1500), (2, 10, 1500, NULL), (2, 11, 100, 90);"));
        QPointer<BranchRemainsWindow> w = open(10);
        DataGrid* history = w->priceHistoryGrid();
        QCOMPARE(history->objectName(), QStringLiteral("dbgPriceHistory"));
        QCOMPARE(labelText(w, "lPriceHistory"), QStringLiteral("История цен:"));
        const QAbstractItemModel* shown = history->view()->model();
        QStringList rows;
        for (int r = 0; r < shown->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < shown->columnCount(); ++c)
                cells << shown->index(r, c).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        // Newest first. The percentage is worked as (1500 - 1200) / 1200 = 25%. Numbers use a
        // blank as the thousands separator and a comma for decimals, and the removal row leaves
        // its new price and percentage empty.
        QCOMPARE(rows, (QStringList{"20.02.2024|1 500,00||", "10.01.2024|1 200,00|1 500,00|25,00%"}));
        // The date cell shows only the day, while its tooltip names the update with its time.
        QCOMPARE(shown->index(1, 0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Обновление от 10.01.2024 09:00"));
        for (int c = 1; c < shown->columnCount(); ++c)
            QVERIFY(shown->index(0, c).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        w->close();

        // Item 12 has no PRICE_CHANGES rows at all.
        QPointer<BranchRemainsWindow> none = open(12);
        QCOMPARE(none->priceHistoryGrid()->rowCount(), 0);
        none->close();
    }

    void headerAndRows() {
        // ">10" shows the remains total is passed through as text, not parsed as a number.
        QPointer<BranchRemainsWindow> w = open(10, QStringLiteral(">10"));
        QVERIFY(w->isWindow());
        QCOMPARE(w->parentWidget(), m_owner.get());
        // Closing must free the window; positionStoredAndRestored relies on this.
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(w->windowTitle(), QStringLiteral("Остатки по счетам - KV-100"));
        QCOMPARE(labelText(w, "lArt"), QStringLiteral("KV-100"));
        QCOMPARE(labelText(w, "lDescr"), QStringLiteral("Фильтр масляный"));
        QCOMPARE(labelText(w, "lPrice"), QStringLiteral("1500"));
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("lPrice"))->font().bold());
        QCOMPARE(labelText(w, "lRemAll"), QStringLiteral(">10"));

        DataGrid* grid = w->findChild<DataGrid*>(QStringLiteral("dbgSpecUAct"));
        QVERIFY(grid);
        // The tester keeps checking the grid model's consistency for the rest of this test.
        QAbstractItemModelTester tester(grid->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Warehouses of this item only, in the catalogue's alphabetical order whatever the case.
        QCOMPARE(gridRows(grid), (QStringList{QStringLiteral("склад а|0"), QStringLiteral("Склад Б|5"),
                                              QStringLiteral("Склад В| 12 ")}));
        const QAbstractItemModel* shown = grid->view()->model();
        QCOMPARE(shown->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Склад"));
        QCOMPARE(shown->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Остаток"));
        QCOMPARE(shown->index(0, 0).data().toString(), QStringLiteral("склад а"));
        // The remains column is right-aligned and the warehouse column is not.
        QVERIFY(shown->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        QVERIFY(!(shown->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight));

        // The owner takes the window with it.
        m_owner.reset();
        QVERIFY(w.isNull());
    }

    void priceText_data() {
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fraction") << 12.5 << QStringLiteral("12,5");
        QTest::newRow("whole") << 100.0 << QStringLiteral("100");
        // As a double, 0.1 + 0.2 is 0.30000000000000004, yet the label must read "0,3". So the
        // price text is rounded, uses a comma for decimals, and drops the fraction of whole
        // numbers, as "100" shows.
        QTest::newRow("binary noise") << 0.1 + 0.2 << QStringLiteral("0,3");
        QTest::newRow("many digits") << 7115.62 << QStringLiteral("7115,62");
    }
    void priceText() {
        QFETCH(double, price);
        QFETCH(QString, expected);
        // Freed with m_owner in cleanup().
        BranchRemainsWindow* w = open(10, QStringLiteral("1"), price);
        QCOMPARE(labelText(w, "lPrice"), expected);
    }

    void itemWithoutRemains() {
        BranchRemainsWindow* w =
            open(12, QStringLiteral("0"), 12.5, QStringLiteral("Колодка"), QStringLiteral("KV-200"));
        // With no remains rows the grid is empty, yet every header label is still filled from the
        // constructor's arguments.
        QCOMPARE(w->grid()->rowCount(), 0);
        QCOMPARE(w->windowTitle(), QStringLiteral("Остатки по счетам - KV-200"));
        QCOMPARE(labelText(w, "lArt"), QStringLiteral("KV-200"));
        QCOMPARE(labelText(w, "lDescr"), QStringLiteral("Колодка"));
        QCOMPARE(labelText(w, "lPrice"), QStringLiteral("12,5"));
        QCOMPARE(labelText(w, "lRemAll"), QStringLiteral("0"));
    }

    void highlight_data() {
        QTest::addColumn<QString>("val");
        QTest::addColumn<bool>("highlighted");
        // Only a value that is empty or "0" after trimming stays unhighlighted. "00" and a word
        // count as stocked, so the check compares text, not numbers.
        QTest::newRow("zero") << QStringLiteral("0") << false;
        QTest::newRow("zero with blanks") << QStringLiteral(" 0 ") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << QStringLiteral("   ") << false;
        QTest::newRow("number") << QStringLiteral("5") << true;
        QTest::newRow("zeros") << QStringLiteral("00") << true;
        QTest::newRow("word") << QStringLiteral("нет") << true;
    }
    void highlight() {
        QFETCH(QString, val);
        QFETCH(bool, highlighted);
        // Row 0 is the one under test, row 1 a stocked neighbour to stand on.
        CatalogueBuilder(m_catalogue->connection)
            .remains(12, QStringLiteral("Склад А"), val, 1)
            .remains(12, QStringLiteral("Склад Б"), QStringLiteral("1"), 2);
        BranchRemainsWindow* w = open(12);
        DataGrid* grid = w->grid();
        QCOMPARE(grid->rowCount(), 2);

        // Row 1 is made current first so row 0 is checked as a non-current row; then the current
        // row moves to show the colours follow it.
        grid->setCurrentRow(1);
        QCOMPARE(shownBackground(grid, 1), kStockedCurrent);
        // The grid's row style and what the view paints must agree.
        QCOMPARE(grid->rowStyle(0).background, highlighted ? kStocked : QColor());
        QCOMPARE(shownBackground(grid, 0), highlighted ? kStocked : QColor());

        grid->setCurrentRow(0);
        // An unstocked row keeps no background even while current.
        QCOMPARE(grid->rowStyle(0).background, highlighted ? kStockedCurrent : QColor());
        QCOMPARE(shownBackground(grid, 1), kStocked);
    }

    // Esc closes and frees the window; its position, and only that, comes back in the next one.
    void positionStoredAndRestored() {
        QPointer<BranchRemainsWindow> first = open(10);
        first->show();
        first->move(150, 170);
        QVERIFY(QTest::qWaitForWindowActive(first));
        // pos() is the frame position and geometry() the client area; the stored Left and Top are
        // the client values.
        const QPoint framePos = first->pos();
        const QPoint clientPos = first->geometry().topLeft();
        QCOMPARE(framePos, QPoint(150, 170));
        // Esc goes to the grid's view, the focused child, and must still close the window.
        QTest::keyClick(first->grid()->view(), Qt::Key_Escape);
        QVERIFY(!first->isVisible());
        // The delete-on-close deletion is deferred, so posted deletions are run before the
        // QPointer can turn null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());

        {
            // Only the second settings file receives the position: no Width key is stored, and the
            // first settings file is never created.
            IniStore store(secondSettingsFilePath(m_home->path()));
            QCOMPARE(store.readInt(QStringLiteral("TFrmViewRems"), QStringLiteral("Left"), -1),
                     clientPos.x());
            QCOMPARE(store.readInt(QStringLiteral("TFrmViewRems"), QStringLiteral("Top"), -1), clientPos.y());
            QVERIFY(!store.contains(QStringLiteral("TFrmViewRems"), QStringLiteral("Width")));
        }
        QVERIFY(!QFile::exists(settingsFilePath(m_home->path())));

        // A different item still opens at the stored place, so the position is not kept per item.
        BranchRemainsWindow* second = open(11);
        second->show();
        QVERIFY(QTest::qWaitForWindowExposed(second));
        QCOMPARE(second->pos(), framePos);
        QCOMPARE(second->geometry().topLeft(), clientPos);
    }

    // With nothing stored the window opens over the middle of its owner, not at the screen's corner.
    void firstOpeningCentredOnOwner() {
        m_owner->setGeometry(200, 150, 900, 700);
        BranchRemainsWindow* w = open(10);
        // No stored position exists in a fresh home, so placement falls back to the owner's
        // centre.
        QCOMPARE(w->geometry().center(), m_owner->geometry().center());
    }

    void exportWithoutRemains() {
        // Removes every item's remains, not only item 10's; the export then refuses, writes no
        // file and opens nothing.
        m_catalogue->connection.execute(QStringLiteral("delete from REMS_DEPART"));
        ScriptedPrompts prompts;
        RecordingDesktop desktop;
        BranchRemainsWindow* w = open(10);
        w->exportRemains();
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Остатки Вам недоступны!"));
        QCOMPARE(prompts.last().caption, QStringLiteral("Velotrix"));
        QCOMPARE(prompts.last().icon, Icon::Warning);
        QVERIFY(!QFile::exists(workbookPath()));
        QVERIFY(desktop.urls().isEmpty());
    }

    // The popup's command writes the remains of every item, then hands the workbook to the desktop.
    void exportWritten() {
        ScriptedPrompts prompts;
        RecordingDesktop desktop;
        BranchRemainsWindow* w = open(12);
        // The popup command is found by its object name.
        auto* command = w->findChild<QAction*>(QStringLiteral("N1"));
        QVERIFY(command);
        QCOMPARE(command->text(), QStringLiteral("Экспорт остатков в Excel"));
        command->trigger();

        QCOMPARE(prompts.count(), 0);
        QCOMPARE(w->exportPath(), workbookPath());
        QVERIFY(QFile::exists(workbookPath()));
        QCOMPARE(desktop.urls(), QList<QUrl>{QUrl::fromLocalFile(workbookPath())});

        const XlsxSheet sheet = readXlsx(workbookPath());
        QVERIFY2(sheet.ok, qPrintable(sheet.error));
        // One header row plus five remains rows: three for item 10, one for item 11 and one for
        // item 99.
        QCOMPARE(sheet.rowCount, 6);
        QCOMPARE(sheet.rowTexts(0), (QStringList{QStringLiteral("№"), QStringLiteral("Описание"),
                                                 QStringLiteral("Склад"), QStringLiteral("Остаток")}));
        QVERIFY(sheet.cell(0, 0).bold);
        // A warehouse row of an item off the price list has no number and sorts first.
        QCOMPARE(sheet.rowTexts(1),
                 (QStringList{QString(), QString(), QStringLiteral("Склад Х"), QStringLiteral("3")}));
        // Rows sort by number and then by warehouse ignoring case, so item 10's warehouses come
        // out as "склад а", "Склад Б", "Склад В".
        QCOMPARE(sheet.rowTexts(2), (QStringList{QStringLiteral("KV-050"), QStringLiteral("Свеча зажигания"),
                                                 QStringLiteral("Склад А"), QStringLiteral("7")}));
        QCOMPARE(sheet.rowTexts(3), (QStringList{QStringLiteral("KV-100"), QStringLiteral("Фильтр масляный"),
                                                 QStringLiteral("склад а"), QStringLiteral("0")}));
        QCOMPARE(sheet.rowTexts(4), (QStringList{QStringLiteral("KV-100"), QStringLiteral("Фильтр масляный"),
                                                 QStringLiteral("Склад Б"), QStringLiteral("5")}));
        QCOMPARE(sheet.rowTexts(5), (QStringList{QStringLiteral("KV-100"), QStringLiteral("Фильтр масляный"),
                                                 QStringLiteral("Склад В"), QStringLiteral(" 12 ")}));
        // Remains stay text as they are stored.
        QCOMPARE(sheet.cell(4, 3).type, QStringLiteral("string"));
        // Widths follow the columns' 145, 300, 100 and 50 pixels.
        QVERIFY(sheet.widths.value(1) > sheet.widths.value(0));
        QVERIFY(sheet.widths.value(0) > sheet.widths.value(2));
        QVERIFY(sheet.widths.value(2) > sheet.widths.value(3));
        QVERIFY(sheet.widths.value(3) > 0);
    }

    // The remains list longer than a sheet goes on over further sheets, each under the same header, and
    // reads back as the one-sheet export.
    void exportOnFurtherSheets() {
        ScriptedPrompts prompts;
        RecordingDesktop desktop;
        // The window's own export is the reference that the multi-sheet book must reproduce.
        open(12)->exportRemains();
        const XlsxSheet whole = readXlsx(workbookPath());
        QVERIFY2(whole.ok, qPrintable(whole.error));
        QCOMPARE(whole.rowCount, 6);

        const QString path = QDir(m_home->path()).filePath(QStringLiteral("Остатки по листам.xlsx"));
        {
            xlsx::Workbook book(path);
            // Three rows per sheet include the header, leaving two data rows. The five data rows
            // therefore fill three sheets as 2, 2 and 1.
            book.setSheetRows(3);
            // The same fields and SQL the window uses; the return value is the count of data rows
            // written.
            QCOMPARE(writeStatementRows(BranchRemainsWindow::remainsExportFields(),
                                        m_catalogue->connection.path(), branchRemainsExportSql(), {}, book),
                     5);
            // Kept in its own scope so the book is saved and gone before readXlsxSheets opens the
            // file.
            book.save();
        }
        const QList<XlsxSheet> sheets = readXlsxSheets(path);
        QCOMPARE(sheets.size(), 3);
        QList<QStringList> rows;
        for (int s = 0; s < sheets.size(); ++s) {
            const XlsxSheet& sheet = sheets.at(s);
            QVERIFY2(sheet.ok, qPrintable(sheet.error));
            // The first sheet takes the file's base name, and later ones append "(n)" counting
            // from 2.
            QCOMPARE(sheet.title, s == 0 ? QStringLiteral("Остатки по листам")
                                         : QStringLiteral("Остатки по листам (%1)").arg(s + 1));
            QCOMPARE(sheet.rowTexts(0), whole.rowTexts(0));
            // The header row is frozen on every sheet, not only the first.
            QCOMPARE(sheet.frozenAt, QStringLiteral("A2"));
            for (int r = 1; r < sheet.rowCount; ++r)
                rows << sheet.rowTexts(r);
        }
        QList<QStringList> expected;
        for (int r = 1; r < whole.rowCount; ++r)
            expected << whole.rowTexts(r);
        QCOMPARE(rows, expected);
    }

    // Written, but no program takes it: the user is told, not left waiting.
    void exportWithoutAProgramToOpenIt() {
        ScriptedPrompts prompts;
        // Constructed with false, the desktop still records the URL but reports that nothing
        // opened it, which must end in an error prompt.
        RecordingDesktop desktop(false);
        open(10)->exportRemains();
        QVERIFY(QFile::exists(workbookPath()));
        QCOMPARE(desktop.urls().size(), 1);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text,
                 QStringLiteral("Не найдена программа, открывающая файл ") + workbookPath());
        QCOMPARE(prompts.last().icon, Icon::Error);
    }

    void exportLocked() {
        // A lock file named after the workbook stands for the file being open elsewhere; the
        // export must refuse and write nothing.
        QFile lock(QDir(m_home->path()).filePath(QStringLiteral(".~lock.Остатки.xlsx#")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
        ScriptedPrompts prompts;
        RecordingDesktop desktop;
        BranchRemainsWindow* w = open(10);
        w->exportRemains();
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Закройте файл ") + workbookPath());
        QCOMPARE(prompts.last().icon, Icon::Warning);
        QVERIFY(!QFile::exists(workbookPath()));
        QVERIFY(desktop.urls().isEmpty());
    }
};

QTEST_MAIN(TstBranchRemains)
#include "tst_branchremains.moc"
