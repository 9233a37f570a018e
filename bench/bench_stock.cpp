// "Наличие с заменами" on a large demo catalogue: reading the stock of a part with about 50 analogs
// (readAnalogStock) beside its floor, the same lookups as raw prepared SQLite statements in the same run,
// and opening the window (AnalogStockWindow: read, grid filled, shown and painted) against the goal of
// 100 ms. Runs offscreen unless QT_QPA_PLATFORM says otherwise.
//
//   bench_stock [--scale N] [--home DIR] [--analogs K] [--rounds R]
//
// The part is the first of a fixed sequence of items whose analogs (direct and conditional) number at
// least K (default 50); when none has that many, the one with the most gets more pairs to random items
// (in a transaction rolled back at the end) until it has.
#include "BenchShell.h"
#include "BenchSupport.h"
#include "catalogue/Catalogue.h"
#include "crossref/AnalogClosure.h"
#include "orders/AnalogStock.h"
#include "orders/ui/AnalogStockWindow.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <set>
#include <sqlite3.h>
#include <vector>

namespace {

using bench::msSince;

struct RawStatement {
    sqlite3_stmt* stmt = nullptr;
    RawStatement(sqlite3* db, const QByteArray& sql) {
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
    }
    ~RawStatement() { sqlite3_finalize(stmt); }
};

// The floor: the analogs by the two pair lookups, then the items with their price rows and the warehouse
// rows of the same ids, each read into plain containers.
struct RawStock {
    sqlite3* db;
    RawStatement byFirst, bySecond;
    explicit RawStock(sqlite3* handle)
        : db(handle), byFirst(handle, "select iid_2 from exchange where iid_1=?"),
          bySecond(handle, "select iid_1 from exchange where iid_2=?") {}

    void expand(int h, int start, std::set<int>& out, std::vector<int>* queue) {
        for (sqlite3_stmt* s : {byFirst.stmt, bySecond.stmt}) {
            sqlite3_bind_int(s, 1, h);
            while (sqlite3_step(s) == SQLITE_ROW) {
                const int v = sqlite3_column_int(s, 0);
                if (v != 0 && v != start && out.insert(v).second && queue)
                    queue->push_back(v);
            }
            sqlite3_reset(s);
        }
    }

