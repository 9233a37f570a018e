// Finding part numbers on a large demo catalogue: the search by number as the search window runs it (the
// number index, case, separators and look-alike letters ignored; the hits ordered from the order held in
// memory and the rows of the first screen read) for 20 typed texts, beside the floor of a full scan with
// SQLite's own LIKE over ITEMS.NUM on a raw connection, and beside the statement that reads every row in
// order; velotrix-cli search's way (every row of the hits read unsorted, ordered in memory) beside the
// trivial statement that reads the same rows in no order (exit 1 if its order differs from the statement's);
// then the incremental search of the price list's number column, keystroke by
// keystroke; the order kept up to date from the change log after a few to thousands of changed numbers,
// beside reading it anew (exit 1 if the two differ); and the size of the index.
//
//   bench_numbers [--scale N] [--db FILE]
#include "BenchSupport.h"

#include "catalogue/Catalogue.h"
#include "catalogue/NumberOrder.h"
#include "platform/db/Connection.h"
#include "platform/db/NumberKey.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ui/LazySqlModel.h"
#include "price/PriceStatements.h"
#include "search/SearchStatements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <sqlite3.h>
#include <vector>

namespace {

// Texts as a customer types them: pieces of real numbers, some with their separators, some with other
// separators or none, some with Latin letters for Cyrillic ones.
std::vector<QString> typedTexts(db::Connection& conn, int count) {
    const qint64 items = conn.scalar(QStringLiteral("select max(ID) from ITEMS")).toLongLong();
    std::vector<QString> out;
    while (int(out.size()) < count) {
        const qint64 id = qint64(bench::nextRandom() % quint64(items)) + 1;
        const QString num =
            conn.scalar(QStringLiteral("select NUM from ITEMS where ID=:ID"), {{"ID", id}}).toString();
        if (num.size() < 4)
            continue;
        const int len = std::min<int>(int(num.size()), 3 + int(bench::nextRandom() % 8));
        const int from = int(bench::nextRandom() % quint64(num.size() - len + 1));
        QString text = num.mid(from, len);
        switch (out.size() % 4) {
        case 1: // separators left out
            text = db::numberKey(text).toLower();
            break;
        case 2: // another separator
            text.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('.'), QLatin1Char('-'));
            break;
        case 3: // Latin letters typed for the Cyrillic ones
            text = db::numberKey(text);
            break;
        default:
            break;
        }
        if (!usesNumberKey(text) || text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_')))
            continue;
        out.push_back(text);
    }
    return out;
}

// Every row of the key search's statement.
qint64 runStatement(db::Connection& conn, const QString& text) {
    const LazySelect s = numberSearchSelect(text, false, true);
    db::Query q(conn, numberSearchRowsSql(s));
    for (auto [k, v] : s.params.asKeyValueRange())
        q.setParam(k, v);
    q.open();
    qint64 n = 0;
    for (; !q.eof(); q.next())
        ++n;
    return n;
}

// The search window's way: the hits in order, then the rows of the first screen.
qint64 runOurs(db::Connection& conn, const NumberOrder::Snapshot& order, LazySqlModel& model,
               const QString& text) {
    const LazySelect select = numberSearchSelect(text, false, true);
    if (auto hits = orderedKeyHits(conn, order, text))
        model.setSelect(select, std::move(*hits));
    else
        model.setSelect(select);
    const int screen = std::min(model.rowCount(), 40);
    for (int row = 0; row < screen; ++row)
        model.cell(row, 1);
    return model.rowCount();
}

// velotrix-cli search's way: every row, in order; the ids.
std::vector<qint64> runCli(db::Connection& conn, const QString& text) {
    std::vector<qint64> ids;
    forEachNumberSearchRow(conn, text, false, true, [&](const NumberSearchRow& r) { ids.push_back(r.id); });
    return ids;
}

// The same rows as the CLI prints, read by the plainest statement in no order.
qint64 runTrivial(sqlite3* raw, const QString& text) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(
        raw,
        "select i.id, i.num, i.prod_name, oi.id from items i left join our_items oi on(oi.id = "
        "i.id) where i.id in (select rowid from ITEMS_NUM_KEY where ITEMS_NUM_KEY match ?)",
        -1, &stmt, nullptr);
    const QByteArray phrase = db::numberKeyPhrase(db::numberKey(text)).toUtf8();
    sqlite3_bind_text(stmt, 1, phrase.constData(), int(phrase.size()), SQLITE_TRANSIENT);
    qint64 n = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        sqlite3_column_text(stmt, 1);
        sqlite3_column_text(stmt, 2);
        ++n;
    }
    sqlite3_finalize(stmt);
    return n;
}

