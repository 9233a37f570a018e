// The price window over a large demo catalogue: opening it (tree mode), switching to list mode, one sort by a
// header, one filter, and the process's resident memory. Each operation runs through the window as a user's
// command does and is printed beside its floor, the same statements run with raw SQLite in the same run.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
//
//   bench_price [--scale N] [--home DIR] [--shots DIR]
//
// --home names a home folder holding DB/DataBase.db (otherwise one is built in bench-data/); --shots saves a
// picture of the window after each step. "blocked" is how long the command kept the window from repainting.
#include "BenchShell.h"
#include "BenchSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/HomeFolder.h"
#include "catalogue/ui/ShellServices.h"
#include "demo/DemoCatalogue.h"
#include "orders/Basket.h"
#include "platform/db/Collation.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/LazySqlModel.h"
#include "price/FilterClause.h"
#include "price/PriceStatements.h"
#include "price/ui/PriceWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

using bench::msSince;
using bench::residentMb;

constexpr int kScreenRows = 40;

// The floor: prepared statements on a plain handle with only our collation and like() registered.
struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        db::registerTextFunctions(db);
    }
    ~Raw() { sqlite3_close(db); }

    sqlite3_stmt* prepare(const QString& sql, const QVariantMap& params = {}) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "prepare failed: %s\n%s\n", sqlite3_errmsg(db), sql.toUtf8().constData());
            std::exit(1);
        }
        for (auto it = params.cbegin(); it != params.cend(); ++it) {
            const int i = sqlite3_bind_parameter_index(s, (QLatin1Char(':') + it.key()).toUtf8().constData());
            if (i == 0)
                continue;
            if (it.value().typeId() == QMetaType::Double || it.value().typeId() == QMetaType::Int)
                sqlite3_bind_double(s, i, it.value().toDouble());
            else
                sqlite3_bind_text(s, i, it.value().toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        }
        return s;
    }
    std::vector<qint64> keys(const QString& sql, const QVariantMap& params = {}) {
        std::vector<qint64> out;
        sqlite3_stmt* s = prepare(sql, params);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.push_back(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
        return out;
    }
    int rows(const QString& sql, const QVariantMap& params = {}) {
        int n = 0;
        sqlite3_stmt* s = prepare(sql, params);
        const int columns = sqlite3_column_count(s);
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                sqlite3_column_value(s, c);
            ++n;
        }
        sqlite3_finalize(s);
        return n;
    }
    // The first screen of a result read on demand: the head of the keys, then their rows.
    void firstScreen(const LazySelect& select) {
        const std::vector<qint64> head =
            keys(select.keySql() + QStringLiteral(" limit ") + QString::number(LazySqlModel::kChunkRows),
                 select.params);
        QStringList ids;
        for (qint64 k : head)
            ids << QString::number(k);
        rows(select.rowSql(ids.join(QLatin1Char(','))), select.params);
    }
};

void readRows(const GridModel& model, int first, int count) {
    const int fields = int(model.resultFields().size());
    for (int r = first; r < std::min(model.rowCount(), first + count); ++r) {
        for (int f = 0; f < fields; ++f)
            model.cell(r, f);
    }
}

LazySqlModel* lazyModel(PriceWindow& w) {
    return qobject_cast<LazySqlModel*>(w.priceGrid()->model());
}

// Runs the event loop until the model's first rows are there (or every key when all is set).
void waitForRows(LazySqlModel& model, bool all) {
    if (all ? !model.isLoading() : model.rowCount() > 0 || !model.isLoading())
        return;
    QEventLoop loop;
    QObject::connect(&model, &LazySqlModel::keysLoaded, &loop, &QEventLoop::quit);
    QObject::connect(&model, &LazySqlModel::loadFailed, &loop, &QEventLoop::quit);
    if (!all)
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
}

void blocked(const char* what, double ms) {
    std::printf("%-46s blocked %5.1f ms\n", what, ms);
}

void report(const char* what, double ours, double floor) {
    std::printf("%-46s ours %8.1f ms   floor %8.1f ms   ratio %5.2f\n", what, ours, floor, ours / floor);
}

LazySelect flatSelect() {
    return LazySelect::fromStatement(flatStatement(), QStringLiteral("OI.ID"), QStringLiteral("ID"));
}

} // namespace