    size_t run(int start) {
        std::set<int> ids;
        std::vector<int> ring1;
        expand(start, start, ids, &ring1);
        for (int h : ring1)
            expand(h, start, ids, nullptr);
        std::set<int> direct;
        expand(start, start, direct, nullptr);
        ids.insert(start);
        QByteArray list;
        for (int id : ids)
            list += (list.isEmpty() ? "" : ", ") + QByteArray::number(id);
        struct Row {
            int id;
            QByteArray num, producer, descr, ost, ostDep;
            double price, realPrice;
        };
        std::vector<Row> rows;
        {
            RawStatement s(
                db, "select I.ID, I.NUM, I.PROD_NAME, I.DESCR, OI.ID, OI.PRICE, OI.REAL_PRICE, OI.OST, "
                    "OI.OST_DEP from ITEMS I left join OUR_ITEMS OI on (OI.ID = I.ID) where I.ID in (" +
                        list + ")");
            while (sqlite3_step(s.stmt) == SQLITE_ROW) {
                const auto text = [&](int c) {
                    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, c)));
                };
                rows.push_back({sqlite3_column_int(s.stmt, 0), text(1), text(2), text(3), text(7), text(8),
                                sqlite3_column_double(s.stmt, 5), sqlite3_column_double(s.stmt, 6)});
            }
        }
        size_t cells = rows.size();
        {
            RawStatement s(
                db, "select OUR_ITEMS_ID, DEPART_NAME, VAL, ORD from REMS_DEPART where OUR_ITEMS_ID in (" +
                        list + ") order by ORD, DEPART_NAME, ID");
            while (sqlite3_step(s.stmt) == SQLITE_ROW)
                cells += size_t(sqlite3_column_bytes(s.stmt, 2) >= 0);
        }
        return cells;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    const bench::WindowRun run = bench::prepareWindowRun(app.arguments());
    const int wanted = run.options.value(QStringLiteral("--analogs"), QStringLiteral("50")).toInt();
    const int rounds = run.options.value(QStringLiteral("--rounds"), QStringLiteral("30")).toInt();

    Catalogue catalogue(run.home);
    BenchShell shell(catalogue);

    // The part: a fixed sequence over the pairs.
    const int maxPair = catalogue.connection.scalar(QStringLiteral("select max(ID) from exchange")).toInt();
    int part = 0;
    size_t partAnalogs = 0;
    {
        db::Query q(catalogue.connection);
        const QString t = QStringLiteral("exchange"), c1 = QStringLiteral("iid_1"),
                      c2 = QStringLiteral("iid_2");
        for (int i = 0; i < 20000 && partAnalogs < size_t(wanted); ++i) {
            const int pairId = int(bench::nextRandom() % quint64(maxPair)) + 1;
            const int id = catalogue.connection
                               .scalar(QStringLiteral("select iid_1 from exchange where ID=:id"),
                                       {{QStringLiteral("id"), pairId}})
                               .toInt();
            const size_t n = analogClosure(id, t, c1, c2, q).size();
            if (n > partAnalogs) {
                part = id;
                partAnalogs = n;
            }
        }
    }
    // Too few analogs in the sample: more pairs in a transaction that is rolled back at the end, so the
    // demo file stays as other benchmarks know it. Each step adds a direct analog and one reached through it.
    db::Transaction widened(catalogue.connection);
    {
        const int maxItem = catalogue.connection.scalar(QStringLiteral("select max(ID) from ITEMS")).toInt();
        const auto randomItem = [&] { return int(bench::nextRandom() % quint64(maxItem)) + 1; };
        db::Query q(catalogue.connection);
        const QString t = QStringLiteral("exchange"), c1 = QStringLiteral("iid_1"),
                      c2 = QStringLiteral("iid_2");
        int pairId = maxPair;
        while (partAnalogs < size_t(wanted)) {
            const int direct = randomItem(), conditional = randomItem();
            for (const auto& [a, b] : {std::pair{part, direct}, std::pair{direct, conditional}})
                catalogue.connection.execute(
                    QStringLiteral("insert into exchange (ID, iid_1, iid_2) values (:ID, :A, :B)"),
                    {{QStringLiteral("ID"), ++pairId}, {QStringLiteral("A"), a}, {QStringLiteral("B"), b}});
            partAnalogs = analogClosure(part, t, c1, c2, q).size();
        }
    }
    const QString number =
        catalogue.connection
            .scalar(QStringLiteral("select NUM from ITEMS where ID=:id"), {{QStringLiteral("id"), part}})
            .toString();
    std::printf("part %s (id %d): %zu analogs, customer code \"%s\"\n", number.toUtf8().constData(), part,
                partAnalogs, catalogue.customerCode.toUtf8().constData());

    // The floor runs on the same handle, inside the same transaction.
    RawStock floor(catalogue.connection.handle());

    std::vector<double> ours, floors, windows;
    size_t rows = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const AnalogStock stock = readAnalogStock(catalogue.connection, part, catalogue.customerCode);
        ours.push_back(msSince(t));
        rows = stock.rows.size();
        t.restart();
        floor.run(part);
        floors.push_back(msSince(t));
    }
    std::printf(
        "read the stock (%zu rows): ours median %.2f ms (best %.2f), floor median %.2f ms (best %.2f), "
        "ratio %.2f\n",
        rows, median(ours), *std::min_element(ours.begin(), ours.end()), median(floors),
        *std::min_element(floors.begin(), floors.end()), median(ours) / median(floors));

    const Item item(part, number, {}, {}, {});
    for (int r = 0; r < std::min(rounds, 10); ++r) {
        QElapsedTimer t;
        t.start();
        auto* window = new AnalogStockWindow(shell, item, nullptr);
        window->show();
        window->grid()->view()->viewport()->repaint();
        windows.push_back(msSince(t));
        delete window;
        QApplication::processEvents();
    }
    const double opened = median(windows);
    std::printf(
        "open the window (read, fill, show, paint): median %.2f ms, worst %.2f ms; goal < 100 ms: %s\n",
        opened, *std::max_element(windows.begin(), windows.end()), opened < 100 ? "met" : "MISSED");
    return opened < 100 ? 0 : 1;
}
