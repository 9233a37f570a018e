/*
 * Tests `DataGrid` over two models: `QueryRowsModel`, which holds rows in memory, and
 * `LazySqlModel`, which reads the fixture's price list on demand. The areas covered are value
 * formatting, footers, cell roles, column widths, row style rules, incremental search, header sort
 * requests, current-row tracking and layout persistence. The catalogue is built once in
 * `initTestCase` and every test shares it; the tests only read it. `plainRows` gives the order a
 * lazy query should produce, and the expected rows are checked against it.
 */
#include "PriceListFixture.h"

#include "platform/db/Collation.h"
#include "platform/settings/IniStore.h"
#include "platform/text/RussianFormat.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DisplayFormat.h"
#include "platform/ui/LazySqlModel.h"
#include "platform/ui/QueryRowsModel.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

namespace {

// Builds the six columns used throughout, in a fixed order whose indexes the tests rely on: 0 NUM
// with a line-count footer, 1 NAME, 2 PRICE with a money sum, 3 discount percent, 4 SPEC_PRICE
// hidden with an empty caption and dark-blue text, and 5 GR_DESCR.
QList<GridColumn> priceColumns() {
    GridColumn num{
        .name = QStringLiteral("gNUM"), .field = QStringLiteral("NUM"), .caption = QStringLiteral("№")};
    num.summary = GridSummary::lineCount;
    num.summaryFormat = kFormatCount;
    GridColumn name{.name = QStringLiteral("gNAME"),
                    .field = QStringLiteral("NAME"),
                    .caption = QStringLiteral("Производитель")};
    GridColumn price{.name = QStringLiteral("gPRICE"),
                     .field = QStringLiteral("PRICE"),
                     .caption = QStringLiteral("Цена Розничная"),
                     .format = kFormatMoney};
    price.summary = GridSummary::Sum;
    GridColumn disc{.name = QStringLiteral("gDISC"),
                    .field = QStringLiteral("DISC_VAL_NEW"),
                    .caption = QStringLiteral("Процент скидки"),
                    .format = kFormatPercent};
    GridColumn special{.name = QStringLiteral("gSPEC"),
                       .field = QStringLiteral("SPEC_PRICE"),
                       .caption = {},
                       .format = kFormatMoney,
                       .visible = false};
    special.foreground = QColor(Qt::darkBlue);
    GridColumn group{.name = QStringLiteral("gGROUP"),
                     .field = QStringLiteral("GR_DESCR"),
                     .caption = QStringLiteral("Группа скидок")};
    return {num, name, price, disc, special, group};
}

// Sends one KeyPress per character, with key code 0 and the character as its text, so the grid
// sees typed text. `sendEvent` delivers each event before returning.
void sendText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
    }
}

// Returns whether the target accepted the event, so a test can tell a key the grid consumed from
// one it passed on.
bool sendKey(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    return press.isAccepted();
}

// The loops include right() and bottom(), which in QRect are the last pixels inside the cell.
bool anyPixel(const QImage& image, const QRect& cell, const std::function<bool(QColor)>& test) {
    for (int x = cell.left(); x <= cell.right(); ++x) {
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            if (test(image.pixelColor(x, y)))
                return true;
        }
    }
    return false;
}

QColor pixelIn(const QImage& image, const QRect& cell) {
    // Samples three pixels in from the cell's left edge at its vertical middle, so the border line
    // is not read.
    return image.pixelColor(cell.left() + 3, cell.center().y());
}

} // namespace

class TstDataGrid : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<db::Connection> m_conn;

