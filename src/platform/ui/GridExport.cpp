#include "GridExport.h"

#include "DataGrid.h"
#include "DisplayFormat.h"
#include "GridModel.h"
#include "platform/db/Connection.h"

#include "platform/text/RussianFormat.h"
#include "platform/worker/Worker.h"

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QPointer>
#include <QProgressDialog>
#include <QTableView>
#include <QTimer>
#include <atomic>
#include <exception>
#include <sqlite3.h>

namespace {

bool isPlaceholder(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

bool isNumberChar(QChar c) {
    return isPlaceholder(c) || c == QLatin1Char(',') || c == QLatin1Char('.');
}

// A literal of an Excel format: quoted, with its own quotes written as escaped characters.
QString quotedLiteral(const QString& text) {
    if (text.isEmpty())
        return {};
    QString out;
    bool open = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            if (open)
                out += QLatin1Char('"');
            open = false;
            out += QStringLiteral("\\\"");
            continue;
        }
        if (!open)
            out += QLatin1Char('"');
        open = true;
        out += c;
    }
    if (open)
        out += QLatin1Char('"');
    return out;
}

// Refuses every window close while installed: the window that runs an export, and its owners, must
// outlive the wait (a close request from the window manager is not user input, so the wait's event loop
// would deliver it).
class CloseRefusal : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }
};

void setColumnsAndHeader(const QList<ExportField>& fields, xlsx::Workbook& book) {
    QList<xlsx::Column> columns;
    columns.reserve(fields.size());
    for (const ExportField& f : fields)
        columns << f.column;
    book.setColumns(columns);
    book.writeHeader(0);
}

} // namespace

// The number part is the first run of '0', '#', ',' and '.' that holds a digit placeholder, as the
// grid's own formatting reads it.
QString excelNumberFormat(const QString& displayFormat) {
    qsizetype start = -1;
    qsizetype end = -1;
    for (qsizetype i = 0; i < displayFormat.size() && start < 0; ++i) {
        if (!isNumberChar(displayFormat[i]))
            continue;
        qsizetype j = i;
        bool hasDigit = false;
        while (j < displayFormat.size() && isNumberChar(displayFormat[j])) {
            hasDigit = hasDigit || isPlaceholder(displayFormat[j]);
            ++j;
        }
        if (hasDigit) {
            start = i;
            end = j;
        }
        i = j;
    }
    if (start < 0)
        return {};
    bool grouped = false;
    bool afterPoint = false;
    int decimals = 0;
    int minDecimals = 0;
    for (qsizetype i = start; i < end; ++i) {
        const QChar c = displayFormat[i];
        if (c == QLatin1Char(',')) {
            grouped = true;
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (afterPoint) {
            ++decimals;
            if (c == QLatin1Char('0'))
                minDecimals = decimals;
        }
    }
    QString number = grouped ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (decimals > 0)
        number += QLatin1Char('.') + QString(minDecimals, QLatin1Char('0')) +
                  QString(decimals - minDecimals, QLatin1Char('#'));
    return quotedLiteral(displayFormat.left(start)) + number + quotedLiteral(displayFormat.mid(end));
}

QList<ExportField> exportFields(const DataGrid& grid) {
    QList<ExportField> out;
    const QHeaderView* header = grid.view()->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (logical < 0 || logical >= grid.columnCount() || !grid.isColumnVisible(logical))
            continue;
        const GridColumn& c = grid.column(logical);
        ExportField f;
        f.field = c.field;
        f.column.caption = grid.displayCaption(logical);
        f.column.widthPixels = header->sectionSize(logical);
        f.column.numberFormat = excelNumberFormat(c.format);
        // A column aligned right without a format shows numbers kept as text (stock: "1", ">50"): those
        // that read as numbers are written as numbers.
        const bool numbersAsText = c.format.isEmpty() && (c.alignment & Qt::AlignRight);
        f.column.kind =
            f.column.numberFormat.isEmpty() && !numbersAsText ? xlsx::CellKind::Auto : xlsx::CellKind::Number;
        out << f;
    }
    return out;
}

int writeModelRows(const QList<ExportField>& fields, const GridModel& model, xlsx::Workbook& book) {
    setColumnsAndHeader(fields, book);
    QList<int> sources;
    for (const ExportField& f : fields)
        sources << model.resultFieldIndex(f.field);
    const int rows = model.rowCount();
    QVariantList values(fields.size());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < sources.size(); ++c)
            values[c] = sources.at(c) >= 0 ? model.cell(r, sources.at(c)) : QVariant();
        book.writeRow(r + 1, values);
    }
    return rows;
}

