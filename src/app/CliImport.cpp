#include "CliImport.h"

#include "catalogue/HomeFolder.h"
#include "import/CrossImport.h"
#include "import/PriceImport.h"
#include "import/PriceSource.h"
#include "platform/mdb/SourceDatabase.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int fail(QTextStream& err, const QString& message, int code = kFailed) {
    err << message << '\n';
    return code;
}

} // namespace

int cliListTables(const QStringList& positional, QTextStream& out, QTextStream& err) {
    if (positional.size() != 1)
        return fail(err, QStringLiteral("Команде tables нужен один файл"), kUsage);
    try {
        for (const QString& t : openSourceDatabase(positional.first())->tables())
            out << t << '\n';
    } catch (const SourceError& e) {
        return fail(err, e.message());
    }
    return kOk;
}

namespace {

// The table of a one-table import: the one named, or the file's only table.
bool readOneTable(const QString& file, const QString& table, SourceTable& source, QTextStream& err, int& rc) {
    try {
        auto opened = openSourceDatabase(file);
        QString name = table;
        if (name.isEmpty()) {
            const QStringList tables = opened->tables();
            if (tables.size() != 1) {
                rc = fail(err,
                          QStringLiteral("В файле таблиц: %1; укажите одну параметром --table: ")
                                  .arg(tables.size()) +
                              tables.join(QStringLiteral(", ")),
                          kUsage);
                return false;
            }
            name = tables.first();
        }
        source = opened->readTable(name);
    } catch (const SourceError& e) {
        rc = fail(err, e.message());
        return false;
    }
    return true;
}

QString logPathText(const QString& path) {
    return path.isEmpty() ? QStringLiteral("не записан") : QDir::toNativeSeparators(path);
}

int importCross(const QString& home, const QString& file, const CliImportOptions& options, QTextStream& out,
                QTextStream& err) {
    SourceTable source;
    int rc = kOk;
    if (!readOneTable(file, options.table, source, err, rc))
        return rc;
    const CrossImportReport r =
        runCrossImport(databasePath(home), QDir(home).filePath(QStringLiteral("LOG")), source);
    const CrossImportCounters& c = r.counters;
    out << QStringLiteral("Производителей добавлено: ") << c.producers << '\n'
        << QStringLiteral("Деталей добавлено: ") << c.items << '\n'
        << QStringLiteral("Кроссировок добавлено: ") << c.pairs << '\n'
        << QStringLiteral("Пропущено: ") << c.skipped << '\n'
        << QStringLiteral("Неверный формат: ") << c.corrupt << '\n'
        << QStringLiteral("Итого: ") << c.total << '\n'
        << QStringLiteral("Журнал: ") << logPathText(r.logPath) << '\n';
    out.flush();
    if (r.outcome == ImportOutcome::BadFormat)
        return fail(err, QStringLiteral("Неправельный формат таблицы!"));
    if (r.outcome == ImportOutcome::Failed)
        return fail(err, QStringLiteral("Ошибка импорта: ") + r.error);
    return kOk;
}

// Answers the remains question as told and prints the steps' error boxes.
class CliPriceListener : public PriceImportListener {
public:
    CliPriceListener(bool remains, QTextStream& err) : m_remains(remains), m_err(err) {}
    void progressChanged(int) override {}
    void countersChanged(const PriceImportCounters&) override {}
    bool confirmRemains(const QString&) override { return m_remains; }
    void stepFailed(const QString& text) override { m_err << text.trimmed() << '\n'; }

private:
    bool m_remains;
    QTextStream& m_err;
};

int importPrice(const QString& home, const QString& file, const CliImportOptions& options, QTextStream& out,
                QTextStream& err) {
    if (!options.table.isNull())
        return fail(err, QStringLiteral("Импорт прайса читает свои таблицы; --table к нему не применяется"),
                    kUsage);
    PriceSource source(file);
    const PriceSourceCounts counts = countPriceSource(source);
    if (!counts.openError.isEmpty())
        return fail(err, counts.openError);
    for (const QString& text : counts.readErrors)
        err << text.trimmed() << '\n';
    CliPriceListener listener(!options.noRemains, err);
    const PriceImportReport r = runPriceImport(databasePath(home), QDir(home).filePath(QStringLiteral("LOG")),
                                               source, counts.total, listener);
    if (r.lockRefused)
        return fail(err, r.error);
    const auto group = [&out](const QString& title, const PriceStepCounters& c) {
        out << title << QStringLiteral(": добавлено ") << c.added << QStringLiteral(", пропущено ")
            << c.missed << QStringLiteral(", итого ") << c.added + c.missed << '\n';
    };
    group(QStringLiteral("Группы скидок"), r.counters.groups);
    group(QStringLiteral("Товары"), r.counters.items);
    group(QStringLiteral("Спец.цены"), r.counters.specialPrices);
    out << QStringLiteral("Остатков занесено: ") << r.counters.remains << '\n'
        << QStringLiteral("Журнал: ") << logPathText(r.logPath) << '\n';
    out.flush();
    switch (r.outcome) {
    case ImportOutcome::Cancelled:
    case ImportOutcome::BadFormat:
    case ImportOutcome::Failed:
        return fail(err, QStringLiteral("Ошибка импорта прайса, изменения отменены: ") + r.error);
    case ImportOutcome::Finished:
        break;
    }
    if (!r.stepErrors.isEmpty())
        return fail(err, QStringLiteral("Импорт прайса завершен с ошибками"));
    if (r.added() == 0)
        return fail(err, QStringLiteral("Новые данные не были занесенны в базу!"));
    return kOk;
}

} // namespace

int cliImport(const QString& home, const QStringList& positional, const CliImportOptions& options,
              QTextStream& out, QTextStream& err) {
    if (positional.size() != 2)
        return fail(
            err,
            QStringLiteral("Команде import нужны вид импорта и файл: import cross ФАЙЛ [--table ТАБЛИЦА] "
                           "или import price ФАЙЛ [--no-remains]"),
            kUsage);
    const QString kind = positional.at(0);
    if (kind != QLatin1String("cross") && kind != QLatin1String("price"))
        return fail(err, QStringLiteral("Неизвестный вид импорта: ") + kind, kUsage);
    if (options.noRemains && kind != QLatin1String("price"))
        return fail(err, QStringLiteral("--no-remains применяется только к импорту прайса"), kUsage);
    const QString catalogueFile = databasePath(home);
    if (!QFileInfo::exists(catalogueFile))
        return fail(err,
                    QStringLiteral("База данных не найдена: ") + QDir::toNativeSeparators(catalogueFile));
    if (kind == QLatin1String("price"))
        return importPrice(home, positional.at(1), options, out, err);
    return importCross(home, positional.at(1), options, out, err);
}
