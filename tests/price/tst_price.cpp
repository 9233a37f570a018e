/*
 * Tests the price window through PriceFixture, which builds a fresh catalogue before each test,
 * drops it afterwards, and opens windows on it. The window shows items in two modes: a category
 * tree with that category's items, or a flat list whose model all list-mode windows share. A
 * filter switches both modes to filtered statements, and cancelling it brings back the statements
 * they had. Only in list mode does a header click sort the items. Other tests check row colours,
 * the text contrast as actually painted, change marks and status panels. The helpers below click
 * headers and measure colours from a grab of the viewport.
 */
#include "PriceFixture.h"

#include "support/ColumnCheck.h"
#include "support/ScriptedPrompts.h"

#include "platform/ui/Contrast.h"
#include "price/PriceStatements.h"
#include "price/ui/PriceColours.h"
#include "update/UpdateFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTableView>
#include <QToolTip>

namespace {

// Takes the list by value and returns it sorted; used where the grid's row order is not what the
// test checks.
QList<int> sorted(QList<int> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The number column, found by its field name; footer and sort checks use it.
int numColumn(const DataGrid* grid) {
    return grid->columnIndex(QStringLiteral("dxDBGrid1NUM"));
}

void clickHeader(DataGrid* grid, int column) {
    // The column is scrolled into view first, because the header position of a section outside the
    // viewport would put the click outside the header. With no rows, index(0, column) would be
    // invalid, so the scroll is skipped.
    QHeaderView* header = grid->view()->horizontalHeader();
    if (grid->rowCount() > 0)
        grid->view()->scrollTo(grid->view()->model()->index(0, column));
    // Clicks 5 px inside the section's left edge at half the header's height, so the press lands
    // on this section and not on the one before it.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

// A dark palette as dark desktop themes give it (qt6ct "darker" under Fusion).
QPalette darkPalette() {
    // Roles not set here keep QPalette's defaults.
    QPalette p;
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(61, 61, 61));
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(42, 42, 42));
    p.setColor(QPalette::ToolTipText, Qt::white);
    return p;
}

// For each cell of the grid that shows a text, as painted: its background (the colour most of the cell
// has) and the colour among its pixels that stands out most from it.
struct PaintedPair {
    int row, column;
    QColor text, background;
};
QList<PaintedPair> paintedPairs(DataGrid* grid) {
    QTableView* view = grid->view();
    // Converting to RGB32 gives every pixel as a plain QRgb, so equal colours count as equal keys.
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The grab can be at a device pixel ratio above 1, so logical cell rectangles are scaled to
    // pixels: at ratio 2, a cell from x 10 to 40 covers pixels 20 to 80.
    const qreal dpr = image.devicePixelRatio();
    QList<PaintedPair> out;
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QModelIndex index = view->model()->index(r, c);
            // Hidden columns and cells with blank text are skipped, since there is no text colour
            // to measure in them.
            if (view->isColumnHidden(c) || view->model()->data(index).toString().trimmed().isEmpty())
                continue;
            // Only whole cells: the text of one cut by the viewport's edge may lie outside.
            const QRect whole = view->visualRect(index);
            if (!view->viewport()->rect().contains(whole))
                continue;
            // A 2 px inset on every side keeps the grid lines on the cell's border out of the
            // counts.
            const QRect cell = whole.adjusted(2, 2, -2, -2);
            QHash<QRgb, int> counts;
            const QRect px(QPoint(int(cell.left() * dpr), int(cell.top() * dpr)),
                           QPoint(int(cell.right() * dpr), int(cell.bottom() * dpr)));
            for (int y = px.top(); y <= px.bottom(); ++y)
                for (int x = px.left(); x <= px.right(); ++x)
                    ++counts[image.pixel(x, y)];
            // The most frequent colour is taken as the background. If two colours tie, the order
            // of the hash decides which one wins.
            QRgb background = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > counts.value(background))
                    background = it.key();
            // The text starts as the background (ratio 1:1). A cell painted in one colour
            // therefore keeps text equal to background and fails the contrast check.
            QRgb text = background;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (contrastRatio(QColor(it.key()), QColor(background)) >
                    contrastRatio(QColor(text), QColor(background)))
                    text = it.key();
            out << PaintedPair{r, c, QColor(text), QColor(background)};
        }
    }
    return out;
}

} // namespace

// The price window: its two modes, the filter over them, the grids and their sorting, the status bar.
class TstPrice : public QObject, public PriceFixture {
    Q_OBJECT

private Q_SLOTS:
    // QStandardPaths test mode keeps the settings the window writes out of the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Each test gets a new catalogue and it is dropped afterwards, so no test sees rows or
    // settings left by another.
    void init() { createCatalogue(); }
    void cleanup() { dropCatalogue(); }

