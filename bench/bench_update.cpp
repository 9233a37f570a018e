// The apply pass on the goods, prices and remains files of a large demo catalogue, beside its floor: the
// same rows written with raw prepared SQLite statements, one transaction per file, values taken from the
// model in memory. The prices file changes 5 % of the prices, so both sides also write the price history
// (the prices kept before the goods reload, one change row per changed price). Each run starts from a fresh
// copy of the catalogue. Prints times and ratios; then the size the history adds to the catalogue after
// ten updates of the prices file that change 5 % of the prices each.
//
//   bench_update [--scale N] [--rounds R]
#include "demo/DemoCatalogue.h"
#include "demo/DemoUpdateFiles.h"
#include "platform/db/Connection.h"
#include "platform/text/Rounding.h"
#include "update/ApplyUpdates.h"
#include "update/UpdateFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Converts the timer's elapsed nanoseconds to seconds, so every timing in the printout is in
// seconds. The timer must already have been started.
double secondsSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

// Owns one prepared statement on a connection handle it borrows. The constructor prepares it and
// ends the process if that fails. The destructor finalizes it, so a statement lives exactly as
// long as its scope.
struct Raw {
    sqlite3* db;
    sqlite3_stmt* stmt = nullptr;
    // Passing -1 as the length makes SQLite read the SQL up to its terminating NUL.
    Raw(sqlite3* handle, const char* sql) : db(handle) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            fail();
    }
    ~Raw() { sqlite3_finalize(stmt); }
    // Prints the connection's latest error and exits with status 1. A failed statement therefore
    // stops the benchmark instead of letting timing go on over partly written rows.
    void fail() const {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    // Expects SQLITE_DONE, so it suits only statements that return no rows. The reset lets the
    // same statement be rebound and stepped for the next row. Bindings are not cleared by a reset,
    // so each loop overwrites every parameter before it steps.
    void run() {
        if (sqlite3_step(stmt) != SQLITE_DONE)
            fail();
        sqlite3_reset(stmt);
    }
};

// Runs one or more SQL statements with no row callback. On failure it prints SQLite's message and
// exits with status 1.
void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", err);
        std::exit(1);
    }
}

// SQLITE_STATIC means SQLite does not copy the bytes, so the string must stay alive and unchanged
// until the statement has been stepped. Callers bind strings held in the model, which outlives
// each run().
void text(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_STATIC);
}

// Changes the price of every 20th price row (5 %), starting at the row `update` (0 to 19), up or down by 3 to
// 12 %; the discounted price follows unless a special price holds it.
void changePrices(demo::Model& m, int update) {
    // Visits rows update%20, then that plus 20, and so on. For example, update 3 touches rows 3,
    // 23, 43 and onward. Each of the ten history updates (0 to 9) therefore changes a different
    // set of rows.
    for (size_t i = size_t(update) % 20; i < m.prices.size(); i += 20) {
        demo::PriceRow& p = m.prices[i];
        // The percent comes from the row's block of 20. Row 23 is in block 1, so the percent is 4,
        // and block 1 is odd, so the price goes down: 1999 becomes 1999*96/100, which integer
        // division truncates to 1919.
        const int percent = 3 + int((i / 20) % 10);
        const qint64 price =
            (i / 20) % 2 == 0 ? p.price * (100 + percent) / 100 : p.price * (100 - percent) / 100;
        // The floor of 1 keeps a small price from being rounded down to zero.
        p.price = std::max<qint64>(price, 1);
        if (p.specPrice == 0) {
            // Groups are found by groupId-1, so group ids must start at 1 and follow the order of
            // m.groups. The new price in hundredths becomes currency for the retail rounding, then
            // goes back to hundredths with qRound64.
            const double fraction = roundMoney(m.groups[size_t(p.groupId - 1)].percent / 100.0);
            p.realPrice = qRound64(roundRetailPrice((1 - fraction) * (double(p.price) / 100)) * 100);
        }
    }
}