// The hits in the order the statement gives them.
std::vector<qint64> statementKeys(db::Connection& conn, const QString& text) {
    const LazySelect select = numberSearchSelect(text, false, true);
    db::Query q(conn, select.keySql());
    for (auto [k, v] : select.params.asKeyValueRange())
        q.setParam(k, v);
    q.open();
    std::vector<qint64> keys;
    for (; !q.eof(); q.next())
        keys.push_back(q.field(0).asLongLong());
    return keys;
}

qint64 runFloor(sqlite3* raw, const QString& text) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, "select ID, NUM from ITEMS where NUM like ?", -1, &stmt, nullptr);
    const QByteArray pattern = (QLatin1Char('%') + text + QLatin1Char('%')).toUtf8();
    sqlite3_bind_text(stmt, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
    qint64 n = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        ++n;
    sqlite3_finalize(stmt);
    return n;
}

// Whether two snapshots hold the same items with the same key lengths in the same order: a's items, taken in
// a's order, have rising ranks in b. Memory: one pair of ranks per item.
bool sameOrder(const NumberOrder::Snapshot& a, const NumberOrder::Snapshot& b) {
    if (a.items != b.items)
        return false;
    std::vector<std::pair<quint32, quint32>> ranks;
    ranks.reserve(size_t(a.items));
    const auto add = [&](qint64 id, quint32 rank, quint16 length) {
        quint32 other = 0;
        quint16 otherLength = 0;
        if (!b.find(id, other, otherLength) || otherLength != length)
            return false;
        ranks.emplace_back(rank, other);
        return true;
    };
    for (size_t slot = 0; slot < a.rank.size(); ++slot)
        if (a.rank[slot] != NumberOrder::Snapshot::kMissing &&
            !add(a.firstId + qint64(slot), a.rank[slot], a.keyLength[slot]))
            return false;
    for (const auto& [id, value] : a.scattered)
        if (!add(id, value.first, value.second))
            return false;
    std::sort(ranks.begin(), ranks.end());
    for (size_t i = 1; i < ranks.size(); ++i)
        if (ranks[i].first == ranks[i - 1].first || ranks[i].second <= ranks[i - 1].second)
            return false;
    return qint64(ranks.size()) == a.items;
}

// count changes to the numbers as editors and imports make them, in the caller's transaction: a number
// changed to another one's with a suffix, an item added beside another, an item removed.
void changeNumbers(db::Connection& conn, int count, qint64 maxId) {
    for (int i = 0; i < count; ++i) {
        const qint64 id = qint64(bench::nextRandom() % quint64(maxId)) + 1;
        const QString num =
            conn.scalar(QStringLiteral("select NUM from ITEMS where ID = (select min(ID) from "
                                       "ITEMS where ID >= :ID)"),
                        {{QStringLiteral("ID"), qint64(bench::nextRandom() % quint64(maxId)) + 1}})
                .toString();
        switch (i % 4) {
        case 0:
        case 1:
            conn.execute(QStringLiteral("update ITEMS set NUM = :NUM where ID = :ID"),
                         {{QStringLiteral("ID"), id}, {QStringLiteral("NUM"), num + QStringLiteral("X")}});
            break;
        case 2:
            conn.execute(
                QStringLiteral("insert into ITEMS (ID, NUM) values ((select max(ID) + 1 from ITEMS), :NUM)"),
                {{QStringLiteral("NUM"), num + QStringLiteral("A")}});
            break;
        default:
            conn.execute(QStringLiteral("delete from ITEMS where ID = :ID"), {{QStringLiteral("ID"), id}});
            break;
        }
    }
}

