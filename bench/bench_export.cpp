// The price window's export of the whole price list to a workbook over a large demo catalogue, as a user
// runs it: tree mode, "Экспортировать весь прайс?" answered Yes, the rows read by a worker and written in
// constant memory, the total cell, the save. Printed beside its floor, the same rows and cells written
// with raw SQLite and libxlsxwriter in the same run, with nothing in between; and how the window kept up
// meanwhile (its timer's longest pause, the wait cursor). Runs offscreen unless QT_QPA_PLATFORM says
// otherwise. Shares its demo home with bench_price.
//
//   bench_export [--scale N] [--home DIR] [--runs R] [--only price|remains]
//
// Each side counts the better of R runs (2 unless given); --only leaves out the other export.
#include "BenchShell.h"
#include "BenchSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/HomeFolder.h"
#include "catalogue/ui/ShellServices.h"
#include "orders/Basket.h"
#include "orders/RemainsStatements.h"
#include "orders/ui/BranchRemainsWindow.h"
#include "platform/db/Collation.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Prompts.h"
#include "platform/ui/GridExport.h"
#include "price/PriceStatements.h"
#include "price/ui/PriceWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <xlsxwriter.h>

namespace {

using bench::msSince;
using bench::residentMb;

// The floor: one prepared statement stepped on a plain read-only handle, every cell handed to
// libxlsxwriter as SQLite gives it; a full sheet goes on on a new one under the same captions.
int rawExport(const QString& dbPath, const QString& sql, const QList<ExportField>& fields,
              const QString& target) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    db::registerTextFunctions(db);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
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
    }
    lxw_worksheet* sheet = nullptr;
    const auto addSheet = [&] {
        sheet = workbook_add_worksheet(book, nullptr);
        for (int c = 0; c < fields.size(); ++c) {
            const xlsx::Column& col = fields.at(c).column;
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), (col.widthPixels - 5) / 7.0, nullptr);
            worksheet_write_string(sheet, 0, lxw_col_t(c), col.caption.toUtf8().constData(), bold);
        }
    };
    addSheet();
    int rows = 0;
    int sheetRow = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        if (++sheetRow == xlsx::Workbook::kSheetRows) {
            addSheet();
            sheetRow = 1;
        }
        for (int c = 0; c < sources.size(); ++c) {
            const int s = sources.at(c);
            if (s < 0)
                continue;
            switch (sqlite3_column_type(stmt, s)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT:
                worksheet_write_number(sheet, lxw_row_t(sheetRow), lxw_col_t(c),
                                       sqlite3_column_double(stmt, s), formats.at(c));
                break;
            default:
                worksheet_write_string(sheet, lxw_row_t(sheetRow), lxw_col_t(c),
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

// Answers every question Yes and reports anything else on stderr.
class YesPrompts : public Prompts {
public:
    Answer show(const QString& text, const QString&, Icon, Buttons buttons) override {
        if (buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ||
            buttons == Buttons::YesNoDefaultNo)
            return Answer::Yes;
        std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return Answer::Ok;
    }
};

// Takes the finished workbook instead of starting a spreadsheet program.
class KeepDesktop : public Desktop {
public:
    bool open(const QUrl& url) override {
        opened = url.toLocalFile();
        return true;
    }
    QString opened;
};

// What the user sees while the command runs: the longest stretch without a 20 ms timer tick (the window
// repaints only between ticks) and whether the wait cursor was up.
struct Responsiveness {
    double longestPauseMs = 0;
    bool waitCursor = false;
};

void report(const char* what, double ours, double floor) {
    std::printf("%-46s ours %8.1f ms   floor %8.1f ms   ratio %5.2f\n", what, ours, floor, ours / floor);
}

double sizeMb(const QString& path) {
    return double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    const bench::WindowRun run = bench::prepareWindowRun(app.arguments());
    const QString& home = run.home;
    const QString dbPath = databasePath(home);

    YesPrompts prompts;
    Prompts::install(&prompts);
    KeepDesktop desktop;
    Desktop::install(&desktop);
    Catalogue catalogue(home);
    BenchShell shell(catalogue);
    PriceWindow w(shell);
    w.show();
    app.processEvents();

    const QString ours = QDir(home).filePath(QStringLiteral("Прайс.xlsx"));
    const QString floor = QDir(home).filePath(QStringLiteral("floor.xlsx"));
    const QList<ExportField> fields = w.wholeListFields();
    const double rssStart = residentMb();
    const int runs = std::max(1, run.options.value(QStringLiteral("--runs"), QStringLiteral("2")).toInt());
    const QString only = run.options.value(QStringLiteral("--only"));

    Responsiveness seen;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        seen.longestPauseMs = std::max(seen.longestPauseMs, msSince(sinceTick));
        seen.waitCursor = seen.waitCursor || QGuiApplication::overrideCursor() != nullptr;
        sinceTick.restart();
    });

    QElapsedTimer t;
    if (only != QLatin1String("remains")) {
        // Warm the file cache so that both sides read from memory. The better of the runs counts on each
        // side.
        rawExport(dbPath, exportAllStatement(), fields, floor);
        double floorMs = 0;
        double oursMs = 0;
        int floorRows = 0;
        for (int run = 0; run < runs; ++run) {
            QFile::remove(floor);
            t.start();
            floorRows = rawExport(dbPath, exportAllStatement(), fields, floor);
            floorMs = run == 0 ? msSince(t) : std::min(floorMs, msSince(t));

            // The window's command in tree mode, "whole price list" answered Yes.
            QFile::remove(ours);
            desktop.opened.clear();
            t.restart();
            sinceTick.start();
            ticker.start();
            w.exportPriceList();
            ticker.stop();
            oursMs = run == 0 ? msSince(t) : std::min(oursMs, msSince(t));
            if (desktop.opened != ours) {
                std::fprintf(stderr, "the export did not finish\n");
                return 1;
            }
        }

        std::printf("%d price rows, %lld columns; workbook %.1f MB (floor's %.1f MB)\n", floorRows,
                    static_cast<long long>(fields.size()), sizeMb(ours), sizeMb(floor));
        report("export the whole price list (window command)", oursMs, floorMs);
        std::printf("while exporting: longest pause between 20 ms ticks %.0f ms, wait cursor %s\n",
                    seen.longestPauseMs, seen.waitCursor ? "shown" : "NOT shown");
    }

    // The remains window's export of every warehouse row of every item.
    if (only != QLatin1String("price")) {
        const QString remainsOurs = QDir(home).filePath(QStringLiteral("Остатки.xlsx"));
        const QString remainsFloor = QDir(home).filePath(QStringLiteral("floor-remains.xlsx"));
        const QString sql = branchRemainsExportSql();
        const QList<ExportField> remainsFields = BranchRemainsWindow::remainsExportFields();
        const int anyId =
            catalogue.connection.scalar(QStringLiteral("select min(OUR_ITEMS_ID) from REMS_DEPART")).toInt();
        auto remains = std::make_unique<BranchRemainsWindow>(catalogue, anyId, QStringLiteral("0"), 0,
                                                             QString(), QString(), &w);
        double remainsOursMs = 0;
        double remainsFloorMs = 0;
        int remainsRows = 0;
        for (int run = 0; run < runs; ++run) {
            QFile::remove(remainsFloor);
            t.restart();
            remainsRows = rawExport(dbPath, sql, remainsFields, remainsFloor);
            remainsFloorMs = run == 0 ? msSince(t) : std::min(remainsFloorMs, msSince(t));
            QFile::remove(remainsOurs);
            desktop.opened.clear();
            t.restart();
            remains->exportRemains();
            remainsOursMs = run == 0 ? msSince(t) : std::min(remainsOursMs, msSince(t));
            if (QFileInfo(desktop.opened) != QFileInfo(remainsOurs)) {
                std::fprintf(stderr, "the remains export did not finish\n");
                return 1;
            }
        }
        // Where the floor's time goes: the statement alone, stepped without writing.
        sqlite3* raw = nullptr;
        sqlite3_open_v2(dbPath.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        db::registerTextFunctions(raw);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(raw, sql.toUtf8().constData(), -1, &stmt, nullptr);
        t.restart();
        while (sqlite3_step(stmt) == SQLITE_ROW) {
        }
        const double stepMs = msSince(t);
        sqlite3_finalize(stmt);
        sqlite3_close(raw);
        const int perSheet = xlsx::Workbook::kSheetRows - 1;
        std::printf("%d remains rows on %d sheets; workbook %.1f MB; statement alone %.1f ms\n", remainsRows,
                    std::max(1, (remainsRows + perSheet - 1) / perSheet), sizeMb(remainsOurs), stepMs);
        report("export all remains (remains window command)", remainsOursMs, remainsFloorMs);
    }
    std::printf("resident memory: %.0f MB at start, %.0f MB after the exports\n", rssStart, residentMb());
    return 0;
}
