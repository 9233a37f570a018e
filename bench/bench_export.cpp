// The export of the whole price list to a workbook over a large demo catalogue: the columns as the price
// grid shows them for that export (the category's name added), the rows of the whole list read by a worker
// and written into a workbook in constant memory, then saved. Printed beside its floor, the same rows and
// cells written with raw SQLite and libxlsxwriter in the same run, with nothing in between.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
//
//   bench_export [--scale N] [--db FILE]
#include "BenchSupport.h"
#include "platform/db/Collation.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DisplayFormat.h"
#include "platform/ui/GridExport.h"
#include "platform/xlsx/Workbook.h"
#include "price/PriceStatements.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <xlsxwriter.h>

namespace {

using bench::msSince;
using bench::residentMb;

GridColumn column(const QString& field, const QString& caption, int width, const QString& format = {},
                  bool visible = true) {
    GridColumn c;
    c.field = field;
    c.caption = caption;
    c.width = width;
    c.format = format;
    c.visible = visible;
    return c;
}

// The price grid's columns in their initial layout, with the export's changes: the category shown at 200
// pixels, the prices at 110 and the discount group at 125.
QList<ExportField> exportAllFields() {
    DataGrid grid;
    grid.setColumns(
        {column(QStringLiteral("NUM"), QStringLiteral("№"), 110),
         column(QStringLiteral("NAME"), QStringLiteral("Производитель"), 100),
         column(QStringLiteral("DESCR"), QStringLiteral("Описание"), 250),
         column(QStringLiteral("PRICE"), QStringLiteral("Цена Розничная"), 110, kFormatMoney),
         column(QStringLiteral("REAL_PRICE"), QStringLiteral("Цена со скидкой"), 110, kFormatMoney),
         column(QStringLiteral("GR_DESCR"), QStringLiteral("Группа скидок"), 125),
         column(QStringLiteral("DISC_VAL_NEW"), QStringLiteral("Процент скидки"), 60, kFormatPercent, false),
         column(QStringLiteral("SPEC_PRICE"), QString(), 70, kFormatMoney, false),
         column(QStringLiteral("OST_DEP"), QStringLiteral("Остаток"), 70),
         column(QStringLiteral("OST"), QStringLiteral("Остаток Вся сеть"), 70),
         column(QStringLiteral("CATNAME"), QStringLiteral("Группа товаров"), 200),
         column(QStringLiteral("BONUS"), QStringLiteral("Акция"), 100)});
    return exportFields(grid);
}

// The floor: one prepared statement stepped on a plain read-only handle, every cell handed to
// libxlsxwriter as SQLite gives it.
int rawExport(const QString& dbPath, const QList<ExportField>& fields, const QString& target) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    db::registerTextFunctions(db);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, exportAllStatement().toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    QList<int> sources;
    for (const ExportField& f : fields) {
        int source = -1;
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            if (f.field.compare(QString::fromUtf8(sqlite3_column_name(stmt, i)), Qt::CaseInsensitive) == 0)
                source = i;
        }
        sources << source;
    }

    const QByteArray tmpdir = QFile::encodeName(QFileInfo(target).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(target).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    QList<lxw_format*> formats;
    for (int c = 0; c < fields.size(); ++c) {
        const xlsx::Column& col = fields.at(c).column;
        lxw_format* f = nullptr;
        if (!col.numberFormat.isEmpty()) {
            f = workbook_add_format(book);
            format_set_num_format(f, col.numberFormat.toUtf8().constData());
        }
        formats << f;
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), (col.widthPixels - 5) / 7.0, nullptr);
        worksheet_write_string(sheet, 0, lxw_col_t(c), col.caption.toUtf8().constData(), bold);
    }
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sources.size(); ++c) {
            const int s = sources.at(c);
            if (s < 0)
                continue;
            switch (sqlite3_column_type(stmt, s)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                worksheet_write_number(sheet, lxw_row_t(rows), lxw_col_t(c), sqlite3_column_double(stmt, s),
                                       formats.at(c));
                break;
            default:
                worksheet_write_string(sheet, lxw_row_t(rows), lxw_col_t(c),
                                       reinterpret_cast<const char*>(sqlite3_column_text(stmt, s)), nullptr);
                break;
            }
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (workbook_close(book) != LXW_NO_ERROR) {
        std::fprintf(stderr, "writing %s failed\n", target.toUtf8().constData());
        std::exit(1);
    }
    return rows;
}

int ourExport(const QString& dbPath, const QList<ExportField>& fields, const QString& target) {
    xlsx::Workbook book(target);
    const int rows = writeStatementRows(fields, dbPath, exportAllStatement(), {}, book);
    book.save();
    return rows;
}

void report(const char* what, double ours, double floor) {
    std::printf("%-46s ours %8.1f ms   floor %8.1f ms   ratio %5.2f\n", what, ours, floor, ours / floor);
}

double sizeMb(const QString& path) {
    return double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int scale = 1000000;
    QString dbPath;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--scale"))
            scale = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--db"))
            dbPath = args[i + 1];
    }
    if (dbPath.isEmpty())
        dbPath = bench::defaultDemoPath(scale);
    bench::ensureDemoCatalogue(dbPath, scale);

    const QString outDir = QStringLiteral("bench-data/export-%1").arg(scale);
    QDir().mkpath(outDir);
    const QString ours = outDir + QStringLiteral("/Прайс.xlsx");
    const QString floor = outDir + QStringLiteral("/floor.xlsx");
    const QList<ExportField> fields = exportAllFields();
    const double rssStart = residentMb();

    // Warm the file cache so that both sides read from memory. Each run writes a new file, as the target
    // of the export is replaced; the better of two runs counts on each side.
    rawExport(dbPath, fields, floor);
    double floorMs = 0;
    double oursMs = 0;
    int floorRows = 0;
    int ourRows = 0;
    QElapsedTimer t;
    for (int run = 0; run < 2; ++run) {
        QFile::remove(floor);
        t.start();
        floorRows = rawExport(dbPath, fields, floor);
        floorMs = run == 0 ? msSince(t) : std::min(floorMs, msSince(t));
        QFile::remove(ours);
        t.restart();
        ourRows = ourExport(dbPath, fields, ours);
        oursMs = run == 0 ? msSince(t) : std::min(oursMs, msSince(t));
    }

    std::printf("%d price rows, %lld columns; workbook %.1f MB (floor's %.1f MB)\n", ourRows,
                static_cast<long long>(fields.size()), sizeMb(ours), sizeMb(floor));
    if (ourRows != floorRows)
        std::printf("row counts differ: ours %d, floor %d\n", ourRows, floorRows);
    report("export the whole price list", oursMs, floorMs);
    std::printf("resident memory: %.0f MB at start, %.0f MB after the exports\n", rssStart, residentMb());
    return 0;
}