// The floor of one file: its statements straight from the model, in one transaction.
double floorGoods(sqlite3* db, const demo::Model& m) {
    QElapsedTimer t;
    t.start();
    // BEGIN IMMEDIATE takes the write lock at once. Keeping the whole file in one transaction
    // means the time includes a single commit rather than one per row.
    exec(db, "BEGIN IMMEDIATE");
    // Saves the current prices before the delete below wipes them, because the prices step needs
    // them as the old side of each change. OR IGNORE skips rows the table's constraints reject
    // instead of aborting the transaction.
    exec(db,
         "INSERT OR IGNORE INTO PRICE_BEFORE(ID, PRICE) SELECT ID, PRICE FROM OUR_ITEMS WHERE PRICE IS NOT "
         "NULL");
    // The reinsert writes only ID and GR_ID, so the other columns keep their defaults until the
    // prices and remains files fill them. This is why the prices must be saved first.
    exec(db, "delete from OUR_ITEMS");
    Raw ins(db, "INSERT INTO OUR_ITEMS(ID, GR_ID) VALUES(?, ?)");
    for (const demo::PriceRow& p : m.prices) {
        sqlite3_bind_int64(ins.stmt, 1, p.id);
        sqlite3_bind_int64(ins.stmt, 2, p.groupId);
        ins.run();
    }
    exec(db, "COMMIT");
    return secondsSince(t);
}

// before: the prices the catalogue held, row for row with m.prices.
double floorPrices(sqlite3* db, const demo::Model& m, const demo::Model& before) {
    QElapsedTimer t;
    t.start();
    exec(db, "BEGIN IMMEDIATE");
    // The new update id is the largest existing ID plus 1, or 1 when the table is empty. APPLIED
    // is the current UTC time.
    exec(db, "INSERT INTO PRICE_UPDATES(ID, APPLIED) SELECT coalesce(max(ID), 0) + 1, datetime('now') FROM "
             "PRICE_UPDATES");
    // Used as UPD_ID for every change row this loop writes.
    const qint64 update = sqlite3_last_insert_rowid(db);
    Raw upd(db, "UPDATE OUR_ITEMS SET PRICE=?, REAL_PRICE=? WHERE ID=?");
    Raw change(db, "INSERT INTO PRICE_CHANGES(UPD_ID, ITEM_ID, OLD_PRICE, NEW_PRICE) VALUES(?, ?, ?, ?)");
    for (size_t i = 0; i < m.prices.size(); ++i) {
        const demo::PriceRow& p = m.prices[i];
        // Relies on m and before listing the same items in the same order. changePrices alters
        // only values, so that holds for a copy of the model. Prices are stored in hundredths and
        // written as currency, so 1999 becomes 19.99.
        if (p.price != before.prices[i].price) {
            sqlite3_bind_int64(change.stmt, 1, update);
            sqlite3_bind_int64(change.stmt, 2, p.id);
            sqlite3_bind_double(change.stmt, 3, double(before.prices[i].price) / 100);
            sqlite3_bind_double(change.stmt, 4, double(p.price) / 100);
            change.run();
        }
        // The model keeps the special price in REAL_PRICE; without the special-price file the prices file
        // leaves the discounted retail price there.
        double real = double(p.realPrice) / 100;
        // Recomputes the group-discounted price with the same formula as changePrices, since the
        // model's realPrice for these rows holds the special price.
        if (p.specPrice > 0) {
            const double fraction = roundMoney(m.groups[size_t(p.groupId - 1)].percent / 100.0);
            real = roundRetailPrice((1 - fraction) * (double(p.price) / 100));
        }
        sqlite3_bind_double(upd.stmt, 1, double(p.price) / 100);
        sqlite3_bind_double(upd.stmt, 2, real);
        sqlite3_bind_int64(upd.stmt, 3, p.id);
        upd.run();
    }
    // Adds a change row with a NULL new price for each item saved before the goods reload that now
    // has no price, either because it is gone from OUR_ITEMS or because its PRICE is NULL. It must
    // run after the update loop so that the prices just written count.
    exec(db, "INSERT OR IGNORE INTO PRICE_CHANGES(UPD_ID, ITEM_ID, OLD_PRICE, NEW_PRICE) SELECT "
             "(SELECT max(ID) FROM PRICE_UPDATES), B.ID, B.PRICE, NULL FROM PRICE_BEFORE B WHERE NOT EXISTS "
             "(SELECT 1 FROM OUR_ITEMS O WHERE O.ID = B.ID AND O.PRICE IS NOT NULL)");
    // Empties the saved prices so the next goods reload starts a new snapshot. The digest counts
    // this table's rows, so both ways must leave it equally empty.
    exec(db, "DELETE FROM PRICE_BEFORE");
    exec(db, "COMMIT");
    return secondsSince(t);
}

