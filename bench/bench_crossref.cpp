// Analog closure and number search on a large demo catalogue, each beside its floor: the same lookups done
// with raw prepared SQLite statements in the same run. Prints times and ratios.
//
//   bench_crossref [--scale N] [--db FILE] [--samples K]
#include "BenchSupport.h"
#include "crossref/AnalogClosure.h"
#include "demo/DemoCatalogue.h"
#include "platform/db/Collation.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "search/SearchStatements.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <set>
#include <sqlite3.h>
#include <vector>

namespace {

using bench::msSince;
using bench::nextRandom;
using bench::residentMb;

// Owns one prepared statement for its whole life and finalizes it on destruction; a failed prepare
// prints SQLite's message and ends the process with exit code 1, so callers can step the statement
// without checking it.
struct RawStatement {
    sqlite3_stmt* stmt = nullptr;
    RawStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
    }
    ~RawStatement() { sqlite3_finalize(stmt); }
};

// The floor: rings 1 and 2 plus the direct ring, with two cached statements and plain containers.
struct RawClosure {
    RawStatement byFirst, bySecond;
    explicit RawClosure(sqlite3* db)
        : byFirst(db, "select iid_2 from exchange where iid_1=?"),
          bySecond(db, "select iid_1 from exchange where iid_2=?") {}

    // Binds h to both statements in turn, which gathers every id paired with h on either side of
    // exchange. The start id is never added, and ids new to out are appended to queue when one is
    // given. Each statement is reset so the next call can bind it again.
    void expand(int h, int start, std::set<int>& out, std::vector<int>* queue) {
        for (sqlite3_stmt* s : {byFirst.stmt, bySecond.stmt}) {
            sqlite3_bind_int(s, 1, h);
            while (sqlite3_step(s) == SQLITE_ROW) {
                const int v = sqlite3_column_int(s, 0);
                if (v != start && out.insert(v).second && queue)
                    queue->push_back(v);
            }
            sqlite3_reset(s);
        }
    }
    // Ring 1 is expanded with a queue, and each ring-1 id is then expanded without one, so closure
    // holds rings 1 and 2. The direct ring is ring 1 recomputed into a separate set. Example: with
    // pairs (1,2) and (2,3) and start 1, ring1 is {2}; expanding 2 yields 1 (skipped) and 3, so
    // closure is {2,3}, direct is {2}, and run returns 3.
    size_t run(int start) {
        std::set<int> closure;
        std::vector<int> ring1;
        expand(start, start, closure, &ring1);
        for (int h : ring1)
            expand(h, start, closure, nullptr);
        std::set<int> direct;
        expand(start, start, direct, nullptr);
        return closure.size() + direct.size();
    }
};

