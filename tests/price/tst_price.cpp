#include "support/BasketShell.h"
#include "support/CatalogueBuilder.h"
#include "support/DialogDriver.h"
#include "support/RecordingDesktop.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"
#include "support/XlsxReader.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ShellServices.h"
#include "orders/Basket.h"
#include "orders/BranchRemainsWindow.h"
#include "orders/QuantityDialog.h"
#include "platform/settings/IniStore.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/LazySqlModel.h"
#include "price/FilterClause.h"
#include "price/HotSpotSplitter.h"
#include "price/PriceColours.h"
#include "price/PriceFilterDialog.h"
#include "price/PriceStatements.h"
#include "price/PriceWindow.h"
#include "shell/MainWindow.h"
#include "shell/ShellWindows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

using Answer = Prompts::Answer;

namespace {

// The shell as a price window sees it: the basket and a count of basket window requests.
class TestShell : public BasketShell {
public:
    using BasketShell::BasketShell;
    QWidget* showBasketWindow() override {
        ++basketWindowRequests;
        return nullptr;
    }

    int basketWindowRequests = 0;
};

QList<int> shownIds(const DataGrid* grid) {
    QList<int> out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, QStringLiteral("ID")).toInt();
    return out;
}

QList<int> sorted(QList<int> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<int> treeIds(const QTreeWidget* tree) {
    QList<int> out;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        out << (*it)->data(0, Qt::UserRole).toInt();
    std::sort(out.begin(), out.end());
    return out;
}

QTreeWidgetItem* treeNode(QTreeWidget* tree, int id) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == id)
            return *it;
    }
    return nullptr;
}

// True once the grid's rows are all known (a list read on demand loads its keys in the background).
bool loaded(const DataGrid* grid) {
    const auto* lazy = qobject_cast<const LazySqlModel*>(grid->model());
    return !lazy || !lazy->isLoading();
}

int numColumn(const DataGrid* grid) {
    return grid->columnIndex(QStringLiteral("dxDBGrid1NUM"));
}

FilterClauseResult filterOn(FilterRow FilterInput::*row, const QString& op, const QString& value) {
    FilterInput input;
    input.*row = {op, value};
    return buildFilterClause(input);
}

void clickHeader(DataGrid* grid, int column) {
    QHeaderView* header = grid->view()->horizontalHeader();
    if (grid->rowCount() > 0)
        grid->view()->scrollTo(grid->view()->model()->index(0, column));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

} // namespace