double floorRemains(sqlite3* db, const demo::Model& m) {
    QElapsedTimer t;
    t.start();
    exec(db, "BEGIN IMMEDIATE");
    // Clears every remains row and every stock value first, so items the file does not mention end
    // with zero stock instead of their old values.
    exec(db, "DELETE FROM REMS_DEPART");
    exec(db, "UPDATE OUR_ITEMS SET OST=0, OST_DEP=0");
    Raw upd(db, "UPDATE OUR_ITEMS SET OST=?, OST_DEP=? WHERE ID=?");
    Raw ins(db, "INSERT INTO REMS_DEPART(ID, OUR_ITEMS_ID, DEPART_NAME, VAL, ORD) VALUES(?, ?, ?, ?, ?)");
    // r only moves forward. This relies on m.remains being grouped by item in the same order as
    // m.prices, with each item's rows together.
    size_t r = 0;
    for (const demo::PriceRow& p : m.prices) {
        // Stock is stored as the text that stockTexts holds at the row's index, not as a number.
        text(upd.stmt, 1, m.stockTexts[p.ost]);
        text(upd.stmt, 2, m.stockTexts[p.ostDep]);
        sqlite3_bind_int64(upd.stmt, 3, p.id);
        upd.run();
        for (; r < m.remains.size() && m.remains[r].ourItemsId == p.id; ++r) {
            const demo::RemainsRow& row = m.remains[r];
            // The ID is the 1-based position in m.remains, so the ids run densely from 1 to the
            // number of rows.
            sqlite3_bind_int64(ins.stmt, 1, qint64(r) + 1);
            sqlite3_bind_int64(ins.stmt, 2, row.ourItemsId);
            text(ins.stmt, 3, m.departs[row.depart]);
            text(ins.stmt, 4, m.stockTexts[row.value]);
            sqlite3_bind_int64(ins.stmt, 5, row.ord);
            ins.run();
        }
    }
    exec(db, "COMMIT");
    return secondsSince(t);
}

// A progress sink that drops stage text and percentages. It prints each error to stderr and
// remembers that one happened, so main can exit with status 1 after a pass.
class Silent : public UpdateProgress {
public:
    void setStageText(const QString&, bool) override {}
    void setFilePercent(int) override {}
    void setPassPercent(int) override {}
    void showError(const QString& text, const QString& caption) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        errors = true;
    }
    bool errors = false;
};

// Removes the target and its -wal and -shm side files before copying, because QFile::copy does not
// overwrite an existing file. Removing them also keeps side files of an earlier run from pairing
// with the new copy.
void freshCopy(const QString& from, const QString& to) {
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(to + QLatin1String(suffix));
    if (!QFile::copy(from, to)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(from));
        std::exit(1);
    }
}