// Adapts db::compareText to SQLite's collation callback, so the plain handle compares text under
// db::kCollationName the same way the application's own comparison does.
int collate(void*, int la, const void* a, int lb, const void* b) {
    return db::compareText(static_cast<const char*>(a), la, static_cast<const char*>(b), lb);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int scale = 1000000;
    int samples = 1000;
    QString dbPath;
    const QStringList args = app.arguments();
    // Arguments are read as flag/value pairs. Unknown flags are skipped with their value, and a
    // trailing flag with no value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--scale"))
            scale = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--db"))
            dbPath = args[i + 1];
        else if (args[i] == QLatin1String("--samples"))
            samples = args[i + 1].toInt();
    }
    if (dbPath.isEmpty())
        dbPath = bench::defaultDemoPath(scale);
    bench::ensureDemoCatalogue(dbPath, scale);

    db::Connection conn;
    conn.open(dbPath);
    sqlite3* raw = nullptr;
    // A second, read-only plain handle on the same file, so that both sides read the same data in
    // the same run.
    sqlite3_open_v2(dbPath.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_create_collation_v2(raw, db::kCollationName, SQLITE_UTF8, nullptr, collate, nullptr);

    // Items with analogs, chosen by a fixed sequence.
    const int maxPair = conn.scalar(QStringLiteral("select max(ID) from exchange")).toInt();
    std::vector<int> starts;
    for (int i = 0; i < samples; ++i) {
        // pairId falls in 1..maxPair. Because the random sequence is fixed, every run samples the
        // same start items.
        const int pairId = int(nextRandom() % quint64(maxPair)) + 1;
        starts.push_back(conn.scalar(QStringLiteral("select iid_1 from exchange where ID=:id"),
                                     {{QStringLiteral("id"), pairId}})
                             .toInt());
    }

    const QString table = QStringLiteral("exchange"), c1 = QStringLiteral("iid_1"),
                  c2 = QStringLiteral("iid_2");
    double best = 1e18, bestFloor = 1e18;
    size_t ours = 0, floor = 0;
    RawClosure rawClosure(raw);
    db::Query q(conn);
    // Five rounds, keeping the best time of each side. The totals are recomputed every round, so
    // the comparison below uses the last round's counts.
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        ours = 0;
        for (int id : starts)
            ours += analogClosure(id, table, c1, c2, q).size() + directAnalogs(id, table, c1, c2, q).size();
        best = std::min(best, msSince(t));
        t.restart();
        floor = 0;
        for (int id : starts)
            floor += rawClosure.run(id);
        bestFloor = std::min(bestFloor, msSince(t));
    }
    // Both sides count closure plus direct sizes for the same starts, so any difference in the
    // totals means the lookups disagree.
    if (ours != floor) {
        std::fprintf(stderr, "results differ: %zu vs %zu\n", ours, floor);
        return 1;
    }
    std::printf("closure+direct of %d items (%zu ids found): ours %.1f ms, floor %.1f ms, ratio %.2f\n",
                samples, ours, best, bestFloor, best / bestFloor);

    // Number search: pieces of real numbers, 3 to 5 characters.
    std::vector<QString> pieces;
    for (int i = 0; i < 10; ++i) {
        const QString num = conn.scalar(QStringLiteral("select NUM from ITEMS where ID=:id"),
                                        {{QStringLiteral("id"), int(nextRandom() % quint64(scale)) + 1}})
                                .toString();
        // The piece length is 3, 4 or 5. For example, with a number of 8 characters and len 4,
        // from is a value mod 4, which is 0..3. A number no longer than len gives from 0, and mid
        // then returns at most the whole number.
        const int len = 3 + int(nextRandom() % 3);
        const int from = num.size() > len ? int(nextRandom() % quint64(num.size() - len)) : 0;
        pieces.push_back(num.mid(from, len));
    }
    RawStatement rawSearch(raw,
                           "select i.id, i.num, i.prod_name as name, oi.id as idPrice, i.descr from (items i "
                           "left join our_items oi on(oi.id = i.id)) where i.num like ?1 order by num asc");
    best = bestFloor = 1e18;
    qint64 rowsOurs = 0, rowsFloor = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        rowsOurs = 0;
        // The statement is built once per round from empty text, and only its NUM parameter
        // changes per piece, taken from numberSearchSelect for that piece.
        db::Query search(conn, numberSearchRowsSql(numberSearchSelect(QString(), false, false)));
        for (const QString& piece : pieces) {
            search.setParam(QStringLiteral("NUM"),
                            numberSearchSelect(piece, false, false).params.value(QStringLiteral("NUM")));
            search.open();
            rowsOurs += search.recordCount();
        }
        best = std::min(best, msSince(t));
        t.restart();
        rowsFloor = 0;
        for (const QString& piece : pieces) {
            // The floor wraps the piece in % for SQLite's own like, so its row count can differ
            // from ours. That is why the two counts are printed rather than compared.
            const QByteArray pattern = (QLatin1Char('%') + piece + QLatin1Char('%')).toUtf8();
            sqlite3_bind_text(rawSearch.stmt, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(rawSearch.stmt) == SQLITE_ROW) {
                // Each column is read so that the floor also pays for fetching every value of the
                // row.
                sqlite3_column_int(rawSearch.stmt, 0);
                sqlite3_column_text(rawSearch.stmt, 1);
                sqlite3_column_text(rawSearch.stmt, 2);
                sqlite3_column_int(rawSearch.stmt, 3);
                sqlite3_column_text(rawSearch.stmt, 4);
                ++rowsFloor;
            }
            sqlite3_reset(rawSearch.stmt);
        }
        bestFloor = std::min(bestFloor, msSince(t));
    }
    std::printf(
        "number search, %zu texts (%lld rows; floor with SQLite's own like: %lld rows): ours %.1f ms, "
        "floor %.1f ms, ratio %.2f\n",
        pieces.size(), rowsOurs, rowsFloor, best, bestFloor, best / bestFloor);
    sqlite3_close(raw);
    return 0;
}