private Q_SLOTS:
    void initTestCase() {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
        m_conn = openPriceList(*m_home);
    }

    void cleanupTestCase() {
        // The connection is released before the home that holds its database file.
        m_conn.reset();
        m_home.reset();
    }

    void displayFormats_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        QTest::newRow("money") << QVariant(1234.56) << kFormatMoney << QStringLiteral("1 234,56");
        QTest::newRow("money millions")
            << QVariant(1234567.891) << kFormatMoney << QStringLiteral("1 234 567,89");
        // -0.004 rounds to 0,00 and is shown without a minus sign.
        QTest::newRow("money negative zero") << QVariant(-0.004) << kFormatMoney << QStringLiteral("0,00");
        QTest::newRow("integer") << QVariant(1234) << kFormatInteger << QStringLiteral("1 234");
        // 2.5 with the integer format is expected as 3.
        QTest::newRow("integer rounds") << QVariant(2.5) << kFormatInteger << QStringLiteral("3");
        QTest::newRow("percent") << QVariant(15.0) << kFormatPercent << QStringLiteral("15%");
        // The count format adds the "Всего: " prefix and does not group digits, unlike money and
        // integers.
        QTest::newRow("count, not grouped")
            << QVariant(12345) << kFormatCount << QStringLiteral("Всего: 12345");
        QTest::newRow("optional places") << QVariant(1.5) << QStringLiteral("0.##") << QStringLiteral("1,5");
        QTest::newRow("optional places whole")
            << QVariant(2.0) << QStringLiteral("0.##") << QStringLiteral("2");
        QTest::newRow("four places") << QVariant(0.12345) << QStringLiteral("0.0000")
                                     << QStringLiteral("0,1235");
        // Text that parses as a number is formatted as that number; text that does not parse
        // ("нет") is shown as it is.
        QTest::newRow("number in text")
            << QVariant(QStringLiteral("1234.5")) << kFormatMoney << QStringLiteral("1 234,50");
        QTest::newRow("text stays") << QVariant(QStringLiteral("нет")) << kFormatMoney
                                    << QStringLiteral("нет");
        QTest::newRow("null") << QVariant() << kFormatMoney << QString();
        QTest::newRow("no format") << QVariant(QStringLiteral("Текст")) << QString()
                                   << QStringLiteral("Текст");
    }
    void displayFormats() {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QCOMPARE(formatDisplay(value, format), shown);
    }

    void footerCountsAndSums() {
        DataGrid grid;
        grid.setColumns(priceColumns());
        QueryRowsModel rows;
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        grid.setModel(&rows);
        // Empty: the count and the sums show 0.
        QCOMPARE(grid.footerText(0), QStringLiteral("Всего: 0"));
        QCOMPARE(grid.footerText(2), QStringLiteral("0,00"));
        QCOMPARE(grid.footerText(1), QString());

        // The null price is skipped by the sum but still counted as a line: 1000.5 + 234.06 =
        // 1234.56, and the count is 3.
        rows.setRows(
            {QStringLiteral("NUM"), QStringLiteral("PRICE")},
            {{QStringLiteral("a1"), 1000.5}, {QStringLiteral("a2"), 234.06}, {QStringLiteral("a3"), {}}});
        QCOMPARE(grid.footerText(0), QStringLiteral("Всего: 3"));
        QCOMPARE(grid.footerText(2), QStringLiteral("1 234,56"));
        // Text set by hand replaces the computed footer until `clearFooterText` brings the
        // computed one back.
        grid.setFooterText(0, QStringLiteral("Всего: 999999"));
        QCOMPARE(grid.footerText(0), QStringLiteral("Всего: 999999"));
        grid.clearFooterText(0);
        QCOMPARE(grid.footerText(0), QStringLiteral("Всего: 3"));

        // Over the lazy model: the count is the key count, the sum one aggregate over the whole result.
        LazySqlModel lazy(*m_conn);
        grid.setModel(&lazy);
        LazySelect s = priceSelect();
        s.where = QStringLiteral("OI.GR_ID = :G");
        s.params = {{QStringLiteral("G"), 1}};
        lazy.setSelect(s);
        // The count stays empty until the keys are known; the sum comes later, so `QTRY_VERIFY`
        // polls for it.
        QCOMPARE(grid.footerText(0), QString()); // not known yet
        waitForKeys(lazy);
        QTRY_VERIFY(!grid.footerText(2).isEmpty());
        // The expected count and sum come from the database rather than from the fixture formula,
        // so the check follows whatever GR_ID the fixture assigns.
        const int count =
            m_conn->scalar(QStringLiteral("select count(*) from OUR_ITEMS where GR_ID = 1")).toInt();
        const double total =
            m_conn->scalar(QStringLiteral("select total(PRICE) from OUR_ITEMS where GR_ID = 1")).toDouble();
        QCOMPARE(grid.footerText(0), QStringLiteral("Всего: ") + QString::number(count));
        QCOMPARE(grid.footerText(2), formatMoney(total));
        // The space shows that a total this large is digit-grouped.
        QVERIFY(grid.footerText(2).contains(QLatin1Char(' ')));
    }

    void cellsShowFormatsAndCaptions() {
        DataGrid grid;
        grid.setColumns(priceColumns());
        QueryRowsModel rows;
        rows.setRows({QStringLiteral("NUM"), QStringLiteral("PRICE"), QStringLiteral("DISC_VAL_NEW")},
                     {{QStringLiteral("a1"), 1234.5, 15.0}});
        grid.setModel(&rows);
        // The view's model is the grid's own presenting model, so the checks go through it rather
        // than through `rows`.
        QAbstractItemModel* shown = grid.view()->model();
        QAbstractItemModelTester tester(shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Columns follow `priceColumns`, not the model's field order: PRICE is shown at 2 and
        // DISC_VAL_NEW at 3, even though the model lists them as fields 1 and 2.
        QCOMPARE(shown->data(shown->index(0, 2)).toString(), QStringLiteral("1 234,50"));
        QCOMPARE(shown->data(shown->index(0, 3)).toString(), QStringLiteral("15%"));
        QCOMPARE(shown->data(shown->index(0, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
                 int(Qt::AlignRight));
        QCOMPARE(shown->data(shown->index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignLeft,
                 int(Qt::AlignLeft));
        QCOMPARE(shown->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Производитель"));
        QCOMPARE(shown->headerData(4, Qt::Horizontal).toString(), QString());
        // The header of column 4 is empty, but `displayCaption` falls back to the field name.
        QCOMPARE(grid.displayCaption(4), QStringLiteral("SPEC_PRICE"));
        grid.setColumnCaption(1, QStringLiteral("Остаток Центральный"));
        QCOMPARE(shown->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Остаток Центральный"));
        QCOMPARE(shown->data(shown->index(0, 4), Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(Qt::darkBlue));
    }

    // Narrow designed widths still show whole captions beside the sort arrow, whole six-digit money and
    // the column's width sample;
    // the last column fills what is left of the grid.
    void columnsWideEnoughAndLastFills_data() {
        QTest::addColumn<int>("headerLines");
        QTest::newRow("one-line header") << 1;
        QTest::newRow("wrapping header") << 2;
    }
    void columnsWideEnoughAndLastFills() {
        QFETCH(int, headerLines);
        DataGrid grid;
        // Every designed width is forced down to 20 in a 900-pixel grid, so each column's shown
        // width must come from the grid's own minimum rules.
        grid.resize(900, 300);
        grid.setHeaderLines(headerLines);
        QList<GridColumn> columns = priceColumns();
        for (GridColumn& c : columns)
            c.width = 20;
        columns[0].widthSample = QStringLiteral("7568-1250028-000");
        grid.setColumns(columns);
        QueryRowsModel rows;
        rows.setRows({QStringLiteral("NUM"), QStringLiteral("PRICE")}, {{QStringLiteral("a1"), 150000.75}});
        grid.setModel(&rows);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QHeaderView* header = grid.view()->horizontalHeader();
        const QFontMetrics fm(header->font());
        // "Производитель" is one word: it needs its whole width either way.
        QVERIFY(header->sectionSize(1) > fm.horizontalAdvance(QStringLiteral("Производитель")));
        const int wholeCaption = fm.horizontalAdvance(QStringLiteral("Цена Розничная"));
        // With one header line the caption must fit whole; with two it wraps, so the column stays
        // narrower than the caption's one-line width.
        if (headerLines == 1)
            QVERIFY(header->sectionSize(2) > wholeCaption);
        else
            QVERIFY(header->sectionSize(2) < wholeCaption); // wraps instead of widening
        QVERIFY(header->sectionSize(2) >
                grid.view()->fontMetrics().horizontalAdvance(QStringLiteral("150 000,75")));
        QVERIFY(header->sectionSize(0) >
                grid.view()->fontMetrics().horizontalAdvance(QStringLiteral("7568-1250028-000")));
        // Finds the column under the viewport's right edge; it must be the last one (5), and its
        // right end must meet the viewport's width exactly.
        const int last = header->logicalIndexAt(grid.view()->viewport()->width() - 2);
        QCOMPARE(last, 5);
        QCOMPARE(header->sectionViewportPosition(5) + header->sectionSize(5),
                 grid.view()->viewport()->width());
    }

    void rowColoursByRule() {
        DataGrid grid;
        grid.resize(600, 300);
        grid.setColumns(priceColumns());
        QueryRowsModel rows;
        rows.setRows({QStringLiteral("NUM"), QStringLiteral("SPEC_PRICE"), QStringLiteral("PRICE")},
                     {{QStringLiteral("a1"), 0.0, 1.0},
                      {QStringLiteral("a2"), 5.5, 2.0},
                      {QStringLiteral("a3"), {}, 3.0}});
        grid.setModel(&rows);
        const QColor maroon(128, 0, 0);
        const QColor pale(192, 220, 192);
        // The rule receives the row and a current-row flag: a special price above 0 gives maroon
        // bold text, and the current row gets a pale background.
        grid.setRowStyleRule([&](const GridRow& row, bool current) {
            RowStyle s;
            if (row.value(QStringLiteral("SPEC_PRICE")).toDouble() > 0) {
                s.foreground = maroon;
                s.bold = true;
            }
            if (current)
                s.background = pale;
            return s;
        });
        grid.setCurrentRow(0);
        QAbstractItemModel* shown = grid.view()->model();

        QCOMPARE(grid.rowStyle(0).background, pale);
        QVERIFY(!grid.rowStyle(0).bold);
        QVERIFY(!grid.rowStyle(1).background.isValid());
        QCOMPARE(grid.rowStyle(1).foreground, maroon);
        QVERIFY(shown->data(shown->index(1, 0), Qt::FontRole).value<QFont>().bold());
        QCOMPARE(shown->data(shown->index(1, 1), Qt::ForegroundRole).value<QBrush>().color(), maroon);
        QVERIFY(!shown->data(shown->index(2, 0), Qt::FontRole).isValid());

        // Moving the current row re-runs the rule for both rows: row 1 gains the background and
        // keeps its maroon text, and row 0 loses the background.
        grid.setCurrentRow(1);
        QCOMPARE(grid.rowStyle(1).background, pale);
        QCOMPARE(grid.rowStyle(1).foreground, maroon);
        QVERIFY(!grid.rowStyle(0).background.isValid());

        // Drawn: the rule's colour instead of the selection's for the current row.
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QImage image = grid.view()->viewport()->grab().toImage();
        // The pale colour must show in the current cell, meaning the selection highlight is not
        // painted over the rule's background.
        QCOMPARE(pixelIn(image, grid.view()->visualRect(shown->index(1, 1))), pale);
        QVERIFY(pixelIn(image, grid.view()->visualRect(shown->index(0, 1))) != pale);
    }

    void incrementalSearch_data() {
        QTest::addColumn<bool>("lazy");
        QTest::newRow("rows in memory") << false;
        QTest::newRow("rows on demand") << true;
    }
    void incrementalSearch() {
        QFETCH(bool, lazy);
        DataGrid grid;
        grid.resize(600, 300);
        grid.setColumns(priceColumns());
        LazySelect s = priceSelect();
        s.orderBy = QStringLiteral("I.NUM");
        LazySqlModel lazyModel(*m_conn);
        QueryRowsModel rows;
        if (lazy) {
            // Blocking key loading makes the keys known as soon as `setSelect` returns.
            lazyModel.setKeyLoading(LazySqlModel::KeyLoading::Blocking);
            lazyModel.setSelect(s);
            grid.setModel(&lazyModel);
        } else {
            // The in-memory query orders by I.NUM, OI.ID, matching the order `plainRows` builds
            // from `s`.
            rows.open(*m_conn, QStringLiteral("select ") + s.columns + QStringLiteral(" from ") + s.from +
                                   QStringLiteral(" order by I.NUM, OI.ID"));
            grid.setModel(&rows);
        }
        const PlainRows plain = plainRows(*m_conn, s);
        // Finds the expected row with the same prefix functions as the catalogue's text rule;
        // column 1 of `kColumns` is I.NUM.
        auto firstMatch = [&](const QString& prefix, int from) {
            const QByteArray pattern = prefixLikePattern(prefix);
            for (int r = from; r < int(plain.rows.size()); ++r) {
                if (textHasPrefix(pattern, plain.rows[size_t(r)][1].toString()))
                    return r;
            }
            return -1;
        };
        QTableView* view = grid.view();
        QCOMPARE(grid.currentRow(), 0);
        grid.setCurrentColumn(grid.columnIndex(QStringLiteral("NUM")));

        // Cyrillic typed in the other case; Latin "AB…" rows sort first and do not match.
        sendText(view, QStringLiteral("АБ27"));
        QCOMPARE(grid.searchText(), QStringLiteral("АБ27"));
        const int found = firstMatch(QStringLiteral("аб27"), 0);
        // The match must lie past 2 × kChunkRows, so that in the lazy case the grid has to reach
        // rows it has not read yet.
        QVERIFY(found > 2 * LazySqlModel::kChunkRows); // beyond what was read around the start
        QCOMPARE(grid.currentRow(), found);
        QVERIFY(grid.currentRowValue(QStringLiteral("NUM")).toString().startsWith(QStringLiteral("аб27")));

        // A character that leads nowhere is refused; Backspace shortens without moving.
        sendText(view, QStringLiteral("Ж"));
        QCOMPARE(grid.searchText(), QStringLiteral("АБ27"));
        QCOMPARE(grid.currentRow(), found);
        QVERIFY(sendKey(view, Qt::Key_Backspace));
        QCOMPARE(grid.searchText(), QStringLiteral("АБ2"));
        QCOMPARE(grid.currentRow(), found);

        // The search text is drawn red on yellow in the current cell.
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QImage image = view->viewport()->grab().toImage();
        const QRect cell = view->visualRect(view->model()->index(found, 0));
        QVERIFY(anyPixel(image, cell, [](QColor c) { return c == QColor(Qt::yellow); }));
        QVERIFY(
            anyPixel(image, cell, [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }));
        // Only the current row shows the highlight; the next row must have no yellow.
        const QRect otherRow = view->visualRect(view->model()->index(found + 1, 0));
        QVERIFY(!anyPixel(image, otherRow, [](QColor c) { return c == QColor(Qt::yellow); }));

        // Esc clears it (and is taken); a second Esc is left to the window.
        QVERIFY(sendKey(view, Qt::Key_Escape));
        QCOMPARE(grid.searchText(), QString());
        QVERIFY(!sendKey(view, Qt::Key_Escape));

        // The search starts at the current row.
        grid.setCurrentRow(found + 1);
        // Typing again from row found + 1 must find the next match, not the earlier one.
        sendText(view, QStringLiteral("аб27"));
        QCOMPARE(grid.currentRow(), firstMatch(QStringLiteral("аб27"), found + 1));
        QVERIFY(grid.currentRow() > found);

        // Moving by hand ends the search; "ё" is its own letter, not "е".
        grid.setCurrentRow(0);
        QCOMPARE(grid.searchText(), QString());
        grid.setCurrentColumn(grid.columnIndex(QStringLiteral("NAME")));
        sendText(view, QStringLiteral("Ё"));
        // The first name starting with "ё" is expected to be "ёж".
        QCOMPARE(grid.currentRowValue(QStringLiteral("NAME")).toString(), QStringLiteral("ёж"));
    }

    void headerClicksRequestSorting() {
        DataGrid grid;
        grid.resize(800, 300);
        grid.setColumns(priceColumns());
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QSignalSpy sort(&grid, &DataGrid::sortRequested);
        QHeaderView* header = grid.view()->horizontalHeader();
        // Clicks the middle of a section; the grid must turn each click into a `sortRequested`
        // signal carrying the column and the order.
        auto click = [&](int column) {
            const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        };
        click(1);
        click(1);
        click(1);
        click(2);
        QCOMPARE(sort.count(), 4);
        // Three clicks on column 1 alternate ascending, descending, ascending; the first click on
        // column 2 starts ascending again.
        const QList<Qt::SortOrder> orders{Qt::AscendingOrder, Qt::DescendingOrder, Qt::AscendingOrder,
                                          Qt::AscendingOrder};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(sort.at(i).at(0).toInt(), i < 3 ? 1 : 2);
            QCOMPARE(sort.at(i).at(1).value<Qt::SortOrder>(), orders.at(i));
        }
        QCOMPARE(header->sortIndicatorSection(), 2);

        // Switched off: a click changes nothing, not even the mark.
        grid.setHeaderSorting(false);
        click(2);
        click(1);
        QCOMPARE(sort.count(), 4);
        QCOMPARE(header->sortIndicatorSection(), 2);
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    void currentRowFollowsModel() {
        DataGrid grid;
        grid.setColumns(priceColumns());
        QSignalSpy changed(&grid, &DataGrid::currentRowChanged);
        LazySqlModel model(*m_conn);
        model.setKeyLoading(LazySqlModel::KeyLoading::Blocking);
        LazySelect s = priceSelect();
        s.orderBy = QStringLiteral("I.NUM");
        model.setSelect(s);
        grid.setModel(&model);
        waitForKeys(model);
        QCOMPARE(grid.currentRow(), 0);
        // Setting the model announces row 0 as current at least once.
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).toInt(), 0);
        const PlainRows asc = plainRows(*m_conn, s);
        QCOMPARE(grid.currentRowValue(QStringLiteral("NUM")), asc.rows[0][1]);

        // Straight to the end and back; Enter hands the row to the owner.
        QSignalSpy activated(&grid, &DataGrid::rowActivated);
        // Jumps to the last row; the grid must load it and show the last NUM of the ascending
        // order.
        grid.setCurrentRow(kItems - 1);
        QCOMPARE(grid.currentRowValue(QStringLiteral("NUM")), asc.rows.back()[1]);
        QVERIFY(sendKey(grid.view(), Qt::Key_Return));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toInt(), kItems - 1);
        grid.setCurrentRow(0);

        // New order: same row number, another item, reported again (once).
        changed.clear();
        // A new order keeps row 0 current, but that row now holds the last item of the ascending
        // order, and the change is reported exactly once.
        model.setOrderBy(QStringLiteral("I.NUM desc"));
        QCOMPARE(grid.currentRow(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toInt(), 0);
        QCOMPARE(grid.currentRowValue(QStringLiteral("NUM")), asc.rows.back()[1]);

        changed.clear();
        // Fixture IDs start at 1, so this filter empties the result. The current row becomes -1
        // and its values are null.
        model.setWhere(QStringLiteral("OI.ID < 0"));
        QCOMPARE(grid.currentRow(), -1);
        QCOMPARE(changed.last().at(0).toInt(), -1);
        QVERIFY(grid.currentRowValue(QStringLiteral("NUM")).isNull());
    }

    void visibilityAndLayoutSurviveSaveAndLoad_data() {
        QTest::addColumn<int>("headerLines");
        QTest::newRow("one header line") << 1;
        QTest::newRow("two header lines") << 2;
    }
    void visibilityAndLayoutSurviveSaveAndLoad() {
        QFETCH(int, headerLines);
        const QString ini = m_home->filePath(QStringLiteral("Settings.ini"));
        QueryRowsModel rows;
        rows.setRows({QStringLiteral("NUM")}, {{QStringLiteral("a")}});
        {
            DataGrid grid;
            grid.setColumns(priceColumns());
            grid.setHeaderLines(headerLines);
            grid.setModel(&rows);
            QMenu menu;
            // Excluded entries are matched by field (SPEC_PRICE) and by caption (Процент скидки),
            // so gSPEC and gDISC get no menu items. Each item's name is "N" followed by the column
            // name.
            grid.fillVisibleFieldsMenu(&menu,
                                       {QStringLiteral("SPEC_PRICE"), QStringLiteral("Процент скидки")});
            QStringList names;
            for (QAction* a : menu.actions())
                names << a->objectName();
            QCOMPARE(names, (QStringList{QStringLiteral("NgNUM"), QStringLiteral("NgNAME"),
                                         QStringLiteral("NgPRICE"), QStringLiteral("NgGROUP")}));
            QAction* group = menu.findChild<QAction*>(QStringLiteral("NgGROUP"));
            QVERIFY(group && group->isCheckable() && group->isChecked());
            // Triggering the checked item hides its column.
            group->trigger();
            QVERIFY(!grid.isColumnVisible(grid.columnIndex(QStringLiteral("gGROUP"))));

            // `columnIndex` accepts a field name here and the column name "gGROUP" above.
            grid.setColumnVisible(grid.columnIndex(QStringLiteral("SPEC_PRICE")), true);
            grid.view()->horizontalHeader()->resizeSection(1, 233);
            // Moves the price column to the first visual position; its logical index stays 2.
            grid.view()->horizontalHeader()->moveSection(2, 0); // price first
            grid.setSortIndicator(1, Qt::DescendingOrder);

            // Another model under the same grid keeps the layout.
            QueryRowsModel other;
            // Swapping models keeps the hidden group column and the width of 233.
            grid.setModel(&other);
            QVERIFY(!grid.isColumnVisible(5));
            QCOMPARE(grid.view()->horizontalHeader()->sectionSize(1), 233);
            grid.setModel(&rows);

            IniStore store(ini);
            // The layout is stored under the form name and the grid name, and `restoreLayout`
            // reads it back with the same pair.
            grid.saveLayout(store, QStringLiteral("TF_Price"), QStringLiteral("dxDBGrid1"));
            QVERIFY(store.sync());
        }
        IniStore store(ini);
        DataGrid grid;
        grid.setColumns(priceColumns());
        grid.setHeaderLines(headerLines);
        grid.setModel(&rows);
        // A fresh grid shows the group column until the layout is restored.
        QVERIFY(grid.isColumnVisible(5));
        grid.restoreLayout(store, QStringLiteral("TF_Price"), QStringLiteral("dxDBGrid1"));
        QHeaderView* header = grid.view()->horizontalHeader();
        QCOMPARE(bool(header->defaultAlignment() & Qt::TextWordWrap), headerLines > 1);
        QVERIFY(!grid.isColumnVisible(5));
        QVERIFY(grid.isColumnVisible(4));
        QCOMPARE(header->sectionSize(1), 233);
        QCOMPARE(header->logicalIndex(0), 2);
        // The sort mark set before saving is not restored: no sort column and no indicator.
        QCOMPARE(grid.sortColumn(), -1);
        QCOMPARE(header->sortIndicatorSection(), -1);

        QMenu menu;
        grid.fillVisibleFieldsMenu(&menu);
        // Menu items follow the visual order, so price comes first. Column 4's item takes the
        // field name because its caption is empty.
        QCOMPARE(menu.actions().first()->objectName(), QStringLiteral("NgPRICE"));
        QVERIFY(!menu.findChild<QAction*>(QStringLiteral("NgGROUP"))->isChecked());
        QCOMPARE(menu.findChild<QAction*>(QStringLiteral("NgSPEC"))->text(), QStringLiteral("SPEC_PRICE"));
    }
};

QTEST_MAIN(TstDataGrid)
#include "tst_datagrid.moc"
