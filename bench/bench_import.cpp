// Cross-reference import of 100 000 rows beside the floor: the same lookups and inserts as raw prepared
// SQLite statements in transactions of the same size. Prints both and their ratio.
// With --mdb ROWS (needs shared/tools/mdbgen): the cross-reference import streamed from a Jet 4 file of ROWS
// rows and the conversion of a delivered catalogue of ROWS items from an .mdb, each beside its floor (the
// same writes as raw prepared statements with the rows already in memory) and with its peak memory.
#include "BenchSupport.h"

#include "catalogue/DatabaseConversion.h"
#include "import/CrossImport.h"
#include "import/ImportBatch.h"
#include "platform/db/Connection.h"
#include "platform/db/NumberIndex.h"
#include "platform/db/Schema.h"
#include "platform/mdb/SourceDatabase.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlite3.h>
#include <atomic>
#include <sys/resource.h>
#include <thread>

namespace {

constexpr int kRows = 100000;

SourceTable sourceRows() {
    SourceTable t;
    t.name = QStringLiteral("pairs");
    t.columns = QStringList{"number1", "producer1", "number2", "producer2"};
    t.rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        // Every tenth row repeats an earlier pair reversed; numbers are shared between neighbouring rows.
        const int a = (i % 10 == 9) ? i - 5 : i;
        const QString n1 = QStringLiteral("AX-%1").arg(a / 2, 6, 10, QLatin1Char('0'));
        const QString n2 = QStringLiteral("BY-%1").arg(a, 6, 10, QLatin1Char('0'));
        if (i % 10 == 9)
            t.rows.push_back({n2, QStringLiteral("Бета"), n1, QStringLiteral("Альфа")});
        else
            t.rows.push_back({n1, QStringLiteral("Альфа"), n2, QStringLiteral("Бета")});
    }
    return t;
}

QString freshCatalogue(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    db::Connection c;
    c.open(path, true);
    db::createSchema(c);
    return path;
}

