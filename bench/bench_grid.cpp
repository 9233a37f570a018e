// The price list on demand over a large demo catalogue: a LazySqlModel over the data module's price-list
// statement ordered by number. Opening (first screen, then every key), a jump to the end, random jumps
// and one sort, each beside its floor (the same statements run with raw SQLite in the same run), and the
// process's resident memory.
//
//   bench_grid [--scale N] [--db FILE]
#include "BenchSupport.h"
#include "catalogue/Catalogue.h"
#include "demo/DemoCatalogue.h"
#include "platform/db/Collation.h"
#include "platform/db/Connection.h"
#include "platform/ui/LazySqlModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

using bench::msSince;
using bench::nextRandom;
using bench::residentMb;

constexpr int kScreenRows = 40;

// Adapts db::compareText to SQLite's collation callback, passing the byte lengths through, so the
// raw connection orders text the same way and can prepare statements that name db::kCollationName.
int collate(void*, int la, const void* a, int lb, const void* b) {
    return db::compareText(static_cast<const char*>(a), la, static_cast<const char*>(b), lb);
}

// The floor: the model's statements through raw prepared statements, every column read.
struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const QString& path) {
        // Opens its own read-only handle on the same file and registers the collation under the
        // model's name, so the key and row statements compile unchanged here.
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_create_collation_v2(db, db::kCollationName, SQLITE_UTF8, nullptr, collate, nullptr);
    }
    ~Raw() { sqlite3_close(db); }

    // Collects column 0 of each row as a 64-bit key, in the statement's own order.
    std::vector<qint64> keys(const QString& sql) {
        std::vector<qint64> out;
        sqlite3_stmt* s = prepare(sql);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.push_back(sqlite3_column_int64(s, 0));
        sqlite3_finalize(s);
        return out;
    }
    // Calls sqlite3_column_value on every column of every row, so the floor pays for fetching the
    // data as the model does. Returns the number of rows stepped.
    int rows(const QString& sql) {
        int n = 0;
        sqlite3_stmt* s = prepare(sql);
        const int columns = sqlite3_column_count(s);
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                sqlite3_column_value(s, c);
            ++n;
        }
        sqlite3_finalize(s);
        return n;
    }
    // A statement that fails to prepare ends the process, so callers never receive a null
    // statement.
    sqlite3_stmt* prepare(const QString& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
        return s;
    }
};

// Joins keys[first, first + count) with commas, clamped to the vector's end. With 10 keys, first 8
// and count 5, it gives two ids. When first is at or past the end, the result is empty.
QString idList(const std::vector<qint64>& keys, size_t first, size_t count) {
    QStringList ids;
    for (size_t i = first; i < std::min(keys.size(), first + count); ++i)
        ids << QString::number(keys[i]);
    return ids.join(QLatin1Char(','));
}

// Reads every field of rows [first, first + count) as a view painting them would.
void readRows(const LazySqlModel& model, int first, int count) {
    const int fields = int(model.resultFields().size());
    // The upper bound is clamped to rowCount, so a screen that runs past the last row reads only
    // the rows that exist.
    for (int r = first; r < std::min(model.rowCount(), first + count); ++r) {
        for (int f = 0; f < fields; ++f)
            model.cell(r, f);
    }
}