class TstPrice : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<TestShell> m_shell;

    std::unique_ptr<PriceWindow> openWindow() {
        auto w = std::make_unique<PriceWindow>(*m_shell);
        w->show();
        return w;
    }

    void selectCategory(PriceWindow& w, int id) {
        QTreeWidgetItem* node = treeNode(w.categoryTree(), id);
        QVERIFY(node);
        w.categoryTree()->setCurrentItem(node);
    }

    // The window active, the category's row of the item current and the price grid focused (for keys).
    void focusRow(PriceWindow& w, int category, int id) {
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        selectCategory(w, category);
        w.priceGrid()->setCurrentRow(shownIds(w.priceGrid()).indexOf(id));
        w.priceGrid()->view()->setFocus();
    }

    QStringList visibleFieldEntries(PriceWindow& w) {
        Q_EMIT w.pricePopup()->aboutToShow();
        QStringList out;
        for (QAction* a : w.visibleFieldsMenu()->actions())
            out << a->objectName();
        return out;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() {
        QFile::remove(userStoreFilePath());
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        {
            db::Connection conn;
            conn.open(m_home->dbPath());
            CatalogueBuilder(conn)
                .category(1, 0, 1, QStringLiteral("Каталог"))
                .category(2, 1, 2, QStringLiteral("Фильтры"))
                .category(3, 1, 1, QStringLiteral("Масла"))
                .category(4, 1, 3, QStringLiteral("Пустая"))
                .category(5, 3, 1, QStringLiteral("Моторные"))
                .item(10, QStringLiteral("KV-1"), QStringLiteral("Алтера"), 2,
                      QStringLiteral("Фильтр масляный"))
                .item(11, QStringLiteral("NM-1"), QStringLiteral("Нордмаш"), 2,
                      QStringLiteral("Фильтр воздушный"))
                .item(12, QStringLiteral("ZR-7"), QStringLiteral("Зенит"), 5,
                      QStringLiteral("Масло моторное"))
                .item(13, QStringLiteral("A-123"), QStringLiteral("Алтера"), 5, QStringLiteral("Болт"))
                .item(14, QStringLiteral("X-9"), QStringLiteral("Ксенон"), 2, QStringLiteral("Не в прайсе"))
                .item(15, QStringLiteral("Q-5"), QStringLiteral("Нордмаш"), 5, QStringLiteral("Прокладка"))
                .item(16, QStringLiteral("W-1"), QStringLiteral("Вега"), 99, QStringLiteral("Без категории"))
                .group(1, QStringLiteral("Масла"), 0.1)
                .group(2, QStringLiteral("Фильтры"), 0.05)
                .price(10, 100, 90, 2, QStringLiteral("5"), QStringLiteral("2"))
                .price(11, 200, 180, 2, QStringLiteral(">50"), QStringLiteral("1"), 150)
                .price(12, 300.5, 270, 1, QStringLiteral("3"), QStringLiteral("0"))
                .price(13, 12.5, 11, 1, QStringLiteral("1"), QStringLiteral("1"))
                .price(15, 70, 60, 1, QStringLiteral("0"), QStringLiteral("0"))
                .price(16, 5, 4, 1, QStringLiteral("2"), QStringLiteral("2"))
                .remains(10, QStringLiteral("Склад 2"), QStringLiteral("0"), 2)
                .remains(10, QStringLiteral("Склад 1"), QStringLiteral("5"), 1)
                .pair(10, 14)
                .pair(15, 10)
                .pair(10, 12)
                .params({{QStringLiteral("BRANCH_DESCR"), QStringLiteral("Москва")}});
        }
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
        m_shell = std::make_unique<TestShell>(*m_catalogue);
    }

    void cleanup() {
        m_shell.reset();
        m_catalogue.reset();
        m_home.reset();
        QGuiApplication::clipboard()->clear();
    }

    void opensInTreeMode() {
        auto w = openWindow();
        QCOMPARE(w->objectName(), QStringLiteral("TF_Price"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Прайс ТС \"Дальверт плюс\""));
        QVERIFY(w->treeMode());
        QVERIFY(!w->filterOn());
        QVERIFY(w->categoryTree()->isVisible());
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
        QCOMPARE(caption("dxDBGrid1SPEC_PRICE"), QString());
        for (const char* hidden : {"dxDBGrid1DISC_VAL_NEW", "dxDBGrid1SPEC_PRICE", "dxDBGrid1CatName"})
            QVERIFY2(!grid->isColumnVisible(grid->columnIndex(QLatin1String(hidden))), hidden);
        const int price = grid->columnIndex(QStringLiteral("dxDBGrid1PRICE"));
        grid->setCurrentRow(shownIds(grid).indexOf(12));
        QCOMPARE(grid->view()->model()->index(grid->currentRow(), price).data().toString(),
                 QStringLiteral("300,50"));

        QCOMPARE(w->basketCountLabel()->text(), QStringLiteral("0"));
        QVERIFY(!w->clipboardCapture()->isChecked());
        QVERIFY(w->filterPanel()->pixmap().isNull());
        const QList<QLabel*> panels =
            w->statusBar()->findChildren<QLabel*>(QRegularExpression("^StatusPanel"));
        QCOMPARE(panels.size(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(w->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i + 1))->width(),
                     kStatusPanelWidths[i]);
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("StatusPanel3"))
                    ->text()
                    .startsWith(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) +
                                QStringLiteral("  ")));
    }

    // The current row drives currentItem, the remains grid and the analog grid.
    void sideGridsFollowTheRow() {
        auto w = openWindow();
        selectCategory(*w, 2);
        w->priceGrid()->setCurrentRow(shownIds(w->priceGrid()).indexOf(10));
        QVERIFY(w->currentItem());
        QCOMPARE(w->currentItem()->id, 10);
        QCOMPARE(w->currentItem()->num, QStringLiteral("KV-1"));
        QCOMPARE(w->currentItem()->name, QStringLiteral("Алтера"));
        QCOMPARE(w->currentItem()->descr, QStringLiteral("Фильтр масляный"));
        QCOMPARE(w->remainsGrid()->rowCount(), 2);
        QCOMPARE(w->remainsGrid()->value(0, QStringLiteral("DEPART_NAME")).toString(),
                 QStringLiteral("Склад 1"));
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
        auto* model = qobject_cast<LazySqlModel*>(w->priceGrid()->model());
        QVERIFY(model);
        QTRY_VERIFY(loaded(w->priceGrid()));
        QCOMPARE(sorted(shownIds(w->priceGrid())), QList<int>({10, 11, 12, 13, 15, 16}));
        QCOMPARE(w->priceGrid()->footerText(numColumn(w->priceGrid())), QStringLiteral("Всего: 6"));
        QVERIFY(w->priceGrid()->headerSorting());
        // The shared statement has no branch remains.
        QVERIFY(w->priceGrid()->value(0, QStringLiteral("OST_DEP")).isNull());

        // A second window in list mode shares the model.
        auto other = openWindow();
        other->showListMode();
        QCOMPARE(other->priceGrid()->model(), w->priceGrid()->model());

        // Back to the tree: the row's category and the row are found again.
        const int row = shownIds(w->priceGrid()).indexOf(13);
        w->priceGrid()->setCurrentRow(row);
        w->showTreeMode();
        QVERIFY(w->treeMode());
        QVERIFY(w->categoryTree()->isVisible());
        QCOMPARE(w->categoryTree()->currentItem()->data(0, Qt::UserRole).toInt(), 5);
        QCOMPARE(w->priceGrid()->currentRowValue(QStringLiteral("ID")).toInt(), 13);
        QCOMPARE(w->findChild<QWidget*>(QStringLiteral("TreePanel"))->width(), 270);
        QVERIFY(!w->priceGrid()->headerSorting());

        // A row whose category is not in the tree leaves the tree on its first node.
        other->priceGrid()->setCurrentRow(shownIds(other->priceGrid()).indexOf(16));
        other->showTreeMode();
        QCOMPARE(other->categoryTree()->currentItem()->data(0, Qt::UserRole).toInt(), 1);
    }

    // Applying a filter in either mode, then cancelling it.
    void filterStates_data() {
        QTest::addColumn<bool>("startInList");
        QTest::addColumn<int>("kind"); // 0 producer <> Алтера, 1 description ~ масл, 2 number ~ 1
        QTest::addColumn<bool>("endsInList");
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
        const FilterClauseResult f = kind == 0   ? filterOn(&FilterInput::producer, "<>", "Алтера")
                                     : kind == 1 ? filterOn(&FilterInput::descr, "~", "масл")
                                                 : filterOn(&FilterInput::number, "~", "1");
        QVERIFY(f.anyCondition);
        w->applyFilter(f.clause, f.params);
        QVERIFY(w->filterOn());
        QCOMPARE(!w->treeMode(), endsInList);
        QVERIFY(!w->filterPanel()->pixmap().isNull());
        QVERIFY(!w->priceGrid()->headerSorting());
        QCOMPARE(w->itemListParams(), f.params);
        QTRY_VERIFY(loaded(w->priceGrid()));
        if (endsInList) {
            QCOMPARE(w->itemListSql(), filteredListStatement(f.clause));
            QVERIFY(!w->categoryTree()->isVisible());
            QCOMPARE(sorted(shownIds(w->priceGrid())), shown);
            QTRY_COMPARE(w->priceGrid()->footerText(numColumn(w->priceGrid())),
                         QStringLiteral("Всего: %1").arg(shown.size()));
        } else {
            QCOMPARE(w->categoryTreeSql(), filteredTreeStatement(f.clause));
            QCOMPARE(treeIds(w->categoryTree()), tree);
            selectCategory(*w, 5);
            QCOMPARE(w->itemListSql(), filteredCategoryItemsStatement(f.clause));
            QCOMPARE(sorted(shownIds(w->priceGrid())), shown);
        }

        w->cancelFilter();
        QVERIFY(!w->filterOn());
        QVERIFY(w->filterPanel()->pixmap().isNull());
        QTRY_VERIFY(loaded(w->priceGrid()));
        if (endsInList) {
            QVERIFY(qobject_cast<LazySqlModel*>(w->priceGrid()->model()));
            QCOMPARE(sorted(shownIds(w->priceGrid())), QList<int>({10, 11, 12, 13, 15, 16}));
            QCOMPARE(w->priceGrid()->footerText(numColumn(w->priceGrid())), QStringLiteral("Всего: 6"));
            QVERIFY(w->priceGrid()->headerSorting());
        } else {
            // The full tree comes back with the category statement, on the same category.
            QCOMPARE(w->categoryTreeSql(), categoryTreeStatement());
            QCOMPARE(treeIds(w->categoryTree()), QList<int>({1, 2, 3, 5}));
            QCOMPARE(w->itemListSql(), categoryItemsStatement());
            QCOMPARE(w->categoryTree()->currentItem()->data(0, Qt::UserRole).toInt(), 5);
            QCOMPARE(sorted(shownIds(w->priceGrid())), QList<int>({12, 13, 15}));
        }
        // Cancelling twice changes nothing.
        const QString sql = w->itemListSql();
        w->cancelFilter();
        QCOMPARE(w->itemListSql(), sql);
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
        QCOMPARE(grid->sortColumn(), -1);
        QCOMPARE(shownIds(grid), before);

        w->showListMode();
        QTRY_VERIFY(loaded(grid));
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
        QCOMPARE(shownIds(grid), QList<int>({12, 16, 15, 11, 10, 13}));

        clickHeader(grid, name);
        QTRY_VERIFY(loaded(grid));
        QCOMPARE(grid->sortColumn(), name);
        QCOMPARE(grid->sortOrder(), Qt::AscendingOrder);
        QCOMPARE(grid->view()->horizontalHeader()->sortIndicatorSection(), name);
        QCOMPARE(shownIds(grid), QList<int>({10, 13, 16, 12, 11, 15}));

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
        QCOMPARE(grid->sortColumn(), -1);
    }

    void visibleFieldsSurviveReopen() {
        {
            auto w = openWindow();
            const QStringList entries = visibleFieldEntries(*w);
            QCOMPARE(entries, QStringList({"NdxDBGrid1NUM", "NdxDBGrid1NAME", "NdxDBGrid1DESCR",
                                           "NdxDBGrid1PRICE", "NdxDBGrid1REAL_PRICE", "NdxDBGrid1GR_DESCR",
                                           "NdxDBGrid1OST_DEP", "NdxDBGrid1OST", "NdxDBGrid1BONUS"}));
            QAction* bonus = w->visibleFieldsMenu()->findChild<QAction*>(QStringLiteral("NdxDBGrid1BONUS"));
            QVERIFY(bonus && bonus->isChecked());
            bonus->trigger();
            QVERIFY(!w->priceGrid()->isColumnVisible(w->priceGrid()->columnIndex(QStringLiteral("BONUS"))));
            Q_EMIT w->pricePopup()->aboutToShow();
            QVERIFY(
                !w->visibleFieldsMenu()->findChild<QAction*>(QStringLiteral("NdxDBGrid1BONUS"))->isChecked());
            w->close();
        }
        auto again = openWindow();
        DataGrid* grid = again->priceGrid();
        QVERIFY(!grid->isColumnVisible(grid->columnIndex(QStringLiteral("BONUS"))));
        QVERIFY(grid->isColumnVisible(grid->columnIndex(QStringLiteral("NAME"))));
        QVERIFY(!grid->isColumnVisible(grid->columnIndex(QStringLiteral("SPEC_PRICE"))));
        QCOMPARE(grid->column(grid->columnIndex(QStringLiteral("OST_DEP"))).caption,
                 QStringLiteral("Остаток Москва"));
    }

    void colours() {
        auto w = openWindow();
        selectCategory(*w, 2);
        DataGrid* grid = w->priceGrid();
        const int special = shownIds(grid).indexOf(11);
        const int plain = shownIds(grid).indexOf(10);
        grid->setCurrentRow(plain);
        QCOMPARE(grid->rowStyle(special).foreground, kSpecialPriceText);
        QVERIFY(grid->rowStyle(special).bold);
        QVERIFY(!grid->rowStyle(plain).foreground.isValid());
        QVERIFY(!grid->rowStyle(plain).bold);
        const int specColumn = grid->columnIndex(QStringLiteral("SPEC_PRICE"));
        QCOMPARE(grid->column(specColumn).foreground, kSpecialPriceColumnText);

        QCOMPARE(w->remainsGrid()->rowStyle(0).background, QColor(240, 251, 255));
        QCOMPARE(w->remainsGrid()->rowStyle(1).background, QColor(240, 251, 255));

        // Analogs of KV-1 by producer: Зенит (OST 3), Ксенон (off the price list), Нордмаш (OST 0).
        DataGrid* analogs = w->analogGrid();
        QCOMPARE(shownIds(analogs), QList<int>({12, 14, 15}));
        analogs->setCurrentRow(1);
        QCOMPARE(analogs->rowStyle(0).background, toolTipBackground());
        analogs->setCurrentRow(0);
        QVERIFY(!analogs->rowStyle(1).background.isValid());
        QCOMPARE(analogs->rowStyle(2).background, QColor(192, 220, 192));
    }

    void basketPanel() {
        auto w = openWindow();
        QCOMPARE(w->basketPanel()->rowCount(), 0);
        QCOMPARE(w->basketPanel()->footerText(0), QStringLiteral("0"));
        QCOMPARE(w->basketPanel()->footerText(w->basketPanel()->columnIndex(QStringLiteral("QTY"))),
                 QStringLiteral("0"));

        Item onList(11, QStringLiteral("NM-1"), QStringLiteral("Нордмаш"), QStringLiteral("Фильтр воздушный"),
                    QStringLiteral("срочно"));
        Item offList(14, QStringLiteral("X-9"), QStringLiteral("Ксенон"), QStringLiteral("Не в прайсе"),
                     QString());
        Item second(12, QStringLiteral("ZR-7"), QStringLiteral("Зенит"), QString(), QString());
        m_shell->basket().setQuantity(&onList, 3);
        m_shell->basket().setQuantity(&offList, 2);
        m_shell->basket().setQuantity(&second, 1);
        QCOMPARE(w->basketPanel()->rowCount(), 0); // until the window is activated

        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(w.get(), &activate);
        DataGrid* panel = w->basketPanel();
        QCOMPARE(w->basketCountLabel()->text(), QStringLiteral("3"));
        QCOMPARE(panel->rowCount(), 3);
        QCOMPARE(panel->value(0, QStringLiteral("NUM")).toString(), QStringLiteral("NM-1"));
        QCOMPARE(panel->value(0, QStringLiteral("Info")).toString(), QStringLiteral("срочно"));
        QCOMPARE(panel->value(2, QStringLiteral("ID")).toInt(), 14);
        QVERIFY(panel->value(2, QStringLiteral("Price")).isNull());
        QVERIFY(panel->value(2, QStringLiteral("SumRozn")).isNull());
        const auto footer = [panel](const char* field) {
            return panel->footerText(panel->columnIndex(QLatin1String(field)));
        };
        QCOMPARE(footer("NUM"), QStringLiteral("3"));
        QCOMPARE(footer("QTY"), QStringLiteral("6"));
        QCOMPARE(footer("SumRozn"), QStringLiteral("900,50"));
        QCOMPARE(footer("SumOtp"), QStringLiteral("810,00"));
        QCOMPARE(
            panel->view()->model()->index(0, panel->columnIndex(QStringLiteral("Price"))).data().toString(),
            QStringLiteral("200,00"));

        // Collapsed, the panel is not refreshed; opening its hot spot refreshes it.
        HotSpotSplitter* split = w->splitter(1);
        split->setHotSpotOpen(false);
        m_shell->basket().clear();
        QApplication::sendEvent(w.get(), &activate);
        QCOMPARE(w->basketCountLabel()->text(), QStringLiteral("0"));
        QCOMPARE(panel->rowCount(), 3);
        split->setHotSpotOpen(true);
        w->refreshBasketPanel();
        QCOMPARE(panel->rowCount(), 0);
    }

    void addToBasket() {
        auto w = openWindow();
        selectCategory(*w, 2);
        DataGrid* grid = w->priceGrid();
        grid->setCurrentRow(shownIds(grid).indexOf(10));
        grid->setFocus();

        typeQuantity(QStringLiteral("4"));
        Q_EMIT grid->rowActivated(grid->currentRow());
        QCOMPARE(m_shell->basket().quantityOf(w->currentItem()), 4);
        QCOMPARE(w->basketCountLabel()->text(), QStringLiteral("1"));
        QCOMPARE(w->basketPanel()->rowCount(), 1);
        QCOMPARE(w->basketPanel()->value(0, QStringLiteral("SumRozn")).toDouble(), 400.0);

        // Enter in the grid, then quantity 0 removes the line.
        typeQuantity(QStringLiteral("0"));
        QTest::keyClick(grid->view(), Qt::Key_Return);
        QVERIFY(m_shell->basket().isEmpty());
        QCOMPARE(w->basketCountLabel()->text(), QStringLiteral("0"));
        QCOMPARE(w->basketPanel()->rowCount(), 0);

        // From the analog grid: an analog off the price list is refused; one on it goes in.
        ScriptedPrompts prompts;
        DataGrid* analogs = w->analogGrid();
        analogs->setCurrentRow(shownIds(analogs).indexOf(14));
        Q_EMIT analogs->rowActivated(analogs->currentRow());
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Товар X-9 отсутствует в прайсе!"));
        QVERIFY(m_shell->basket().isEmpty());

        analogs->setCurrentRow(shownIds(analogs).indexOf(15));
        prompts.then(Answer::Yes); // 2 is more than its remains of 0
        typeQuantity(QStringLiteral("2"));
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
        QVERIFY(w->pricePopup()->actions().contains(w->command(QStringLiteral("Act_ViewBasket"))));
        QVERIFY(w->treePopup()->actions().contains(w->command(QStringLiteral("Act_ViewBasket"))));
    }

    void keys() {
        auto w = openWindow();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        selectCategory(*w, 2);

        w->categoryTree()->setFocus();
        QTest::keyClick(w->categoryTree(), Qt::Key_Return);
        QVERIFY(w->priceGrid()->view()->hasFocus());

        QTest::keyClick(w->priceGrid()->view(), Qt::Key_Asterisk, Qt::KeypadModifier);
        QVERIFY(!w->treeMode());
        QTest::keyClick(w->priceGrid()->view(), Qt::Key_Asterisk, Qt::KeypadModifier);
        QVERIFY(w->treeMode());
        // The "*" of the main keyboard is a search character, not the mode key.
        QTest::keyClick(w->priceGrid()->view(), Qt::Key_Asterisk);
        QVERIFY(w->treeMode());

        QTest::keyClick(w->priceGrid()->view(), Qt::Key_Escape);
        QVERIFY(!w->isVisible());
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
        if (percent1 != 0) {
            IniStore store(settingsFilePath(m_home->path()));
            store.writeInt(QStringLiteral("TF_Price_RzSplitter1"), QStringLiteral("Percent"), percent1);
            store.sync();
        }
        auto w = openWindow();
        QCOMPARE(w->splitter(1)->isHotSpotOpen(), open1);
        QCOMPARE(w->splitter(1)->percent(), open1 ? (percent1 ? percent1 : 70) : 100);
        QCOMPARE(w->splitter(1)->sizes().value(1) > 0, open1);
        QCOMPARE(w->splitter(2)->percent(), 75);
        QCOMPARE(w->splitter(3)->percent(), 50);
        QVERIFY(w->splitter(2)->isHotSpotOpen());
        QVERIFY(w->splitter(3)->isHotSpotOpen());
        const QList<int> sizes = w->splitter(2)->sizes();
        QVERIFY(qAbs(sizes[0] * 100 / (sizes[0] + sizes[1]) - 75) <= 1);

        w->splitter(3)->setPercent(30);
        w->splitter(2)->setHotSpotOpen(false);
        w->close();
        IniStore store(settingsFilePath(m_home->path()));
        QCOMPARE(store.readInt(QStringLiteral("TF_Price_RzSplitter3"), QStringLiteral("Percent"), 0), 30);
        QCOMPARE(store.readInt(QStringLiteral("TF_Price_RzSplitter2"), QStringLiteral("Percent"), 0), 100);
        QVERIFY(store.readInt(QStringLiteral("TF_Price_RzSplitter2"), QStringLiteral("HotSpotPosition"), 0) >
                0);

        // The next window comes back with the side panel collapsed; its hot spot restores the position.
        auto next = openWindow();
        QVERIFY(!next->splitter(2)->isHotSpotOpen());
        next->splitter(2)->setHotSpotOpen(true);
        QVERIFY(qAbs(next->splitter(2)->percent() - 75) <= 1);
    }

    void statusBarHintsAndFilterIcon() {
        auto w = openWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QStatusBar* bar = w->statusBar();
        QTest::mouseMove(bar, QPoint(300, 5));
        QTRY_COMPARE(bar->toolTip(), QStringLiteral("Курсы валют"));
        QTest::mouseMove(bar, QPoint(700, 5));
        QTest::mouseMove(bar, QPoint(701, 6));
        QCOMPARE(bar->toolTip(), QStringLiteral("Курсы валют"));
        QTest::mouseMove(bar, QPoint(510, 5));
        QTRY_COMPARE(bar->toolTip(), QStringLiteral("Фильтр"));

        const FilterClauseResult f = filterOn(&FilterInput::descr, "~", "масл");
        w->applyFilter(f.clause, f.params);
        QVERIFY(!w->filterPanel()->pixmap().isNull());
    }

    // "Выборка" through the dialog, with and without clipboard capture.
    void filterCommand_data() {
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
        onNextDialog<PriceFilterDialog>([&seen](PriceFilterDialog& d) {
            seen = d.numberEdit->text();
            d.numberEdit->clear();
            d.descrEdit->setText(QStringLiteral("масл"));
            d.okButton->click();
        });
        w->command(QStringLiteral("Act_Filtr"))->trigger();
        QCOMPARE(seen, numberField);
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboardAfter);
        QVERIFY(w->filterOn());
        QVERIFY(w->treeMode());
        QCOMPARE(treeIds(w->categoryTree()), QList<int>({1, 2, 3, 5}));

        // Cancel in the dialog leaves the window as it was.
        const QString sql = w->itemListSql();
        onNextDialog<PriceFilterDialog>([](PriceFilterDialog& d) { d.reject(); });
        w->command(QStringLiteral("Act_Filtr"))->trigger();
        QCOMPARE(w->itemListSql(), sql);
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
        QVERIFY(w->findQueryOpen());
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
        std::sort(visited.begin(), visited.end());
        visited.erase(std::unique(visited.begin(), visited.end()), visited.end());
        QCOMPARE(visited, (QList<std::pair<int, int>>{{2, 11}, {5, 12}, {5, 13}, {5, 15}}));
        QCOMPARE(prompts.count(), 0);

        w->command(QStringLiteral("Act_FindNext"))->trigger();
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Больше нет записей, удовлетворяющих условию поиска!"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Information);
        QVERIFY(prompts.last().caption.isEmpty());
        QVERIFY(!w->findQueryOpen());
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
                d.clear();
                if (!number.isNull())
                    d.numberEdit->setText(number);
                d.okButton->click();
            });
            w->command(QStringLiteral("Act_FindF"))->trigger();
        };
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
        QCOMPARE(w->priceGrid()->currentRowValue(QStringLiteral("ID")).toInt(), 10);

        w->clipboardCapture()->setChecked(true);
        QGuiApplication::clipboard()->setText(QStringLiteral("ZR-7"));
        QString seen;
        onNextDialog<PriceFindDialog>([&seen](PriceFindDialog& d) {
            seen = d.numberEdit->text();
            d.reject();
        });
        w->command(QStringLiteral("Act_Find"))->trigger();
        QCOMPARE(seen, QStringLiteral("ZR-7"));
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
        // Cancel keeps the previous find open.
        QVERIFY(w->findQueryOpen());
    }

    void copyNumbers() {
        auto w = openWindow();
        focusRow(*w, 2, 10);
        QTest::keyClick(w->priceGrid()->view(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("KV-1"));
        w->analogGrid()->setCurrentRow(shownIds(w->analogGrid()).indexOf(14));
        w->command(QStringLiteral("Act_CrossCopyNum"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("X-9"));
        QCOMPARE(w->pricePopup()->actions().first()->text(), QStringLiteral("Копировать номер"));
    }

    // Space opens the remains of the current row; the analog popup's command those of the analog.
    void remainsByBranch() {
        auto w = openWindow();
        focusRow(*w, 2, 10);
        QTest::keyClick(w->priceGrid()->view(), Qt::Key_Space);
        auto* remains = w->findChild<BranchRemainsWindow*>();
        QVERIFY(remains);
        QVERIFY(remains->isWindow());
        QCOMPARE(remains->findChild<QLabel*>(QStringLiteral("lArt"))->text(), QStringLiteral("KV-1"));
        QCOMPARE(remains->findChild<QLabel*>(QStringLiteral("lRemAll"))->text(), QStringLiteral("5"));
        QCOMPARE(remains->grid()->rowCount(), 2);
        remains->close();
        QTRY_VERIFY(!w->findChild<BranchRemainsWindow*>());

        w->analogGrid()->setCurrentRow(shownIds(w->analogGrid()).indexOf(12));
        w->command(QStringLiteral("Act_CrossRems"))->trigger();
        remains = w->findChild<BranchRemainsWindow*>();
        QVERIFY(remains);
        QCOMPARE(remains->findChild<QLabel*>(QStringLiteral("lArt"))->text(), QStringLiteral("ZR-7"));
        QCOMPARE(remains->findChild<QLabel*>(QStringLiteral("lPrice"))->text(), QStringLiteral("300.5"));
        QCOMPARE(remains->grid()->rowCount(), 0);
    }

    // The workbooks of the three branches, read back from disk.
    void exportWorkbooks() {
        RecordingDesktop desktop;
        ScriptedPrompts prompts;
        const QString path = QDir(m_home->path()).filePath(QStringLiteral("Прайс.xlsx"));
        auto w = openWindow();
        selectCategory(*w, 2);

        // Cancel: nothing written.
        prompts.then(Answer::Cancel);
        w->exportPriceList();
        QCOMPARE(prompts.last().text, QStringLiteral("Экспортировать весь прайс?"));
        QCOMPARE(prompts.last().caption, QStringLiteral("Вопрос"));
        QCOMPARE(prompts.last().buttons, Prompts::Buttons::YesNoCancel);
        QVERIFY(!QFile::exists(path));

        // No: the category, its name two rows below the data in the second column.
        prompts.then(Answer::No);
        w->exportPriceList();
        XlsxSheet sheet = readXlsx(path);
        QVERIFY2(sheet.ok, qPrintable(sheet.error));
        QCOMPARE(sheet.rowTexts(0),
                 QStringList({"№", "Производитель", "Описание", "Цена Розничная", "Цена со скидкой",
                              "Группа скидок", "Остаток Москва", "Остаток Вся сеть", "Акция"}));
        QCOMPARE(sheet.text(1, 0), QStringLiteral("KV-1"));
        QCOMPARE(sheet.cell(2, 3).value.toDouble(), 200.0);
        QCOMPARE(sheet.cell(2, 3).type, QStringLiteral("number"));
        QCOMPARE(sheet.cell(2, 3).format, QStringLiteral("#,##0.00"));
        QCOMPARE(sheet.text(4, 1), QStringLiteral("Категория: Фильтры"));
        QCOMPARE(sheet.rowCount, 5);
        QCOMPARE(desktop.urls().size(), 1);
        QCOMPARE(desktop.urls().last(), QUrl::fromLocalFile(path));

        // Yes: the whole list with the category column, the total one row below in the first column.
        prompts.then(Answer::Yes);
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
        QVERIFY(sheet.widths.value(category) > sheet.widths.value(0));
        QCOMPARE(desktop.urls().size(), 2);

        // List mode: the grid's rows in its order.
        w->showListMode();
        QTRY_VERIFY(loaded(w->priceGrid()));
        const int before = int(prompts.count());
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

    // A workbook held open by a spreadsheet program stays as it is.
    void exportToAFileHeldOpen() {
        RecordingDesktop desktop;
        ScriptedPrompts prompts;
        const QString path = QDir(m_home->path()).filePath(QStringLiteral("Прайс.xlsx"));
        QFile lock(QDir(m_home->path()).filePath(QStringLiteral(".~lock.Прайс.xlsx#")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
        auto w = openWindow();
        selectCategory(*w, 2);

        prompts.then(Answer::No);
        w->exportPriceList();
        QCOMPARE(prompts.last().text, QStringLiteral("Ошибка создания Excel-файла!"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);

        prompts.then(Answer::Yes);
        w->exportPriceList();
        QCOMPARE(prompts.last().text, QStringLiteral("Закройте файл ") + path);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Warning);
        QVERIFY(prompts.last().caption.isEmpty());
        QVERIFY(!QFile::exists(path));
        QVERIFY(desktop.urls().isEmpty());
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
        QCOMPARE(main.mdiArea()->subWindowList().last()->geometry(), QRect(65, 35, 600, 400));
        for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
            sub->close();
    }

    // Open price windows, one of them loading list mode, do not keep the compaction at exit from running.
    void compactionAtExitWithPriceWindowsOpen() {
        ScriptedPrompts prompts;
        ShellWindows windows = standardShellWindows();
        windows.update = [](ShellServices&, QWidget*) { return std::unique_ptr<QDialog>(); };
        auto main = std::make_unique<MainWindow>(*m_catalogue, windows);
        main->show();
        QVERIFY(QTest::qWaitFor([&main] { return main->started(); }, 10000));
        main->command(QStringLiteral("Act_Update"))->trigger();
        QVERIFY(main->compactOnExit());
        main->command(QStringLiteral("Act_Price"))->trigger();
        auto* w = qobject_cast<PriceWindow*>(main->mdiArea()->subWindowList().last()->widget());
        QVERIFY(w);
        w->showListMode();

        QVERIFY(main->close());
        QCOMPARE(prompts.count(), 0);
        QVERIFY(QFileInfo::exists(m_home->filePath(QStringLiteral("DB/BackUp/DataBase.db"))));
        QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("DB/db2.db"))));
        db::Connection check;
        check.open(m_home->dbPath());
        QCOMPARE(check.scalar(QStringLiteral("select count(*) from OUR_ITEMS")).toInt(), 6);
    }
};

QTEST_MAIN(TstPrice)
#include "tst_price.moc"