// The floor: raw statements, ids counted in memory.
void rawImport(const QString& path, const SourceTable& t) {
    db::Connection c;
    c.open(path);
    sqlite3* h = c.handle();
    sqlite3_stmt *findItem, *addItem, *findPair, *addPair;
    sqlite3_prepare_v2(h, "select id from items where num=?1", -1, &findItem, nullptr);
    sqlite3_prepare_v2(h, "insert into items(id,PROD_NAME,cid,DESCR,num) values(?1,?2,NULL,NULL,?3)", -1,
                       &addItem, nullptr);
    sqlite3_prepare_v2(h, "select id from exchange where iid_1=?1 and iid_2=?2", -1, &findPair, nullptr);
    sqlite3_prepare_v2(h, "insert into exchange(id,iid_1,iid_2) values(?1,?2,?3)", -1, &addPair, nullptr);
    int nextItem = 1;
    int nextPair = 1;
    auto item = [&](const QString& producer, const QString& number) {
        const QByteArray num = number.toUtf8();
        sqlite3_bind_text(findItem, 1, num.constData(), int(num.size()), SQLITE_TRANSIENT);
        int id = 0;
        if (sqlite3_step(findItem) == SQLITE_ROW)
            id = sqlite3_column_int(findItem, 0);
        sqlite3_reset(findItem);
        if (id)
            return id;
        const QByteArray prod = producer.toUtf8();
        sqlite3_bind_int(addItem, 1, nextItem);
        sqlite3_bind_text(addItem, 2, prod.constData(), int(prod.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(addItem, 3, num.constData(), int(num.size()), SQLITE_TRANSIENT);
        sqlite3_step(addItem);
        sqlite3_reset(addItem);
        return nextItem++;
    };
    auto pairPresent = [&](int a, int b) {
        sqlite3_bind_int(findPair, 1, a);
        sqlite3_bind_int(findPair, 2, b);
        const bool found = sqlite3_step(findPair) == SQLITE_ROW;
        sqlite3_reset(findPair);
        return found;
    };
    c.begin();
    int inBatch = 0;
    for (const QVariantList& r : t.rows) {
        const int a = item(r[1].toString(), r[0].toString());
        const int b = item(r[3].toString(), r[2].toString());
        if (a != b && !pairPresent(a, b) && !pairPresent(b, a)) {
            sqlite3_bind_int(addPair, 1, nextPair++);
            sqlite3_bind_int(addPair, 2, a);
            sqlite3_bind_int(addPair, 3, b);
            sqlite3_step(addPair);
            sqlite3_reset(addPair);
        }
        if (++inBatch >= ImportBatch::kDefaultRows) {
            c.commit();
            c.begin();
            inBatch = 0;
        }
    }
    c.commit();
    for (auto* s : {findItem, addItem, findPair, addPair})
        sqlite3_finalize(s);
}

// Peak resident memory of this process so far, in MB.
double peakMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

QString mdbgen() {
    QDir dir(QStringLiteral(VELOTRIX_SOURCE_DIR));
    do {
        const QString candidate = dir.filePath(QStringLiteral("shared/tools/mdbgen/mdbgen"));
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    } while (dir.cdUp());
    return {};
}

// bench-data/NAME made by mdbgen once: each entry a table, its row count and its columns.
QString generated(const QString& name, const QList<std::tuple<QString, int, QStringList>>& tables) {
    const QString path = QStringLiteral("bench-data/") + name;
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(QStringLiteral("bench-data"));
    QElapsedTimer t;
    t.start();
    for (const auto& [table, rows, columns] : tables) {
        QProcess gen;
        gen.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        gen.start(mdbgen(), QStringList{path + QStringLiteral(".part"), table, QString::number(rows)} + columns);
        if (!gen.waitForFinished(-1) || gen.exitCode() != 0) {
            std::fprintf(stderr, "mdbgen failed\n");
            std::exit(1);
        }
    }
    QFile::rename(path + QStringLiteral(".part"), path);
    std::printf("made %s in %.1f s\n", qPrintable(path), bench::msSince(t) / 1000);
    return path;
}

// The conversion's floor: the ITEMS rows inserted with one prepared statement in one transaction, then the
// number index built, as the conversion does.
void rawConversion(const QString& path, const SourceTable& items) {
    db::Connection c;
    c.open(path);
    sqlite3* h = c.handle();
    c.begin();
    db::NumberIndexBulkLoad index(c);
    sqlite3_stmt* add = nullptr;
    sqlite3_prepare_v2(h, "insert into ITEMS(ID, NUM, PROD_NAME, DESCR) values(?1, ?2, ?3, ?4)", -1, &add,
                       nullptr);
    for (const QVariantList& r : items.rows) {
        sqlite3_bind_int64(add, 1, r[0].toLongLong());
        for (int i = 1; i < 4; ++i) {
            const QByteArray text = r[i].toString().toUtf8();
            sqlite3_bind_text(add, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(add);
        sqlite3_reset(add);
    }
    sqlite3_finalize(add);
    index.finish();
    c.commit();
}

// Peak resident memory of the processes this one has waited for (its Access reading helper), in MB.
double childPeakMb() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Anonymous resident memory of this process now, in MB: what the stage holds itself, without the pages of
// the catalogue file that SQLite maps (those count in the peak above but are the kernel's file cache).
double anonymousMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// The largest anonymous resident memory seen while it lives, sampled every 20 ms (the kernel keeps no
// peak of it). A measuring thread of the benchmark only.
class AnonymousPeak {
public:
    AnonymousPeak()
        : m_sampler([this](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  m_peak = std::max(m_peak.load(), anonymousMb());
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    double mb() const { return std::max(m_peak.load(), anonymousMb()); }

private:
    std::atomic<double> m_peak{0};
    std::jthread m_sampler;
};

// One stage in a process of its own, so that its peak is its own: "import FILE DB" or "convert FILE DB".
// Prints "<ms> <own peak MB> <helper peak MB> <rows> <own anonymous peak MB> <outcome>".
int accessStage(const QString& stage, const QString& file, const QString& target) {
    AnonymousPeak anonymous;
    QElapsedTimer t;
    t.start();
    qint64 rows = 0;
    QString outcome = QStringLiteral("finished");
    if (stage == QLatin1String("import")) {
        QTemporaryDir logDir;
        auto source = openSourceDatabase(file);
        const CrossImportReport r =
            runStreamedCrossImport(target, logDir.filePath(QStringLiteral("LOG")), *source, QStringLiteral("cross"));
        rows = r.counters.total;
        if (r.outcome != ImportOutcome::Finished)
            outcome = r.error;
    } else {
        const std::vector<ConvertedTable> converted = convertDatabase(file, target);
        rows = converted.empty() ? 0 : converted.back().rows;
    }
    const double ms = bench::msSince(t);
    std::printf("%.1f %.1f %.1f %lld %.1f %s\n", ms, peakMb(), childPeakMb(), rows, anonymous.mb(),
                qPrintable(outcome));
    return 0;
}

struct StageFigures {
    double ms = 0, peak = 0, helperPeak = 0, anonymousPeak = 0;
    qint64 rows = 0;
    QString outcome;
};

StageFigures runStage(const QString& stage, const QString& file, const QString& target) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--mdb-stage"), stage, file, target});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "stage %s failed\n", qPrintable(stage));
        std::exit(1);
    }
    const QStringList f = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    StageFigures s;
    s.ms = f.value(0).toDouble();
    s.peak = f.value(1).toDouble();
    s.helperPeak = f.value(2).toDouble();
    s.rows = f.value(3).toLongLong();
    s.anonymousPeak = f.value(4).toDouble();
    s.outcome = f.mid(5).join(QLatin1Char(' '));
    return s;
}

int benchAccess(int rows) {
    if (mdbgen().isEmpty()) {
        std::fprintf(stderr, "shared/tools/mdbgen not found\n");
        return 1;
    }
    const QString cross = generated(QStringLiteral("cross-%1.mdb").arg(rows),
                                    {{QStringLiteral("cross"), rows, {"number1", "producer1", "number2", "producer2"}}});
    const QString catalogue =
        generated(QStringLiteral("catalogue-%1.mdb").arg(rows),
                  {{QStringLiteral("PARAMETR"), 1, {"ID:long", "NAME"}},
                   {QStringLiteral("ITREE"), 10, {"ID:long", "PARENT_ID:long", "NAME"}},
                   {QStringLiteral("ITEMS"), rows, {"ID:long", "NUM", "PROD_NAME", "DESCR"}}});
    QTemporaryDir dir;
    QElapsedTimer t;

    const StageFigures import =
        runStage(QStringLiteral("import"), cross, freshCatalogue(dir, QStringLiteral("import.db")));
    const StageFigures convert =
        runStage(QStringLiteral("convert"), catalogue, dir.filePath(QStringLiteral("converted.db")));

    // The floors, with the rows read into memory beforehand (not timed).
    const SourceTable crossRows = openSourceDatabase(cross)->readTable(QStringLiteral("cross"));
    const QString rawPath = freshCatalogue(dir, QStringLiteral("raw.db"));
    t.start();
    rawImport(rawPath, crossRows);
    const double importFloorMs = bench::msSince(t);
    const SourceTable itemRows = openSourceDatabase(catalogue)->readTable(QStringLiteral("ITEMS"));
    const QString rawConverted = freshCatalogue(dir, QStringLiteral("raw-converted.db"));
    t.restart();
    rawConversion(rawConverted, itemRows);
    const double convertFloorMs = bench::msSince(t);

    std::printf("rows %d: import %s, rows read %lld; conversion %s, items %lld\n", rows, qPrintable(import.outcome),
                import.rows, qPrintable(convert.outcome), convert.rows);
    std::printf("%-36s %10.1f ms   floor %10.1f ms   ratio %.2f (goal 2.00)   peak %.0f MB (goal 150; "
                "anonymous %.0f MB), helper %.0f MB\n",
                "cross-reference import from Jet 4", import.ms, importFloorMs, import.ms / importFloorMs, import.peak,
                import.anonymousPeak, import.helperPeak);
    std::printf("%-36s %10.1f ms   floor %10.1f ms   ratio %.2f (goal 2.00)   peak %.0f MB (goal 200; "
                "anonymous %.0f MB), helper %.0f MB\n",
                "conversion of a delivered catalogue", convert.ms, convertFloorMs, convert.ms / convertFloorMs,
                convert.peak, convert.anonymousPeak, convert.helperPeak);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--mdb"))
        return benchAccess(args.at(2).toInt());
    if (args.size() == 5 && args.at(1) == QLatin1String("--mdb-stage"))
        return accessStage(args.at(2), args.at(3), args.at(4));
    QTemporaryDir dir;
    const SourceTable table = sourceRows();

    const QString rawPath = freshCatalogue(dir, QStringLiteral("raw.db"));
    QElapsedTimer t;
    t.start();
    rawImport(rawPath, table);
    const double floorMs = bench::msSince(t);

    const QString importPath = freshCatalogue(dir, QStringLiteral("import.db"));
    t.restart();
    const CrossImportReport r = runCrossImport(importPath, dir.filePath(QStringLiteral("LOG")), table);
    const double importMs = bench::msSince(t);

    auto count = [](const QString& path, const char* sql) {
        db::Connection c;
        c.open(path);
        return c.scalar(QString::fromLatin1(sql)).toInt();
    };
    std::printf("rows %d: items %d, pairs %d, skipped %d (floor: items %d, pairs %d)\n", kRows,
                r.counters.items, r.counters.pairs, r.counters.skipped,
                count(rawPath, "select count(*) from items"),
                count(rawPath, "select count(*) from exchange"));
    std::printf("%-36s %10.1f ms   floor %10.1f ms   ratio %.2f (goal 2.00)\n", "cross-reference import",
                importMs, floorMs, importMs / floorMs);
    return 0;
}