// Runs the event loop until the signal fires (or a minute passes).
template <typename Signal> void waitFor(LazySqlModel& model, Signal signal) {
    QEventLoop loop;
    // The connection is made before exec, so the signal can end the loop. The 60000 ms single shot
    // ends it anyway if the signal never comes.
    QObject::connect(&model, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
}

void report(const char* what, double ours, double floor) {
    // The ratio is ours divided by floor, so a value above 1 means the model is slower than raw
    // SQLite.
    std::printf("%-44s ours %8.1f ms   floor %8.1f ms   ratio %5.2f\n", what, ours, floor, ours / floor);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int scale = 1000000;
    QString dbPath;
    const QStringList args = app.arguments();
    // Arguments are read in key/value pairs. An unknown key is skipped with its value, and a
    // trailing lone argument is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--scale"))
            scale = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--db"))
            dbPath = args[i + 1];
    }
    if (dbPath.isEmpty())
        dbPath = bench::defaultDemoPath(scale);
    bench::ensureDemoCatalogue(dbPath, scale);
    // Taken after the catalogue exists and before either connection opens, as the baseline for the
    // final memory line.
    const double rssStart = residentMb();

    db::Connection conn;
    conn.open(dbPath);
    Raw raw(dbPath);
    LazySelect select =
        LazySelect::fromStatement(Catalogue::priceListSql(), QStringLiteral("OI.ID"), QStringLiteral("ID"));
    select.orderBy = QStringLiteral("I.NUM");
    // The first kChunkRows keys in order: what the floor reads to show the first screen.
    const QString headSql =
        select.keySql() + QStringLiteral(" limit ") + QString::number(LazySqlModel::kChunkRows);

    // Warm the file cache so that both sides read from memory.
    raw.keys(select.keySql());

    // Opening in the background: the first screen, then the whole key vector.
    LazySqlModel model(conn);
    QElapsedTimer t;
    t.start();
    model.setSelect(select);
    // Only the time setSelect itself holds the caller. The keys arrive in the background,
    // signalled by rowsInserted and keysLoaded.
    const double callerBlocked = msSince(t);
    waitFor(model, &QAbstractItemModel::rowsInserted);
    readRows(model, 0, kScreenRows);
    const double firstScreen = msSince(t);
    // If loading already ended while the first screen was read, keysLoaded has been emitted and
    // waiting would only hit the timeout.
    if (model.isLoading())
        waitFor(model, &LazySqlModel::keysLoaded);
    const double allKeys = msSince(t);
    const int rows = model.rowCount();

    t.restart();
    const std::vector<qint64> head = raw.keys(headSql);
    raw.rows(select.rowSql(idList(head, 0, LazySqlModel::kChunkRows)));
    const double floorFirstScreen = msSince(t);
    t.restart();
    const std::vector<qint64> keys = raw.keys(select.keySql());
    const double floorKeys = msSince(t);
    // The model and the raw key statement must agree on the row count, or none of the comparisons
    // mean anything.
    if (int(keys.size()) != rows) {
        std::fprintf(stderr, "row counts differ: %d vs %zu\n", rows, keys.size());
        return 1;
    }
    std::printf("%d price rows, ordered by number; setSelect returned after %.2f ms\n", rows, callerBlocked);
    report("open: first screen shown", firstScreen, floorFirstScreen);
    report("open: every key (full count)", allKeys, floorKeys);

    {
        LazySqlModel blocking(conn);
        // Here setSelect loads every key before it returns, so the floor is the key read plus the
        // first-screen read.
        blocking.setKeyLoading(LazySqlModel::KeyLoading::Blocking);
        t.restart();
        blocking.setSelect(select);
        readRows(blocking, 0, kScreenRows);
        report("open blocking: keys and first screen", msSince(t), floorKeys + floorFirstScreen);
    }

    // Straight to the end.
    t.restart();
    readRows(model, rows - kScreenRows, kScreenRows);
    const double toEnd = msSince(t);
    // This is the start of the chunk holding the last row. With kChunkRows 100 and 1050 rows:
    // (1049 / 100) * 100 = 1000.
    const size_t lastChunk = size_t((rows - 1) / LazySqlModel::kChunkRows) * LazySqlModel::kChunkRows;
    t.restart();
    raw.rows(select.rowSql(idList(keys, lastChunk, LazySqlModel::kChunkRows)));
    // If the last screen begins before that chunk, it spans the previous one too. With 1020 rows,
    // the screen starts at 980 and lastChunk is 1000, so chunk 900 is also read.
    if (lastChunk > size_t(rows - kScreenRows))
        raw.rows(select.rowSql(idList(keys, lastChunk - LazySqlModel::kChunkRows, LazySqlModel::kChunkRows)));
    report("jump to the end", toEnd, msSince(t));

    // Random jumps of the scroll bar: one screen each.
    std::vector<int> jumps;
    for (int i = 0; i < 200; ++i)
        jumps.push_back(int(nextRandom() % quint64(std::max(1, rows - kScreenRows))));
    t.restart();
    for (int at : jumps)
        readRows(model, at, kScreenRows);
    const double jumpsOurs = msSince(t);
    t.restart();
    for (int at : jumps) {
        // This is the chunk that holds the screen's first row. A second chunk is read when the
        // screen crosses its end, mirroring what the model must fetch.
        const size_t first = size_t(at / LazySqlModel::kChunkRows) * LazySqlModel::kChunkRows;
        raw.rows(select.rowSql(idList(keys, first, LazySqlModel::kChunkRows)));
        if (size_t(at + kScreenRows) > first + LazySqlModel::kChunkRows)
            raw.rows(select.rowSql(idList(keys, first + LazySqlModel::kChunkRows, LazySqlModel::kChunkRows)));
    }
    report("200 random screens", jumpsOurs, msSince(t));

    // One sort by a header: new keys in the background.
    LazySelect sorted = select;
    // The descending producer sort replaces the number order, and the model loads a new key vector
    // for it.
    sorted.orderBy = QStringLiteral("I.PROD_NAME desc");
    t.restart();
    model.setSelect(sorted);
    waitFor(model, &QAbstractItemModel::rowsInserted);
    readRows(model, 0, kScreenRows);
    const double sortScreen = msSince(t);
    if (model.isLoading())
        waitFor(model, &LazySqlModel::keysLoaded);
    const double sortKeys = msSince(t);
    t.restart();
    const std::vector<qint64> sortedHead =
        raw.keys(sorted.keySql() + QStringLiteral(" limit ") + QString::number(LazySqlModel::kChunkRows));
    raw.rows(sorted.rowSql(idList(sortedHead, 0, LazySqlModel::kChunkRows)));
    const double floorSortScreen = msSince(t);
    t.restart();
    raw.keys(sorted.keySql());
    report("sort by producer: first screen", sortScreen, floorSortScreen);
    report("sort by producer: every key", sortKeys, msSince(t));

    // Scrolling through every row: the cache stays bounded.
    t.restart();
    // Reads every row through the model. cachedChunks below then shows how many chunks it still
    // holds after a full pass.
    readRows(model, 0, model.rowCount());
    const double scrollAll = msSince(t);
    const std::vector<qint64> sortedKeys = raw.keys(sorted.keySql());
    t.restart();
    for (size_t first = 0; first < sortedKeys.size(); first += LazySqlModel::kChunkRows)
        raw.rows(sorted.rowSql(idList(sortedKeys, first, LazySqlModel::kChunkRows)));
    report("scroll through every row", scrollAll, msSince(t));
    std::printf("resident memory: %.0f MB at start, %.0f MB after all of the above (%d of %d rows cached)\n",
                rssStart, residentMb(), model.cachedChunks() * LazySqlModel::kChunkRows, model.rowCount());
    return 0;
}