ExportCancelled::ExportCancelled() : AppError(QStringLiteral("export cancelled")) {}

namespace {

// The result column of each field (-1: none), matched by name without case.
QList<int> resultColumnsOf(sqlite3_stmt* stmt, const QList<ExportField>& fields) {
    QList<int> sources;
    const int resultColumns = sqlite3_column_count(stmt);
    for (const ExportField& f : fields) {
        int source = -1;
        for (int i = 0; i < resultColumns && source < 0; ++i) {
            if (f.field.compare(QString::fromUtf8(sqlite3_column_name(stmt, i)), Qt::CaseInsensitive) == 0)
                source = i;
        }
        sources << source;
    }
    return sources;
}

// On the export's worker: runs the statement on a connection of its own and writes its rows below the
// header, counting them in rows. Throws ExportCancelled once cancelled is set, db::Error, xlsx::Error.
void copyStatementRows(const QList<ExportField>& fields, const QString& dbFile, const QString& sql,
                       const QVariantMap& params, xlsx::Workbook& book, std::atomic<int>& rows,
                       const std::atomic<bool>& cancelled) {
    db::Connection conn;
    conn.open(dbFile);
    db::StatementLease lease(conn, sql);
    sqlite3_stmt* stmt = lease.get();
    db::bindParams(conn, stmt, params, sql);
    const QList<int> sources = resultColumnsOf(stmt, fields);
    QVariantList values(fields.size());
    for (;;) {
        if (cancelled.load(std::memory_order_relaxed))
            throw ExportCancelled();
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            conn.fail(sql);
        for (int c = 0; c < sources.size(); ++c)
            values[c] = sources.at(c) >= 0 ? db::columnValue(stmt, sources.at(c)) : QVariant();
        book.writeRow(rows.load(std::memory_order_relaxed) + 1, values);
        rows.fetch_add(1, std::memory_order_relaxed);
    }
}

// Waits in loop until the worker is done (the loop ends with 1). A short export takes no input at all; a
// long one shows its count in a modal dialog whose button stops it. No window closes meanwhile.
void waitShowingProgress(QEventLoop& loop, Worker& worker, const std::atomic<int>& rows) {
    CloseRefusal refusal;
    qApp->installEventFilter(&refusal);
    QTimer slow;
    slow.setSingleShot(true);
    QObject::connect(&slow, &QTimer::timeout, &loop, [&loop] { loop.exit(0); });
    slow.start(kExportProgressDelayMs);
    if (loop.exec(QEventLoop::ExcludeUserInputEvents) == 0) {
        QProgressDialog progress(QApplication::activeWindow());
        progress.setObjectName(QStringLiteral("exportProgress"));
        progress.setWindowTitle(QStringLiteral("Экспорт в Excel"));
        progress.setCancelButtonText(QStringLiteral("Отмена"));
        progress.setRange(0, 0);
        progress.setMinimumDuration(0);
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumWidth(320);
        const auto showCount = [&] {
            progress.setLabelText(QStringLiteral("Записано строк: ") + formatCount(rows.load()));
        };
        showCount();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &progress, showCount);
        tick.start(200);
        QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
            worker.requestCancel();
            progress.setLabelText(QStringLiteral("Экспорт прерывается..."));
        });
        progress.show();
        loop.exec();
    }
    qApp->removeEventFilter(&refusal);
}

} // namespace

int writeStatementRows(const QList<ExportField>& fields, const QString& dbFile, const QString& sql,
                       const QVariantMap& params, xlsx::Workbook& book) {
    setColumnsAndHeader(fields, book);

    std::atomic<int> rows = 0;
    std::atomic<bool> cancelled = false;
    std::exception_ptr failure;
    QEventLoop loop;
    Worker worker;
    QObject::connect(&worker, &Worker::finished, &loop, [&loop] { loop.exit(1); });
    // The book passes to the worker until it is done; this thread only waits.
    auto work = [&](WorkerContext& context) {
        context.setCancelHook([&cancelled] { cancelled = true; });
        try {
            copyStatementRows(fields, dbFile, sql, params, book, rows, cancelled);
        } catch (...) {
            failure = std::current_exception();
        }
        context.setCancelHook({});
    };
    worker.start(work, QStringLiteral("export"));

    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        waitShowingProgress(loop, worker, rows);
    else if (QCoreApplication::instance())
        loop.exec();
    worker.wait();
    if (failure)
        std::rethrow_exception(failure);
    return rows.load();
}
