#include "CliImport.h"

#include "catalogue/HomeFolder.h"
#include "import/CrossImport.h"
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

int cliImport(const QString& home, const QStringList& positional, const QString& table, QTextStream& out,
              QTextStream& err) {
    if (positional.size() != 2)
        return fail(
            err,
            QStringLiteral("Команде import нужны вид импорта и файл: import cross ФАЙЛ [--table ТАБЛИЦА]"),
            kUsage);
    const QString kind = positional.at(0);
    if (kind != QLatin1String("cross"))
        return fail(err, QStringLiteral("Неизвестный вид импорта: ") + kind, kUsage);
    const QString catalogueFile = databasePath(home);
    if (!QFileInfo::exists(catalogueFile))
        return fail(err,
                    QStringLiteral("База данных не найдена: ") + QDir::toNativeSeparators(catalogueFile));
    SourceTable source;
    try {
        auto file = openSourceDatabase(positional.at(1));
        QString name = table;
        if (name.isEmpty()) {
            const QStringList tables = file->tables();
            if (tables.size() != 1)
                return fail(err,
                            QStringLiteral("В файле таблиц: %1; укажите одну параметром --table: ")
                                    .arg(tables.size()) +
                                tables.join(QStringLiteral(", ")),
                            kUsage);
            name = tables.first();
        }
        source = file->readTable(name);
    } catch (const SourceError& e) {
        return fail(err, e.message());
    }
    const CrossImportReport r =
        runCrossImport(catalogueFile, QDir(home).filePath(QStringLiteral("LOG")), source);
    const CrossImportCounters& c = r.counters;
    out << QStringLiteral("Производителей добавлено: ") << c.producers << '\n'
        << QStringLiteral("Деталей добавлено: ") << c.items << '\n'
        << QStringLiteral("Кроссировок добавлено: ") << c.pairs << '\n'
        << QStringLiteral("Пропущено: ") << c.skipped << '\n'
        << QStringLiteral("Неверный формат: ") << c.corrupt << '\n'
        << QStringLiteral("Итого: ") << c.total << '\n'
        << QStringLiteral("Журнал: ")
        << (r.logPath.isEmpty() ? QStringLiteral("не записан") : QDir::toNativeSeparators(r.logPath)) << '\n';
    out.flush();
    if (r.outcome == ImportOutcome::BadFormat)
        return fail(err, QStringLiteral("Неправельный формат таблицы!"));
    if (r.outcome == ImportOutcome::Failed)
        return fail(err, QStringLiteral("Ошибка импорта: ") + r.error);
    return kOk;
}