    // A price the newest update changed has an arrow (up or down) and a tip with the old price and the
    // update's date; a change of an older update, an unchanged price and the other columns have none.
    void changedPricesAreMarked() {
        {
            db::Connection conn;
            conn.open(m_home->dbPath());
            // Update 2 is the newer one. The change rows hold the update, the item, the old price
            // and the new price; the tooltips below show this. Item 12's change belongs to update
            // 1, so it must get no mark. The percentages: 120 to 100 is (100 − 120) / 120 = −16.67
            // %, and 190 to 200 is +5.26 %.
            conn.execScript(QStringLiteral(
                "INSERT INTO PRICE_UPDATES VALUES (1, '2024-01-10T09:00:00'), (2, '2024-02-20T08:30:00');"
                "INSERT INTO PRICE_CHANGES VALUES (1, 12, 280, 300.5), (2, 10, 120, 100), (2, 11, 190, "
                "200);"));
        }
        auto w = openWindow();
        selectCategory(*w, 2);
        DataGrid* grid = w->priceGrid();
        const int price = grid->columnIndex(QStringLiteral("dxDBGrid1PRICE"));
        // Rows are looked up by id because the test does not assume the grid's row order.
        const int fell = int(shownIds(grid).indexOf(10));
        const int rose = int(shownIds(grid).indexOf(11));
        const CellMark down = grid->cellMark(fell, price);
        const CellMark up = grid->cellMark(rose, price);
        QVERIFY(!down.icon.isNull());
        QVERIFY(!up.icon.isNull());
        // Down and up must use different icons, compared by cache key.
        QVERIFY(down.icon.cacheKey() != up.icon.cacheKey());
        QCOMPARE(down.toolTip,
                 QStringLiteral("Цена изменилась 20.02.2024 08:30: была 120,00, стала 100,00 (-16,67 %)"));
        QCOMPARE(up.toolTip,
                 QStringLiteral("Цена изменилась 20.02.2024 08:30: была 190,00, стала 200,00 (+5,26 %)"));
        const QModelIndex cell = grid->view()->model()->index(fell, price);
        // The model gives the view the same tip through ToolTipRole and an icon through
        // DecorationRole, so what the view shows matches cellMark.
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), down.toolTip);
        QVERIFY(!cell.data(Qt::DecorationRole).value<QIcon>().isNull());
        // Only the price column is marked; the number column of a changed row has no icon.
        QVERIFY(grid->cellMark(fell, numColumn(grid)).icon.isNull());

        // Category 5 holds item 12, whose change belongs to the older update.
        selectCategory(*w, 5);
        const int older = int(shownIds(grid).indexOf(12));
        QVERIFY(older >= 0);
        QVERIFY(grid->cellMark(older, price).icon.isNull());
        QVERIFY(grid->cellMark(older, price).toolTip.isEmpty());
    }

    void opensInTreeMode() {
        auto w = openWindow();
        QCOMPARE(w->objectName(), QStringLiteral("TF_Price"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Прайс ТС \"Дальверт плюс\""));
        QVERIFY(w->treeMode());
        QVERIFY(!w->filterOn());
        QVERIFY(w->categoryTree()->isVisible());
        // The tree starts with four categories, and the first is current and expanded. It has no
        // items of its own, so the grid starts empty.
        QCOMPARE(treeIds(w->categoryTree()), QList<int>({1, 2, 3, 5}));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("dxDBTreeList1Footer"))->text(),
                 QStringLiteral("Всего: 4"));
        QVERIFY(w->categoryTree()->topLevelItem(0)->isExpanded());
        QCOMPARE(w->categoryTree()->currentItem()->data(0, Qt::UserRole).toInt(), 1);
        QCOMPARE(w->priceGrid()->rowCount(), 0);

        selectCategory(*w, 2);
        QCOMPARE(shownIds(w->priceGrid()), QList<int>({10, 11}));
        QCOMPARE(w->priceGrid()->footerText(numColumn(w->priceGrid())), QStringLiteral("Всего: 2"));
        selectCategory(*w, 5);
        QCOMPARE(sorted(shownIds(w->priceGrid())), QList<int>({12, 13, 15}));

        DataGrid* grid = w->priceGrid();
        const auto caption = [grid](const char* name) {
            return grid->column(grid->columnIndex(QLatin1String(name))).caption;
        };
        QCOMPARE(caption("dxDBGrid1OST_DEP"), QStringLiteral("Остаток Москва"));
        QCOMPARE(caption("dxDBGrid1OST"), QStringLiteral("Остаток Вся сеть"));
        QCOMPARE(caption("dxDBGrid1PRICE"), QStringLiteral("Цена Розничная"));
        // The special-price column has an empty caption and is hidden, like the other two columns
        // checked below.
        QCOMPARE(caption("dxDBGrid1SPEC_PRICE"), QString());
        for (const char* hidden : {"dxDBGrid1DISC_VAL_NEW", "dxDBGrid1SPEC_PRICE", "dxDBGrid1CatName"})
            QVERIFY2(!grid->isColumnVisible(grid->columnIndex(QLatin1String(hidden))), hidden);
        const int price = grid->columnIndex(QStringLiteral("dxDBGrid1PRICE"));
        grid->setCurrentRow(shownIds(grid).indexOf(12));
        // Prices are shown with a decimal comma and two decimals.
        QCOMPARE(grid->view()->model()->index(grid->currentRow(), price).data().toString(),
                 QStringLiteral("300,50"));
        for (const char* stock : {"dxDBGrid1OST_DEP", "dxDBGrid1OST"}) {
            const QModelIndex cell =
                grid->view()->model()->index(grid->currentRow(), grid->columnIndex(QLatin1String(stock)));
            // Tested as a bit, since the alignment role can also carry vertical flags.
            QVERIFY2(cell.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, stock);
        }

        QCOMPARE(w->basketCountLabel()->text(), QStringLiteral("0"));
        QVERIFY(!w->clipboardCapture()->isChecked());
        QVERIFY(w->filterPanel()->pixmap().isNull());
        // i is 0-based while panel names are 1-based: the widths of StatusPanel3 and StatusPanel4
        // are checked.
        for (int i : {2, 3})
            QCOMPARE(w->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i + 1))->width(),
                     kStatusPanelWidths[i]);
        // Only the prefix is compared: today's date and two spaces, since the time follows and
        // keeps changing.
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("StatusPanel3"))
                    ->text()
                    .startsWith(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) +
                                QStringLiteral("  ")));
    }

    // The current row drives currentItem, the remains grid and the analog grid.
    // Filling a maximised main window, tree mode shows every column whole, the description giving way;
    // list mode gives the description the width the tree leaves.
    void everyColumnInView() {
        auto w = openWindow();
        w->resize(1600, 800);
        // Waiting until the window is exposed gives the header its real sizes before anything is
        // measured.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        selectCategory(*w, 2);
        QVERIFY(w->priceGrid()->rowCount() > 0);
        QStringList faults = unreadableColumns(w->priceGrid());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        const QHeaderView* header = w->priceGrid()->view()->horizontalHeader();
        const int descr = w->priceGrid()->columnIndex(QStringLiteral("dxDBGrid1DESCR"));
        // The description's width in tree mode. List mode has no tree panel, so the description
        // must get wider there.
        const int treeWidth = header->sectionSize(descr);

        w->showListMode();
        // The list model loads after the mode changes, so the check retries until the grid reports
        // it is loaded.
        QTRY_VERIFY(loaded(w->priceGrid()));
        QVERIFY(header->sectionSize(descr) > treeWidth);
        faults = unreadableColumns(w->priceGrid());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void sideGridsFollowTheRow() {
        auto w = openWindow();
        selectCategory(*w, 2);
        w->priceGrid()->setCurrentRow(shownIds(w->priceGrid()).indexOf(10));
        QVERIFY(w->currentItem());
        QCOMPARE(w->currentItem()->id, 10);
        QCOMPARE(w->currentItem()->num, QStringLiteral("KV-1"));
        QCOMPARE(w->currentItem()->name, QStringLiteral("Алтера"));
        QCOMPARE(w->currentItem()->descr, QStringLiteral("Фильтр масляный"));
        // Item 10 has remains in two stores. Item 11 has none, and no analogs either.
        QCOMPARE(w->remainsGrid()->rowCount(), 2);
        QCOMPARE(w->remainsGrid()->value(0, QStringLiteral("DEPART_NAME")).toString(),
                 QStringLiteral("Склад 1"));
        // The analog grid also shows items that are not in the price list: 14 is one of them.
        QCOMPARE(shownIds(w->analogGrid()), QList<int>({12, 14, 15})); // by producer
        QCOMPARE(w->analogGrid()->footerText(0), QStringLiteral("Всего: 3"));
        QVERIFY(!w->analogGrid()->isColumnVisible(w->analogGrid()->columnIndex(QStringLiteral("DESCR"))));

        w->priceGrid()->setCurrentRow(shownIds(w->priceGrid()).indexOf(11));
        QCOMPARE(w->currentItem()->id, 11);
        QCOMPARE(w->remainsGrid()->rowCount(), 0);
        QCOMPARE(w->analogGrid()->rowCount(), 0);

        selectCategory(*w, 1); // no rows: the side grids close
        QCOMPARE(w->priceGrid()->rowCount(), 0);
        QVERIFY(!w->currentItem());
        QCOMPARE(w->remainsGrid()->rowCount(), 0);
    }

    void listModeShowsTheSharedPriceList() {
        auto w = openWindow();
        selectCategory(*w, 5);
        w->showListMode();
        QVERIFY(!w->treeMode());
        QVERIFY(!w->categoryTree()->isVisible());
        // In list mode the grid runs on the lazy model that windows share.
        auto* model = qobject_cast<LazySqlModel*>(w->priceGrid()->model());
        QVERIFY(model);
        QTRY_VERIFY(loaded(w->priceGrid()));
        // All six items on the price list. Item 14 is absent because it is not on the list.
        QCOMPARE(sorted(shownIds(w->priceGrid())), QList<int>({10, 11, 12, 13, 15, 16}));
        QTRY_COMPARE(w->priceGrid()->footerText(numColumn(w->priceGrid())), QStringLiteral("Всего: 6"));
        QVERIFY(w->priceGrid()->headerSorting());
        // The branch remains are shown from the start, not only after a sort.
        QStringList branchRemains;
        // The values are read by id from the first load of the grid, before any header click.
        for (int id : {10, 11, 12})
            branchRemains << w->priceGrid()
                                 ->value(shownIds(w->priceGrid()).indexOf(id), QStringLiteral("OST_DEP"))
                                 .toString();
        QCOMPARE(branchRemains, (QStringList{"2", "1", "0"}));

        // A second window in list mode shares the model.
        auto other = openWindow();
        // Both list-mode windows hold the same model object, so a sort in one reorders the other.
        other->showListMode();
        QCOMPARE(other->priceGrid()->model(), w->priceGrid()->model());

        // Back to the tree: the row's category and the row are found again.
        const int row = shownIds(w->priceGrid()).indexOf(13);
        // Item 13 is in category 5. Going back to the tree must make category 5 current and keep
        // item 13 as the current row.
        w->priceGrid()->setCurrentRow(row);
        w->showTreeMode();
        QVERIFY(w->treeMode());
        QVERIFY(w->categoryTree()->isVisible());
        QCOMPARE(w->categoryTree()->currentItem()->data(0, Qt::UserRole).toInt(), 5);
        QCOMPARE(w->priceGrid()->currentRowValue(QStringLiteral("ID")).toInt(), 13);
        // The tree panel comes back at 270 px, and header sorting is off again in tree mode.
        QCOMPARE(w->findChild<QWidget*>(QStringLiteral("TreePanel"))->width(), 270);
        QVERIFY(!w->priceGrid()->headerSorting());

        // A row whose category is not in the tree leaves the tree on its first node.
        other->priceGrid()->setCurrentRow(shownIds(other->priceGrid()).indexOf(16));
        // Item 16 appears in list mode, but its category is not among the tree's nodes.
        other->showTreeMode();
        QCOMPARE(other->categoryTree()->currentItem()->data(0, Qt::UserRole).toInt(), 1);
    }

    // Applying a filter in either mode, then cancelling it.
    void filterStates_data() {
        QTest::addColumn<bool>("startInList");
        QTest::addColumn<int>("kind"); // 0 producer <> Алтера, 1 description ~ масл, 2 number ~ 1
        QTest::addColumn<bool>("endsInList");
        // In tree mode the producer filter leaves 12 and 15 of category 5's items 12, 13 and 15.
        // The number filter sends the window to list mode even from the tree, so the tree column
        // is empty and unused for that row.
        QTest::addColumn<QList<int>>("shown"); // list mode: every row; tree mode: category 5
        QTest::addColumn<QList<int>>("tree");  // tree mode: the categories left

        QTest::newRow("tree, producer")
            << false << 0 << false << QList<int>{12, 15} << QList<int>{1, 2, 3, 5};
        QTest::newRow("tree, description") << false << 1 << false << QList<int>{12} << QList<int>{1, 2, 3, 5};
        QTest::newRow("tree, number") << false << 2 << true << QList<int>{10, 11, 13, 16} << QList<int>{};
        QTest::newRow("list, producer") << true << 0 << true << QList<int>{11, 12, 15, 16} << QList<int>{};
        QTest::newRow("list, number") << true << 2 << true << QList<int>{10, 11, 13, 16} << QList<int>{};
    }
    void filterStates() {
        QFETCH(bool, startInList);
        QFETCH(int, kind);
        QFETCH(bool, endsInList);
        QFETCH(QList<int>, shown);
        QFETCH(QList<int>, tree);

        auto w = openWindow();
        if (startInList) {
            w->showListMode();
            QTRY_VERIFY(loaded(w->priceGrid()));
        } else {
            selectCategory(*w, 5);
        }
        // kind picks the filter: 0 is a producer filter, 1 a description filter, 2 a number
        // filter.
        const FilterClauseResult f = kind == 0   ? filterOn(&FilterInput::producer, "<>", "Алтера")
                                     : kind == 1 ? filterOn(&FilterInput::descr, "~", "масл")
                                                 : filterOn(&FilterInput::number, "~", "1");
        // The filter input must produce at least one condition for the clause to mean anything.
        QVERIFY(f.anyCondition);
        w->applyFilter(f.clause, f.params);
        QVERIFY(w->filterOn());
        // The number filter always ends in list mode. The other filters keep the mode the window
        // started in.
        QCOMPARE(!w->treeMode(), endsInList);
        QVERIFY(!w->filterPanel()->pixmap().isNull());
        // Header sorting is turned off while a filter is on, in both modes.
        QVERIFY(!w->priceGrid()->headerSorting());
        QCOMPARE(w->itemListParams(), f.params);
        QTRY_VERIFY(loaded(w->priceGrid()));
        if (endsInList) {
            // In list mode the item statement is built from the clause. In tree mode the tree
            // statement is built from it, and so is the item statement once a category is picked.
            QCOMPARE(w->itemListSql(), filteredListStatement(f.clause));
            QVERIFY(!w->categoryTree()->isVisible());
            QCOMPARE(sorted(shownIds(w->priceGrid())), shown);
            QTRY_COMPARE(w->priceGrid()->footerText(numColumn(w->priceGrid())),
                         QStringLiteral("Всего: %1").arg(shown.size()));
        } else {
            QCOMPARE(w->categoryTreeSql(), filteredTreeStatement(f.clause));
            QCOMPARE(treeIds(w->categoryTree()), tree);
            // Category 5 is picked again so that its items are loaded through the filtered
            // statement.
            selectCategory(*w, 5);
            QCOMPARE(w->itemListSql(), filteredCategoryItemsStatement(f.clause));
            QCOMPARE(sorted(shownIds(w->priceGrid())), shown);
        }

        w->cancelFilter();
        QVERIFY(!w->filterOn());
        QVERIFY(w->filterPanel()->pixmap().isNull());
        QTRY_VERIFY(loaded(w->priceGrid()));
        if (endsInList) {
            // After cancelling, list mode goes back to the shared lazy model, with all six rows
            // and header sorting.
            QVERIFY(qobject_cast<LazySqlModel*>(w->priceGrid()->model()));
            QCOMPARE(sorted(shownIds(w->priceGrid())), QList<int>({10, 11, 12, 13, 15, 16}));
            QTRY_COMPARE(w->priceGrid()->footerText(numColumn(w->priceGrid())), QStringLiteral("Всего: 6"));
            QVERIFY(w->priceGrid()->headerSorting());
        } else {
            // The full tree comes back with the category statement, on the same category.
            QCOMPARE(w->categoryTreeSql(), categoryTreeStatement());
            // Category 5 stays current, and its items come back unfiltered.
            QCOMPARE(treeIds(w->categoryTree()), QList<int>({1, 2, 3, 5}));
            QCOMPARE(w->itemListSql(), categoryItemsStatement());
            QCOMPARE(w->categoryTree()->currentItem()->data(0, Qt::UserRole).toInt(), 5);
            QCOMPARE(sorted(shownIds(w->priceGrid())), QList<int>({12, 13, 15}));
        }
        // Cancelling twice changes nothing.
        const QString sql = w->itemListSql();
        // The second cancel, with no filter on, leaves the item statement as it was.
        w->cancelFilter();
        QCOMPARE(w->itemListSql(), sql);
    }

    // A filter applied in tree mode and cancelled in list mode leaves the full tree for the next tree mode.
    void cancelInListRestoresTree_data() {
        // The number filter moves the window to list mode by itself. The description filter leaves
        // it in the tree, so the test switches to list mode itself.
        QTest::addColumn<int>("kind"); // 0 number ~ KV (goes to list mode), 1 description ~ фильтр
        QTest::addColumn<QList<int>>("filteredTree");
        QTest::newRow("number") << 0 << QList<int>{1, 2};
        QTest::newRow("description, then list mode") << 1 << QList<int>{1, 2};
    }
    void cancelInListRestoresTree() {
        QFETCH(int, kind);
        QFETCH(QList<int>, filteredTree);
        auto w = openWindow();
        const FilterClauseResult f = kind == 0 ? filterOn(&FilterInput::number, "~", "KV")
                                               : filterOn(&FilterInput::descr, "~", "фильтр");
        w->applyFilter(f.clause, f.params);
        if (kind == 1) {
            QCOMPARE(treeIds(w->categoryTree()), filteredTree);
            w->showListMode();
        }
        QVERIFY(!w->treeMode());
        // In list mode the tree still keeps the filtered statement, so cancelling there has to
        // reset the tree statement for later.
        QCOMPARE(w->categoryTreeSql(), filteredTreeStatement(f.clause));
        w->cancelFilter();
        QVERIFY(!w->filterOn());
        w->showTreeMode();
        // The next tree mode runs the unfiltered statement and shows all four categories again.
        QCOMPARE(w->categoryTreeSql(), categoryTreeStatement());
        QCOMPARE(treeIds(w->categoryTree()), QList<int>({1, 2, 3, 5}));
        QCOMPARE(w->itemListSql(), categoryItemsStatement());
    }

    // A filter applied in list mode stays on when the window goes to the tree: the items are filtered,
    // the tree keeps the statement it had.
    void filterFromListToTree() {
        auto w = openWindow();
        w->showListMode();
        const FilterClauseResult f = filterOn(&FilterInput::descr, "~", "фильтр");
        w->applyFilter(f.clause, f.params);
        QTRY_VERIFY(loaded(w->priceGrid()));
        QCOMPARE(sorted(shownIds(w->priceGrid())), QList<int>({10, 11}));
        w->showTreeMode();
        QVERIFY(w->filterOn());
        // The tree is unfiltered, but the items of each category are filtered: category 2 shows 10
        // and 11, and category 5 none.
        QCOMPARE(treeIds(w->categoryTree()), QList<int>({1, 2, 3, 5}));
        selectCategory(*w, 2);
        QCOMPARE(sorted(shownIds(w->priceGrid())), QList<int>({10, 11}));
        selectCategory(*w, 5);
        QCOMPARE(w->priceGrid()->rowCount(), 0);
        w->showListMode();
        QTRY_VERIFY(loaded(w->priceGrid()));
        QCOMPARE(sorted(shownIds(w->priceGrid())), QList<int>({10, 11}));
    }

    // A value with an apostrophe is bound, so the filter simply finds nothing.
    void filterValueWithApostrophe() {
        auto w = openWindow();
        w->showListMode();
        // Counts the prompts raised while it exists. None means the apostrophe caused no error
        // dialog.
        ScriptedPrompts prompts;
        const FilterClauseResult f = filterOn(&FilterInput::producer, "=", "O'Brien");
        w->applyFilter(f.clause, f.params);
        QTRY_VERIFY(loaded(w->priceGrid()));
        QCOMPARE(w->priceGrid()->rowCount(), 0);
        QCOMPARE(prompts.count(), 0);
    }

    void headerSorting() {
        auto w = openWindow();
        DataGrid* grid = w->priceGrid();
        const int num = numColumn(grid);
        const int name = grid->columnIndex(QStringLiteral("dxDBGrid1NAME"));
        const int disc = grid->columnIndex(QStringLiteral("dxDBGrid1DISC_VAL_NEW"));
        selectCategory(*w, 5);
        const QList<int> before = shownIds(grid);
        clickHeader(grid, num);
        // In tree mode a header click does not sort: there is no sort column and the order stays
        // the same.
        QCOMPARE(grid->sortColumn(), -1);
        QCOMPARE(shownIds(grid), before);

        w->showListMode();
        QTRY_VERIFY(loaded(grid));
        // A second list-mode window shows that the sort is made on the shared model.
        auto other = openWindow();
        other->showListMode();
        QTRY_VERIFY(loaded(other->priceGrid()));

        clickHeader(grid, num);
        QTRY_VERIFY(loaded(grid));
        QCOMPARE(grid->sortColumn(), num);
        QCOMPARE(grid->sortOrder(), Qt::AscendingOrder);
        QCOMPARE(shownIds(grid), QList<int>({13, 10, 11, 15, 16, 12}));
        // The other window shows the same list in the new order.
        QCOMPARE(shownIds(other->priceGrid()), QList<int>({13, 10, 11, 15, 16, 12}));
        // The flat statement carries the branch remains.
        QCOMPARE(grid->value(1, QStringLiteral("OST_DEP")).toString(), QStringLiteral("2"));

        clickHeader(grid, num);
        QTRY_VERIFY(loaded(grid));
        QCOMPARE(grid->sortOrder(), Qt::DescendingOrder);
        // A second click on the same column reverses the order exactly.
        QCOMPARE(shownIds(grid), QList<int>({12, 16, 15, 11, 10, 13}));

        clickHeader(grid, name);
        QTRY_VERIFY(loaded(grid));
        QCOMPARE(grid->sortColumn(), name);
        // A new column starts in ascending order, and the header's sort indicator moves to it.
        QCOMPARE(grid->sortOrder(), Qt::AscendingOrder);
        QCOMPARE(grid->view()->horizontalHeader()->sortIndicatorSection(), name);
        QCOMPARE(shownIds(grid), QList<int>({10, 13, 16, 12, 11, 15}));

        // The discount column is hidden by default, so it is shown first to make its header
        // clickable. Two clicks give descending order.
        grid->setColumnVisible(disc, true);
        clickHeader(grid, disc);
        QTRY_VERIFY(loaded(grid));
        clickHeader(grid, disc);
        QTRY_VERIFY(loaded(grid));
        QCOMPARE(grid->sortOrder(), Qt::DescendingOrder);
        QCOMPARE(shownIds(grid), QList<int>({12, 13, 15, 16, 10, 11}));

        // With a filter the click changes nothing.
        const FilterClauseResult f = filterOn(&FilterInput::descr, "~", "фильтр");
        w->applyFilter(f.clause, f.params);
        QTRY_VERIFY(loaded(grid));
        const QList<int> filtered = shownIds(grid);
        clickHeader(grid, name);
        QCOMPARE(shownIds(grid), filtered);
        // A filter also clears the sort column, so the click after it is ignored.
        QCOMPARE(grid->sortColumn(), -1);
    }

    void colours() {
        auto w = openWindow();
        selectCategory(*w, 2);
        DataGrid* grid = w->priceGrid();
        const int special = shownIds(grid).indexOf(11);
        const int plain = shownIds(grid).indexOf(10);
        // The plain row is made current, so the special row's style is checked away from the
        // current row.
        grid->setCurrentRow(plain);
        QCOMPARE(grid->rowStyle(special).foreground, kSpecialPriceText);
        QVERIFY(grid->rowStyle(special).bold);
        // The plain row has no colour of its own (an invalid QColor) and is not bold.
        QVERIFY(!grid->rowStyle(plain).foreground.isValid());
        QVERIFY(!grid->rowStyle(plain).bold);
        const int specColumn = grid->columnIndex(QStringLiteral("SPEC_PRICE"));
        QCOMPARE(grid->column(specColumn).foreground, kSpecialPriceColumnText);

        // Both remains rows get the same background.
        QCOMPARE(w->remainsGrid()->rowStyle(0).background, QColor(240, 251, 255));
        QCOMPARE(w->remainsGrid()->rowStyle(1).background, QColor(240, 251, 255));

        // Analogs of KV-1 by producer: Зенит (OST 3), Ксенон (off the price list), Нордмаш (OST 0).
        DataGrid* analogs = w->analogGrid();
        QCOMPARE(shownIds(analogs), QList<int>({12, 14, 15}));
        // The first analog gets the tooltip background only while another row is current. The
        // analog that is off the list has none, and the analog with zero remains has its own
        // colour.
        analogs->setCurrentRow(1);
        QCOMPARE(analogs->rowStyle(0).background, toolTipBackground());
        analogs->setCurrentRow(0);
        QVERIFY(!analogs->rowStyle(1).background.isValid());
        QCOMPARE(analogs->rowStyle(2).background, QColor(192, 220, 192));
    }

    void readableUnderPalette_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Every text the price window's grids paint stands out from its background by at least 4.5:1, under a
    // light and a dark palette: special prices, remains, analogs on and off the price list, current rows.
    void readableUnderPalette() {
        QFETCH(bool, dark);
        // The style, the palette and the tooltip palette are saved, and the scope guard restores
        // them even when a QVERIFY returns early, so later tests run under the previous look.
        QStyle* previousStyle = QApplication::style();
        const QString previousStyleName = previousStyle->name();
        const QPalette previousPalette = QApplication::palette();
        const QPalette previousTips = QToolTip::palette();
        // Under Fusion the palette set below decides the colours the grids paint.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        const QPalette palette = dark ? darkPalette() : QApplication::style()->standardPalette();
        QApplication::setPalette(palette);
        QToolTip::setPalette(palette);
        const auto restore = qScopeGuard([&] {
            QApplication::setStyle(QStyleFactory::create(previousStyleName));
            QApplication::setPalette(previousPalette);
            QToolTip::setPalette(previousTips);
        });

        auto w = openWindow();
        // The size leaves enough whole cells in view for the count check at the end.
        w->resize(1200, 700);
        selectCategory(*w, 2);
        DataGrid* prices = w->priceGrid();
        QStringList failures;
        int checked = 0;
        const auto check = [&](DataGrid* grid) {
            // Processing events first makes pending repaints, such as a change of current row,
            // appear in the grab.
            QCoreApplication::processEvents();
            for (const PaintedPair& p : paintedPairs(grid)) {
                ++checked;
                const double ratio = contrastRatio(p.text, p.background);
                // Low ratios are collected instead of failing at once, so one run reports every
                // unreadable cell.
                if (ratio < kReadableContrast)
                    failures << QStringLiteral("%1 row %2 column %3: %4 on %5, %6:1")
                                    .arg(grid->objectName())
                                    .arg(p.row)
                                    .arg(grid->column(p.column).field, p.text.name(), p.background.name())
                                    .arg(ratio, 0, 'f', 2);
            }
        };
        // The plain row current: the special-price row, the remains and the analogs of KV-1 (on the price
        // list with remains, off it, with remains 0), then each analog current in turn.
        prices->setCurrentRow(shownIds(prices).indexOf(10));
        // The first checks run with the plain row current. Each analog then becomes current in
        // turn, so every analog row is measured both current and not current.
        check(prices);
        check(w->remainsGrid());
        for (int r = 0; r < w->analogGrid()->rowCount(); ++r) {
            w->analogGrid()->setCurrentRow(r);
            check(w->analogGrid());
        }
        // The special-price row current.
        prices->setCurrentRow(shownIds(prices).indexOf(11));
        check(prices);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        // At least 30 measured cells guard against a pass in which every cell was skipped as
        // hidden, blank or cut off.
        QVERIFY(checked >= 30);
    }

    // Only panels with a purpose are shown, each with its own hint; the last-update panel reads UPDFILES.
    void statusPanelsAndFilterIcon() {
        auto w = openWindow();
        // Panels 3, 4 and 5 are shown with these hints. Panels 1, 2 and 6 are hidden and have no
        // hint.
        const QString shown[6] = {{}, {}, "Дата и время", "Фильтр", "Дата последнего обновления", {}};
        for (int i = 0; i < 6; ++i) {
            const auto* panel = w->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i + 1));
            // isVisibleTo is used because the window is never shown.
            QCOMPARE(panel->isVisibleTo(w.get()), !shown[i].isEmpty());
            QCOMPARE(panel->toolTip(), shown[i]);
        }
        const auto* lastUpdate = w->findChild<QLabel*>(QStringLiteral("StatusPanel5"));
        // With no rows in UPDFILES the panel says there were no updates.
        QCOMPARE(lastUpdate->text(), QStringLiteral("Обновлений не было"));

        db::Connection& conn = m_catalogue->connection;
        const QDateTime older(QDate(2026, 11, 2), QTime(9, 15));
        const QDateTime newer(QDate(2026, 12, 1), QTime(17, 40));
        // The newer stamp is inserted first, so the panel has to pick the latest by date, not by
        // the order of insertion. The names are built as MMdd plus ".txt", and dates are stored as
        // DOS date-time integers.
        for (const QDateTime& stamp : {newer, older}) {
            db::Command insert(conn, QStringLiteral("INSERT INTO UPDFILES(FNAME, FDATE) VALUES(:N, :D)"));
            insert.setParam(QStringLiteral("N"),
                            stamp.toString(QStringLiteral("MMdd")) + QStringLiteral(".txt"));
            insert.setParam(QStringLiteral("D"), qint64(dosDateTime(stamp)));
            insert.execute();
        }
        // A new window is opened to read the two rows; its panel shows the newer stamp.
        auto again = openWindow();
        QCOMPARE(again->findChild<QLabel*>(QStringLiteral("StatusPanel5"))->text(),
                 QStringLiteral("Последнее обновление: 01.12.2026 17:40"));

        QVERIFY(w->filterPanel()->pixmap().isNull());
        const FilterClauseResult f = filterOn(&FilterInput::descr, "~", "масл");
        w->applyFilter(f.clause, f.params);
        // Applying a filter puts the icon in the filter panel.
        QVERIFY(!w->filterPanel()->pixmap().isNull());
    }
};

QTEST_MAIN(TstPrice)
#include "tst_price.moc"
