// Cross-reference import of 100 000 rows beside the floor: the same lookups and inserts as raw prepared
// SQLite statements in transactions of the same size. Prints both and their ratio.
#include "BenchSupport.h"

#include "import/CrossImport.h"
#include "import/ImportBatch.h"
#include "platform/db/Connection.h"
#include "platform/db/Schema.h"
#include "platform/mdb/SourceDatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <sqlite3.h>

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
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
