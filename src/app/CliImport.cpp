/*
 * Implements the tables and import commands. cliImport checks the words and options and resolves
 * the kind name: cross, descr, catitems or catdescr map to a streamed table import, and price goes
 * to a separate path. It then checks that the catalogue exists, opens the source file and chooses
 * the table. The chosen function receives a CliTarget naming the catalogue file and the LOG folder
 * under the home. Each import prints its counters on out, then outcomeCode (or importPrice's own
 * checks) turns the report into 0, 1 for a failure, or 2 for wrong usage. The price import reads
 * its own tables through PriceSource and answers the remains question through CliPriceListener
 * instead of asking.
 */
#include "CliImport.h"

#include "catalogue/HomeFolder.h"
#include "import/CategoryImport.h"
#include "import/CrossImport.h"
#include "import/DescrImport.h"
#include "import/PriceImport.h"
#include "import/PriceSource.h"
#include "platform/mdb/SourceDatabase.h"

#include <QDir>
#include <QFileInfo>

namespace {

// kUsage is returned only for wrong words or options. kFailed covers every failure of the file,
// the catalogue or the import.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Writes the message and a newline on err and returns the code, so callers can report and exit in
// a single return.
int fail(QTextStream& err, const QString& message, int code = kFailed) {
    err << message << '\n';
    return code;
}

// Where an import of the command line writes.
struct CliTarget {
    QString catalogueFile;
    QString logFolder;
};

// An empty path means no log was written; the line then says so in words instead of printing an
// empty path.
QString logLine(const QString& logPath) {
    return QStringLiteral("Журнал: ") +
           (logPath.isEmpty() ? QStringLiteral("не записан") : QDir::toNativeSeparators(logPath));
}

// The exit code of a run that has printed its counters.
template <typename Report>
int outcomeCode(const Report& r, QTextStream& out, QTextStream& err, const QString& badFormat) {
    // out is flushed before any error is written, so the counters come out ahead of the error
    // message when both streams share a terminal.
    out.flush();
    // Checks run in this order: a bad layout first, reported with the caller's text built from the
    // source's columns; then a read error of the source; then a failed import. A report with none
    // of these returns kOk whatever the skipped or corrupt counters say.
    if (r.outcome == ImportOutcome::BadFormat)
        return fail(err, badFormat);
    if (!r.readError.isEmpty())
        return fail(err, r.readError);
    if (r.outcome == ImportOutcome::Failed)
        return fail(err, QStringLiteral("Ошибка импорта: ") + r.error);
    return kOk;
}

// Cross-references and descriptions are streamed: rows are written as they are read, and a table the file
// holds only in part ends with an error exit naming the table and both numbers (the rows read stay).
int importCross(const CliTarget& target, SourceDatabase& file, const QString& table, QTextStream& out,
                QTextStream& err) {
    // The report carries the counters, the log path, the outcome and error texts, and the columns
    // the source table had, which the bad-format message is built from.
    const CrossImportReport r = runStreamedCrossImport(target.catalogueFile, target.logFolder, file, table);
    const CrossImportCounters& c = r.counters;
    out << QStringLiteral("Производителей добавлено: ") << c.producers << '\n'
        << QStringLiteral("Деталей добавлено: ") << c.items << '\n'
        << QStringLiteral("Кроссировок добавлено: ") << c.pairs << '\n'
        << QStringLiteral("Пропущено: ") << c.skipped << '\n'
        << QStringLiteral("Неверный формат: ") << c.corrupt << '\n'
        << QStringLiteral("Итого: ") << c.total << '\n'
        << logLine(r.logPath) << '\n';
    return outcomeCode(r, out, err, crossLayoutText(r.sourceColumns));
}

int importDescriptions(const CliTarget& target, SourceDatabase& file, const QString& table, QTextStream& out,
                       QTextStream& err) {
    const DescrImportReport r = runStreamedDescrImport(target.catalogueFile, target.logFolder, file, table);
    const DescrImportCounters& c = r.counters;
    out << QStringLiteral("Производителей добавлено: ") << c.producers << '\n'
        << QStringLiteral("Описаний добавлено: ") << c.descriptions << '\n'
        << QStringLiteral("Неверный формат: ") << c.corrupt << '\n'
        << QStringLiteral("Итого: ") << c.total << '\n'
        << logLine(r.logPath) << '\n';
    return outcomeCode(r, out, err, descrLayoutText(r.sourceColumns));
}

// Category imports are streamed as well: a table held only in part ends with an error exit after the rows
// read were applied.
int importCategories(CategoryImportKind kind, const CliTarget& target, SourceDatabase& file,
                     const QString& table, QTextStream& out, QTextStream& err) {
    // Unlike cross and descr, the category import gets no log folder, so no log line is printed
    // here.
    const CategoryImportReport r = runStreamedCategoryImport(target.catalogueFile, file, table, kind);
    const CategoryImportCounters& c = r.counters;
    out << QStringLiteral("Добавлено: ") << c.applied << '\n'
        << QStringLiteral("Пропущено: ") << c.notApplied << '\n'
        << QStringLiteral("Итого: ") << c.applied + c.notApplied << '\n';
    return outcomeCode(r, out, err, categoryStructureText(kind, table, r.sourceColumns));
}

// These two wrappers give the category kinds the same signature as the other table imports, so
// importKind can store all four as one function-pointer type.
int importCategoryItems(const CliTarget& target, SourceDatabase& file, const QString& table, QTextStream& out,
                        QTextStream& err) {
    return importCategories(CategoryImportKind::Items, target, file, table, out, err);
}

int importCategoryDescriptions(const CliTarget& target, SourceDatabase& file, const QString& table,
                               QTextStream& out, QTextStream& err) {
    return importCategories(CategoryImportKind::Descriptions, target, file, table, out, err);
}

// Answers the remains question as told and prints the steps' error boxes.
class CliPriceListener : public PriceImportListener {
public:
    // remains is the fixed answer to every remains question: true unless --no-remains was given.
    CliPriceListener(bool remains, QTextStream& err) : m_remains(remains), m_err(err) {}
    // Progress and counter updates are ignored; the totals are printed once, after the run.
    void progressChanged(int) override {}
    void countersChanged(const PriceImportCounters&) override {}
    bool confirmRemains(const QString&) override { return m_remains; }
    // Each step error is written without its leading and trailing whitespace, so blank lines
    // around the text do not reach err.
    void stepFailed(const QString& text) override { m_err << text.trimmed() << '\n'; }

private:
    bool m_remains;
    QTextStream& m_err;
};

int importPrice(const QString& home, const QString& file, const CliImportOptions& options, QTextStream& out,
                QTextStream& err) {
    // The price import chooses its own tables, so a given --table is wrong usage rather than being
    // ignored.
    if (!options.table.isNull())
        return fail(err, QStringLiteral("Импорт прайса читает свои таблицы; --table к нему не применяется"),
                    kUsage);
    // The source is counted before any write. An opening error stops the command, but read errors
    // are only printed, and the import still runs with counts.total passed to it.
    PriceSource source(file, options.jet3Charset);
    const PriceSourceCounts counts = countPriceSource(source);
    if (!counts.openError.isEmpty())
        return fail(err, counts.openError);
    for (const QString& text : counts.readErrors)
        err << text.trimmed() << '\n';
    CliPriceListener listener(!options.noRemains, err);
    const PriceImportReport r = runPriceImport(databasePath(home), QDir(home).filePath(QStringLiteral("LOG")),
                                               source, counts.total, listener);
    // A refused lock ends the run with the report's error before any counters are printed.
    if (r.lockRefused)
        return fail(err, r.error);
    const auto group = [&out](const QString& title, const PriceStepCounters& c) {
        out << title << QStringLiteral(": добавлено ") << c.added << QStringLiteral(", пропущено ")
            << c.missed << QStringLiteral(", итого ") << c.added + c.missed << '\n';
    };
    group(QStringLiteral("Группы скидок"), r.counters.groups);
    group(QStringLiteral("Товары"), r.counters.items);
    group(QStringLiteral("Спец.цены"), r.counters.specialPrices);
    out << QStringLiteral("Остатков занесено: ") << r.counters.remains << '\n' << logLine(r.logPath) << '\n';
    out.flush();
    // Every outcome other than Finished produces the same failure message, which includes the
    // report's error text.
    switch (r.outcome) {
    case ImportOutcome::Cancelled:
    case ImportOutcome::BadFormat:
    case ImportOutcome::Failed:
        return fail(err, QStringLiteral("Ошибка импорта прайса, изменения отменены: ") + r.error);
    case ImportOutcome::Finished:
        break;
    }
    // Even a finished run exits 1 when any step reported an error, or when r.added() is 0, meaning
    // nothing new reached the catalogue.
    if (!r.stepErrors.isEmpty())
        return fail(err, QStringLiteral("Импорт прайса завершен с ошибками"));
    if (r.added() == 0)
        return fail(err, QStringLiteral("Новые данные не были занесенны в базу!"));
    return kOk;
}

using ImportKind = int (*)(const CliTarget&, SourceDatabase&, const QString&, QTextStream&, QTextStream&);

// The kinds of import, one function each.
ImportKind importKind(const QString& name) {
    // Built once, on the first call. Names must match exactly, including case. price is absent
    // because it needs the home and options rather than an opened source; an unknown name yields
    // null.
    static const QList<QPair<QString, ImportKind>> kinds{
        {QStringLiteral("cross"), importCross},
        {QStringLiteral("descr"), importDescriptions},
        {QStringLiteral("catitems"), importCategoryItems},
        {QStringLiteral("catdescr"), importCategoryDescriptions},
    };
    for (const auto& [kind, run] : kinds) {
        if (kind == name)
            return run;
    }
    return nullptr;
}

} // namespace

