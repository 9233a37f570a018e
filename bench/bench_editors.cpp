// The cross-reference editor over a large demo catalogue: opening it (both item lists over the whole
// catalogue, read on demand), typing a number filter, and loading one item's analogs. Each operation is
// printed beside its floor, the same statements run with raw SQLite in the same run, as a ratio.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
//
//   bench_editors [--scale N] [--home DIR]
#include "BenchShell.h"
#include "BenchSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/HomeFolder.h"
#include "editors/CrossReferenceEdit.h"
#include "editors/ui/CrossReferenceEditor.h"
#include "platform/db/Collation.h"
#include "platform/db/NumberKey.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/LazySqlModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

using bench::msSince;

LazySelect lazySelect(const QString& text) {
    const ItemListSelect s = itemsByNumberSelect(text);
    LazySelect l;
    l.columns = s.columns;
    l.from = s.from;
    l.key = s.key;
    l.keyField = s.keyField;
    l.where = s.where;
    l.orderBy = s.orderBy;
    l.params = s.params;
    return l;
}

// The floor: the head of the keys and their rows on a plain handle with our collation and like().
double rawFirstScreen(sqlite3* db, const LazySelect& select) {
    QElapsedTimer t;
    t.start();
    // Every parameter of the statement (the pattern, and the key phrase when the index answers).
    const auto run = [db, &select](const QString& sql, std::vector<qint64>* keys) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr);
        for (auto [name, value] : select.params.asKeyValueRange()) {
            const QByteArray text = value.toString().toUtf8();
            const int index = sqlite3_bind_parameter_index(s, (QLatin1Char(':') + name).toUtf8().constData());
            if (index > 0)
                sqlite3_bind_text(s, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        while (sqlite3_step(s) == SQLITE_ROW) {
            if (keys)
                keys->push_back(sqlite3_column_int64(s, 0));
        }
        sqlite3_finalize(s);
    };
    std::vector<qint64> head;
    run(select.keySql() + QStringLiteral(" limit ") + QString::number(LazySqlModel::kChunkRows), &head);
    QStringList ids;
    for (qint64 k : head)
        ids << QString::number(k);
    run(select.rowSql(ids.join(QLatin1Char(','))), nullptr);
    return msSince(t);
}

// Runs the event loop until the grid shows rows or its model stops loading.
void waitForFirstRows(DataGrid* grid, LazySqlModel* model) {
    if (grid->rowCount() > 0 || !model->isLoading())
        return;
    QEventLoop loop;
    QObject::connect(model, &LazySqlModel::keysLoaded, &loop, &QEventLoop::quit);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &loop, &QEventLoop::quit);
    QObject::connect(model, &QAbstractItemModel::modelReset, &loop, [&] {
        if (grid->rowCount() > 0)
            loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
}

void report(const char* what, double ours, double floor) {
    std::printf("%-46s ours %8.1f ms   floor %8.1f ms   ratio %5.2f\n", what, ours, floor, ours / floor);
}

} // namespace

int main(int argc, char** argv) {
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    const bench::WindowRun run = bench::prepareWindowRun(app.arguments());
    const QString dbPath = databasePath(run.home);

    sqlite3* raw = nullptr;
    sqlite3_open_v2(dbPath.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    db::registerTextFunctions(raw);
    db::registerNumberKeyFunction(raw); // the number index reads its keys through number_key()
    rawFirstScreen(raw, lazySelect(QString())); // warm the file cache

    Catalogue catalogue(run.home);
    BenchShell shell(catalogue);
    QElapsedTimer t;

    t.start();
    CrossReferenceEditor editor(shell);
    editor.show();
    auto* items = qobject_cast<LazySqlModel*>(editor.itemGrid()->model());
    waitForFirstRows(editor.itemGrid(), items);
    const double open = msSince(t);
    const double floorOpen = 2 * rawFirstScreen(raw, lazySelect(QString()));
    report("open: both lists, first screen", open, floorOpen);
    std::printf("%-46s %d rows\n", "  left list", editor.itemGrid()->rowCount());

    const QString number = editor.itemGrid()->value(0, QStringLiteral("num")).toString().left(4);
    t.restart();
    editor.numberEdit()->setText(number);
    waitForFirstRows(editor.itemGrid(), items);
    const double filtered = msSince(t);
    report("filter by a number, first screen", filtered, rawFirstScreen(raw, lazySelect(number)));

    t.restart();
    editor.loadCurrentItem();
    const double load = msSince(t);
    std::printf("%-46s ours %8.1f ms   (%zu analogs)\n", "load the edited item's analogs", load,
                editor.edit().analogs().size());

    sqlite3_close(raw);
    return 0;
}