// Digest of the rows the three files write, to show that both ways wrote the same.
QByteArray priceSideDigest(const QString& path) {
    // Each column is hashed as its text followed by 0x1f, so neighbouring values cannot run
    // together; "1","23" and "12","3" give different digests. APPLIED is left out because its time
    // differs between the two ways. PRICE_CHANGES is sorted by update and item so insertion order
    // does not matter.
    db::Connection conn;
    conn.open(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const char* sql : {"select ID, GR_ID, PRICE, REAL_PRICE, OST, OST_DEP from OUR_ITEMS order by ID",
                            "select ID, OUR_ITEMS_ID, DEPART_NAME, VAL, ORD from REMS_DEPART order by ID",
                            "select UPD_ID, ITEM_ID, OLD_PRICE, NEW_PRICE from PRICE_CHANGES order by 1, 2",
                            "select count(*) from PRICE_BEFORE"}) {
        Raw q(conn.handle(), sql);
        while (sqlite3_step(q.stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(q.stmt); ++c) {
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, c)),
                                            sqlite3_column_bytes(q.stmt, c)));
                hash.addData("\x1f");
            }
        }
    }
    return hash.result();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int scale = 1000000;
    int rounds = 3;
    const QStringList args = app.arguments();
    // Reads arguments in name–value pairs. An unknown name skips its pair, a trailing name with no
    // value is ignored, and a value that is not a number gives 0.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--scale"))
            scale = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
    }
    const QString dataDir = QStringLiteral("bench-data");
    QDir().mkpath(dataDir);
    // The catalogue is cached per scale and written only when missing, so later runs reuse it.
    const QString base = QStringLiteral("%1/update-demo-%2.db").arg(dataDir).arg(scale);
    const QString work = QStringLiteral("%1/update-work.db").arg(dataDir);
    const QString files = QStringLiteral("%1/update-files-%2").arg(dataDir).arg(scale);

    QElapsedTimer t;
    t.start();
    demo::Options options;
    options.items = scale;
    const demo::Model model = demo::generateModel(options);
    std::printf("generated demo model of %d items (%zu price rows) in %.1f s\n", scale, model.prices.size(),
                secondsSince(t));
    if (!QFileInfo::exists(base)) {
        t.restart();
        demo::writeDemoCatalogue(base, model);
        std::printf("wrote demo catalogue in %.1f s\n", secondsSince(t));
    }
    // One folder per file, so that each pass applies one file and is timed alone.
    QDir(files).removeRecursively();
    const QString all = files + QStringLiteral("/all");
    // A copy of the model with the round-0 price changes. Its update files are the ones every
    // round applies.
    demo::Model updated = model;
    changePrices(updated, 0);
    demo::writeDemoUpdateFiles(updated, all);
    UpdateSettings settings;
    settings.customerCode = QString::fromStdString(model.customer.pokArt);
    settings.customerCodeVersion = QString::fromStdString(model.customer.pokV);
    settings.branchCode = QString::fromStdString(model.customer.branch);
    settings.detailedRemains = true;
    std::vector<std::pair<QString, QString>> steps; // file name, its own folder
    // Keeps only the goods, prices and remains files, each copied into a folder of its own.
    for (const UpdateFile& f : settings.files()) {
        if (f.kind != UpdateKind::Goods && f.kind != UpdateKind::Prices && f.kind != UpdateKind::Remains)
            continue;
        const QString folder = files + QLatin1Char('/') + f.fileName;
        QDir().mkpath(folder);
        QFile::copy(all + QLatin1Char('/') + f.fileName, folder + QLatin1Char('/') + f.fileName);
        steps.emplace_back(f.fileName, folder);
    }
    // Sorts the steps by the pass's applyOrder, so the floor runs its files in the same order as
    // the pass. A name not found in settings.files() gets 0 and sorts first.
    std::sort(steps.begin(), steps.end(), [&](const auto& a, const auto& b) {
        auto order = [&](const QString& name) {
            for (const UpdateFile& f : settings.files())
                if (f.fileName == name)
                    return f.applyOrder;
            return 0;
        };
        return order(a.first) < order(b.first);
    });

    // Starting at 1e18 makes the first round's time the first minimum. The best of all rounds is
    // kept.
    std::vector<double> best(steps.size(), 1e18), bestFloor(steps.size(), 1e18);
    QByteArray oursDigest, floorDigest;
    for (int round = 0; round < rounds; ++round) {
        freshCopy(base, work);
        {
            db::Connection conn;
            conn.open(work);
            Silent progress;
            for (size_t i = 0; i < steps.size(); ++i) {
                // applyUpdates reads files from settings.folder, so pointing it at one file's
                // folder applies and times just that file.
                settings.folder = steps[i].second;
                t.restart();
                const UpdateReport report = applyUpdates(conn, settings, progress);
                best[i] = std::min(best[i], secondsSince(t));
                // Warns when a file that is present was not applied, used a different number of
                // lines than it has, or had failed statements. A warning does not stop the run.
                for (const auto& f : report.files)
                    if (f.present && (!f.applied || f.used != f.lines || f.failedStatements))
                        std::fprintf(stderr, "%s: not applied cleanly\n", qPrintable(f.file.fileName));
            }
            if (progress.errors)
                return 1;
        }
        // Digests are taken in round 0 only; later rounds are for timing.
        if (round == 0)
            oursDigest = priceSideDigest(work);

        freshCopy(base, work);
        {
            db::Connection conn;
            conn.open(work);
            for (size_t i = 0; i < steps.size(); ++i) {
                const QString& name = steps[i].first;
                double s;
                // Any name other than the goods and prices files goes to floorRemains, which is
                // right only because the filter leaves three kinds. The floor for prices gets
                // model as before, because the catalogue copy holds model's prices.
                if (name == QLatin1String("GoodsBase.pdb"))
                    s = floorGoods(conn.handle(), updated);
                else if (name == QLatin1String("GoodsBasePR.ppr"))
                    s = floorPrices(conn.handle(), updated, model);
                else
                    s = floorRemains(conn.handle(), updated);
                bestFloor[i] = std::min(bestFloor[i], s);
            }
        }
        if (round == 0)
            floorDigest = priceSideDigest(work);
    }
    // Both ways start from the same fresh copy, so matching digests show they wrote the same rows.
    if (oursDigest != floorDigest) {
        std::fprintf(stderr, "the pass and the floor wrote different rows\n");
        return 1;
    }
    double sum = 0, sumFloor = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        // A ratio above 1 means the pass took longer than its floor.
        std::printf("%-16s ours %6.2f s, floor %6.2f s, ratio %.2f\n", qPrintable(steps[i].first), best[i],
                    bestFloor[i], best[i] / bestFloor[i]);
        sum += best[i];
        sumFloor += bestFloor[i];
    }
    std::printf("%-16s ours %6.2f s, floor %6.2f s, ratio %.2f\n", "three files", sum, sumFloor,
                sum / sumFloor);

    // The history's share of the catalogue after ten updates of the prices file, 5 % of the prices each.
    freshCopy(base, work);
    {
        const QString round = files + QStringLiteral("/round");
        const QString folder = files + QStringLiteral("/history");
        QDir().mkpath(folder);
        const QString prices = folder + QStringLiteral("/GoodsBasePR.ppr");
        // current accumulates the changes, so update k changes rows k, k+20 and so on on top of
        // the earlier updates. The ten updates together touch half the rows.
        demo::Model current = model;
        db::Connection conn;
        conn.open(work);
        Silent progress;
        settings.folder = folder;
        double slowest = 0;
        for (int update = 0; update < 10; ++update) {
            changePrices(current, update);
            QDir(round).removeRecursively();
            demo::writeDemoUpdateFiles(current, round);
            // Removed first because QFile::copy does not overwrite. Only the prices file goes into
            // the history folder, so each pass applies just that file.
            QFile::remove(prices);
            QFile::copy(round + QStringLiteral("/GoodsBasePR.ppr"), prices);
            // Each update's file gets a date one day later than the previous one.
            setLocalFileDate(prices, QDateTime(QDate(2024, 1, 1), QTime(8, 0)).addDays(update));
            t.restart();
            applyUpdates(conn, settings, progress);
            slowest = std::max(slowest, secondsSince(t));
        }
        if (progress.errors)
            return 1;
        const qint64 changes = conn.scalar(QStringLiteral("select count(*) from PRICE_CHANGES")).toLongLong();
        const QString with = dataDir + QStringLiteral("/history-with.db");
        const QString without = dataDir + QStringLiteral("/history-without.db");
        QFile::remove(with);
        QFile::remove(without);
        // VACUUM INTO writes a compacted copy of the database. It is taken once with the three
        // history tables and once after they are dropped, so the size difference is the history's
        // share; for example, 105 MB and 100 MB give 5 MB, or 5.00 %.
        conn.execute(QStringLiteral("VACUUM INTO '%1'").arg(with));
        conn.execScript(
            QStringLiteral("DROP TABLE PRICE_CHANGES; DROP TABLE PRICE_UPDATES; DROP TABLE PRICE_BEFORE;"));
        conn.execute(QStringLiteral("VACUUM INTO '%1'").arg(without));
        const double withSize = double(QFileInfo(with).size()),
                     withoutSize = double(QFileInfo(without).size());
        std::printf(
            "history after 10 updates of 5 %% of the prices: %lld changes, %.1f MB of %.1f MB, %.2f %% "
            "(goal < 5 %%); slowest prices pass %.2f s\n",
            changes, (withSize - withoutSize) / 1e6, withoutSize / 1e6,
            (withSize - withoutSize) / withoutSize * 100, slowest);
        QFile::remove(with);
        QFile::remove(without);
        QDir(round).removeRecursively();
    }
    // Removes the working database and its side files once both parts are done.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(work + QLatin1String(suffix));
    return 0;
}