int main(int argc, char** argv) {
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    const bench::WindowRun run = bench::prepareWindowRun(app.arguments());
    const QString& home = run.home;
    const QString shots = run.options.value(QStringLiteral("--shots"));
    const QString dbPath = databasePath(home);
    const double rssStart = residentMb();

    Raw raw(dbPath);
    // Warm the file cache so that both sides read from memory.
    raw.keys(flatSelect().keySql());
    raw.rows(categoryTreeStatement());

    Catalogue catalogue(home);
    BenchShell shell(catalogue);
    QElapsedTimer t;
    const auto shot = [&shots](QWidget& w, const char* name) {
        if (shots.isEmpty())
            return;
        QDir().mkpath(shots);
        w.grab().save(shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    };

    // Tree mode: the category tree and the items of its first category.
    t.start();
    PriceWindow w(shell);
    w.show();
    app.processEvents();
    const double openTree = msSince(t);
    t.restart();
    const std::vector<qint64> treeRows = raw.keys(categoryTreeStatement());
    raw.rows(categoryItemsStatement(), {{QStringLiteral("ID"), treeRows.empty() ? 0 : treeRows.front()}});
    const double floorTree = msSince(t);
    report("open the window (tree mode)", openTree, floorTree);
    shot(w, "1-tree");

    // List mode: count, then the shared list on demand.
    t.restart();
    w.showListMode();
    const double listBlocked = msSince(t);
    LazySqlModel* model = lazyModel(w);
    waitForRows(*model, false);
    readRows(*model, 0, kScreenRows);
    const double listScreen = msSince(t);
    // The footer's total is counted on a worker and comes after the first screen.
    const auto footer = [&w] {
        return w.priceGrid()->footerText(w.priceGrid()->columnIndex(QStringLiteral("NUM")));
    };
    while (footer().isEmpty() && msSince(t) < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    const double listFooter = msSince(t);
    waitForRows(*model, true);
    const double listKeys = msSince(t);
    const int rows = model->rowCount();
    const LazySelect priceList =
        LazySelect::fromStatement(Catalogue::priceListSql(), QStringLiteral("OI.ID"), QStringLiteral("ID"));
    t.restart();
    raw.keys(priceCountStatement());
    raw.firstScreen(priceList);
    const double floorListScreen = msSince(t);
    t.restart();
    raw.keys(priceCountStatement());
    const double floorCount = msSince(t);
    t.restart();
    raw.keys(priceCountStatement());
    raw.keys(priceList.keySql());
    const double floorListKeys = msSince(t);
    std::printf(
        "%d price rows; footer \"%s\"\n", rows,
        w.priceGrid()->footerText(w.priceGrid()->columnIndex(QStringLiteral("NUM"))).toUtf8().constData());
    blocked("list mode", listBlocked);
    report("list mode: first screen", listScreen, floorListScreen);
    report("list mode: footer total (after the click)", listFooter, floorCount);
    report("list mode: every key", listKeys, floorListKeys);
    shot(w, "2-list");

    // One sort by a header click: the retail price, read along its index; beside the same statement kept
    // off the index ("+PRICE"), a full sort of every price row.
    QHeaderView* header = w.priceGrid()->view()->horizontalHeader();
    const int priceColumn = w.priceGrid()->columnIndex(QStringLiteral("PRICE"));
    t.restart();
    Q_EMIT header->sectionClicked(priceColumn);
    const double sortBlocked = msSince(t);
    model = lazyModel(w);
    waitForRows(*model, false);
    readRows(*model, 0, kScreenRows);
    const double sortScreen = msSince(t);
    waitForRows(*model, true);
    const double sortKeys = msSince(t);
    LazySelect sorted = flatSelect();
    sorted.orderBy = sortKey(QStringLiteral("PRICE")) + sortDirection(false);
    t.restart();
    raw.firstScreen(sorted);
    const double floorSortScreen = msSince(t);
    t.restart();
    raw.keys(sorted.keySql());
    const double floorSortKeys = msSince(t);
    LazySelect fullSort = sorted;
    fullSort.orderBy = QLatin1Char('+') + sortKey(QStringLiteral("PRICE")) + sortDirection(false);
    t.restart();
    raw.firstScreen(fullSort);
    const double fullSortScreen = msSince(t);
    blocked("sort by retail price", sortBlocked);
    report("sort by retail price: first screen", sortScreen, floorSortScreen);
    report("sort by retail price: every key", sortKeys, floorSortKeys);
    report("sort by retail price: first screen, full sort", sortScreen, fullSortScreen);
    shot(w, "3-sorted");

    // One filter in list mode: a substring of the description.
    FilterInput input;
    input.descr = {QStringLiteral("~"), QStringLiteral("масляный")};
    const FilterClauseResult filter = buildFilterClause(input);
    t.restart();
    w.applyFilter(filter.clause, filter.params);
    const double filterBlocked = msSince(t);
    model = lazyModel(w);
    waitForRows(*model, false);
    readRows(*model, 0, kScreenRows);
    const double filterScreen = msSince(t);
    waitForRows(*model, true);
    const double filterKeys = msSince(t);
    const int filtered = model->rowCount();
    LazySelect where = flatSelect();
    where.where = filteredListCondition(filter.clause);
    where.params = filter.params;
    t.restart();
    raw.firstScreen(where);
    const double floorFilterScreen = msSince(t);
    t.restart();
    raw.keys(where.keySql(), where.params);
    const double floorFilterKeys = msSince(t);
    std::printf("filter description ~ \"масляный\": %d rows\n", filtered);
    blocked("filter", filterBlocked);
    report("filter: first screen", filterScreen, floorFilterScreen);
    report("filter: every key (footer count)", filterKeys, floorFilterKeys);
    shot(w, "4-filtered");

    // Tree mode reads a category's items in full: the largest category, as a user clicks it.
    w.cancelFilter();
    waitForRows(*lazyModel(w), true);
    w.showTreeMode();
    const qint64 bigCategory =
        raw.keys(QStringLiteral("select CID from ITEMS group by CID order by count(*) desc limit 1")).front();
    t.restart();
    QTreeWidgetItem* node = nullptr;
    for (QTreeWidgetItemIterator it(w.categoryTree()); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toLongLong() == bigCategory)
            node = *it;
    }
    if (node)
        w.categoryTree()->setCurrentItem(node);
    const double categoryOurs = msSince(t);
    t.restart();
    const int categoryRows = raw.rows(categoryItemsStatement(), {{QStringLiteral("ID"), bigCategory}});
    const double categoryFloor = msSince(t);
    std::printf("largest category: %d rows\n", categoryRows);
    report("tree mode: largest category", categoryOurs, categoryFloor);
    shot(w, "5-category");

    std::printf("resident memory: %.0f MB at start, %.0f MB after all of the above\n", rssStart,
                residentMb());
    w.close();
    return 0;
}