template <typename F> double bestOf(int rounds, F&& f) {
    double best = 1e18;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, bench::msSince(t));
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int scale = 1000000;
    QString dbPath;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--scale"))
            scale = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--db"))
            dbPath = args[i + 1];
    }
    if (dbPath.isEmpty()) {
        dbPath = bench::defaultDemoPath(scale);
        bench::ensureDemoCatalogue(dbPath, scale);
    }

    db::Connection conn;
    conn.open(dbPath);
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(dbPath));
        return 1;
    }
    const qint64 items = conn.scalar(QStringLiteral("select count(*) from ITEMS")).toLongLong();
    std::printf("catalogue: %s, %lld items\n", qPrintable(dbPath), items);

    QElapsedTimer orderTimer;
    orderTimer.start();
    const auto order = NumberOrder::read(conn);
    std::printf("order of %lld numbers read in %.0f ms (once, on a worker; after changes brought up from the "
                "log, below); "
                "%.1f MB\n",
                order->items, bench::msSince(orderTimer),
                double(order->rank.size() * (sizeof(quint32) + sizeof(quint16))) / 1e6);

    std::printf("\nsearch by number (hits in order and the first screen of rows), best of 3\n");
    std::printf("%-14s %8s %10s %10s %8s %12s %10s %10s %8s\n", "text", "rows", "ours ms", "floor ms",
                "ratio", "all rows ms", "cli ms", "trivial ms", "cli/triv");
    LazySqlModel searchModel(conn);
    searchModel.setKeyLoading(LazySqlModel::KeyLoading::Blocking);
    double sumOurs = 0, sumFloor = 0, worst = 0, sumCli = 0, sumTrivial = 0, worstCliRatio = 0;
    int mismatches = 0;
    for (const QString& text : typedTexts(conn, 20)) {
        qint64 rows = 0;
        const double ours = bestOf(3, [&] { rows = runOurs(conn, *order, searchModel, text); });
        const double floor = bestOf(3, [&] { runFloor(raw, text); });
        const double all = bestOf(3, [&] { runStatement(conn, text); });
        std::vector<qint64> cliIds;
        const double cli = bestOf(3, [&] { cliIds = runCli(conn, text); });
        const double trivial = bestOf(3, [&] { runTrivial(conn.handle(), text); });
        const auto hits = orderedKeyHits(conn, *order, text);
        const std::vector<qint64> keys = statementKeys(conn, text);
        if (cliIds != keys) {
            ++mismatches;
            std::printf("MISMATCH: velotrix-cli's order and the statement differ for \"%s\"\n",
                        qPrintable(text));
        }
        sumCli += cli;
        sumTrivial += trivial;
        worstCliRatio = std::max(worstCliRatio, cli / trivial);
        if (!hits || *hits != keys) {
            ++mismatches;
            std::printf("MISMATCH: the order in memory and the statement differ for \"%s\"\n",
                        qPrintable(text));
        }
        sumOurs += ours;
        sumFloor += floor;
        worst = std::max(worst, ours);
        std::printf("%-14s %8lld %10.2f %10.2f %8.1f %12.2f %10.2f %10.2f %8.2f\n",
                    qPrintable(QLatin1Char('"') + text + QLatin1Char('"')), rows, ours, floor, floor / ours,
                    all, cli, trivial, cli / trivial);
    }
    std::printf(
        "velotrix-cli search: %.2f ms in all, trivial statement %.2f ms: %.2f times; worst text %.2f times\n",
        sumCli, sumTrivial, sumCli / sumTrivial, worstCliRatio);
    std::printf("mean: ours %.2f ms, floor %.2f ms, %.1f times faster; slowest search %.2f ms\n",
                sumOurs / 20, sumFloor / 20, sumFloor / sumOurs, worst);

    // The price list in list mode, searched in the number column as the user types a number whose item
    // lies far down the list.
    std::printf("\nincremental search in the price list's number column (list in its own order)\n");
    LazySqlModel model(conn);
    model.setKeyLoading(LazySqlModel::KeyLoading::Blocking);
    model.setPrefixNarrowing(QStringLiteral("NUM"), numberPrefixKeys);
    model.setSelect(
        LazySelect::fromStatement(Catalogue::priceListSql(), QStringLiteral("OI.ID"), QStringLiteral("ID")));
    {
        QElapsedTimer t;
        t.start();
        model.rowOfKey(model.keyAt(0)); // the key-to-row index, once per loaded list
        std::printf("row index of %d rows built in %.1f ms (once per list)\n", model.rowCount(),
                    bench::msSince(t));
    }
    for (int sample = 0; sample < 3; ++sample) {
        const int row = model.rowCount() - 1 - int(bench::nextRandom() % 1000);
        const int f = int(model.resultFields().indexOf(QStringLiteral("NUM")));
        const QString num = model.cell(row, f).toString();
        std::printf("typing \"%s\" (row %d):\n", qPrintable(num), row);
        for (int len = 1; len <= std::min<int>(int(num.size()), 8); ++len) {
            const QString prefix = num.left(len);
            int found = -1;
            const double ms = bestOf(3, [&] { found = model.findPrefix(QStringLiteral("NUM"), prefix, 0); });
            // Floor: the first row of the list whose number starts with the prefix, by SQLite's own LIKE on a
            // raw connection over the same list order.
            const double floor = bestOf(1, [&] {
                sqlite3_stmt* stmt = nullptr;
                sqlite3_prepare_v2(raw,
                                   "select OI.ID from OUR_ITEMS OI left join ITEMS I on(I.ID=OI.ID) "
                                   "where I.NUM like ? order by OI.ID limit 1",
                                   -1, &stmt, nullptr);
                const QByteArray pattern = (prefix + QLatin1Char('%')).toUtf8();
                sqlite3_bind_text(stmt, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
                sqlite3_step(stmt);
                sqlite3_finalize(stmt);
            });
            std::printf("  %-10s row %8d  %8.2f ms   floor %8.2f ms   ratio %.1f\n",
                        qPrintable(QLatin1Char('"') + prefix + QLatin1Char('"')), found, ms, floor,
                        floor / ms);
        }
    }

    // The order after changes to a few numbers: brought up from the log (on the caller's thread up to
    // NumberOrder::kChangesInPlace changes, on the worker beyond) beside reading it anew. The changes are
    // rolled back, so the catalogue stays as built.
    std::printf("\nthe number order after changes (brought up from the change log, beside a read anew)\n");
    {
        NumberOrder kept(dbPath);
        QElapsedTimer t;
        t.start();
        kept.current(conn); // what a search window does when it opens: starts the worker
        const double starting = bench::msSince(t);
        kept.wait();
        t.restart();
        const bool ready = kept.current(conn) != nullptr;
        std::printf("opening a search window: current() %.2f ms with no order yet (worker started), "
                    "%.3f ms with the order ready (%s)\n",
                    starting, bench::msSince(t), ready ? "served" : "NOT SERVED");
        if (!ready)
            ++mismatches;
    }
    {
        const qint64 maxId = conn.scalar(QStringLiteral("select max(ID) from ITEMS")).toLongLong();
        std::printf("%8s %12s %12s %10s %8s\n", "changes", "from log ms", "copy ms", "read ms", "ratio");
        for (const int count : {1, 16, int(NumberOrder::kChangesInPlace), 5000}) {
            const db::Transaction changes(conn); // rolled back
            changeNumbers(conn, count, maxId);
            QElapsedTimer t;
            t.start();
            NumberOrder::Snapshot copy = *order;
            const double copying = bench::msSince(t);
            t.restart();
            const bool updated = NumberOrder::update(conn, copy, NumberOrder::kChangesByLog);
            const double fromLog = bench::msSince(t);
            t.restart();
            const auto fresh = NumberOrder::read(conn);
            const double reading = bench::msSince(t);
            const bool same = updated && sameOrder(copy, *fresh);
            if (!same) {
                ++mismatches;
                std::printf(
                    "MISMATCH: the order from the log and the order read anew differ after %d changes\n",
                    count);
            }
            std::printf("%8d %12.2f %12.2f %10.0f %8.0f\n", count, fromLog, copying, reading,
                        reading / fromLog);
        }
    }

    auto pages = [&](const char* table) {
        return conn
            .scalar(QStringLiteral("select count(*) from dbstat where name like :N"),
                    {{QStringLiteral("N"), QString::fromLatin1(table)}})
            .toLongLong();
    };
    const qint64 pageSize = conn.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
    const qint64 total = conn.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    const qint64 index = pages("ITEMS_NUM_KEY%");
    std::printf("\ndatabase %.1f MB, of which the number index %.1f MB (%.1f%%)\n",
                double(total * pageSize) / 1e6, double(index * pageSize) / 1e6,
                100.0 * double(index) / double(total));
    sqlite3_close(raw);
    return mismatches == 0 ? 0 : 1;
}