int cliListTables(const QStringList& positional, const QString& jet3Charset, QTextStream& out,
                  QTextStream& err) {
    if (positional.size() != 1)
        return fail(err, QStringLiteral("Команде tables нужен один файл"), kUsage);
    try {
        // Opens the file with the given charset and prints its table names in the order tables()
        // returns them. A SourceError becomes exit code 1.
        for (const QString& t : openSourceDatabase(positional.first(), jet3Charset)->tables())
            out << t << '\n';
    } catch (const SourceError& e) {
        return fail(err, e.message());
    }
    return kOk;
}

int cliImport(const QString& home, const QStringList& positional, const CliImportOptions& options,
              QTextStream& out, QTextStream& err) {
    if (positional.size() != 2)
        return fail(
            err,
            QStringLiteral("Команде import нужны вид импорта и файл: import ВИД ФАЙЛ [--table ТАБЛИЦА] "
                           "или import price ФАЙЛ [--no-remains]"),
            kUsage);
    // price is checked on its own because importKind returns null for it; only a name that is
    // neither price nor a table kind is wrong usage.
    const bool price = positional.at(0) == QLatin1String("price");
    const ImportKind run = importKind(positional.at(0));
    if (!run && !price)
        return fail(err, QStringLiteral("Неизвестный вид импорта: ") + positional.at(0), kUsage);
    // --no-remains with a table kind is wrong usage, in the same way as --table with price.
    if (options.noRemains && !price)
        return fail(err, QStringLiteral("--no-remains применяется только к импорту прайса"), kUsage);
    const QString catalogueFile = databasePath(home);
    if (!QFileInfo::exists(catalogueFile))
        return fail(err,
                    QStringLiteral("База данных не найдена: ") + QDir::toNativeSeparators(catalogueFile));
    if (price)
        return importPrice(home, positional.at(1), options, out, err);
    std::unique_ptr<SourceDatabase> file;
    QString name = options.table;
    try {
        file = openSourceDatabase(positional.at(1), options.jet3Charset);
        // Without --table, a file with exactly one table uses that table. With none or several,
        // the command stops with usage code 2 and lists them, for example "В файле таблиц: 2; ...:
        // A, B".
        if (name.isEmpty()) {
            const QStringList tables = file->tables();
            if (tables.size() != 1)
                return fail(err,
                            QStringLiteral("В файле таблиц: %1; укажите одну параметром --table: ")
                                    .arg(tables.size()) +
                                tables.join(QStringLiteral(", ")),
                            kUsage);
            name = tables.first();
        } else if (!file->hasTable(name)) {
            return fail(err, QStringLiteral("В файле ") + QDir::toNativeSeparators(positional.at(1)) +
                                 QStringLiteral(" нет таблицы ") + name);
        }
    } catch (const SourceError& e) {
        return fail(err, e.message());
    }
    // Warnings the source collected while being read are printed after the import's own output,
    // whatever the exit code.
    const int rc = run({catalogueFile, QDir(home).filePath(QStringLiteral("LOG"))}, *file, name, out, err);
    for (const QString& warning : file->warnings())
        err << warning << '\n';
    return rc;
}
