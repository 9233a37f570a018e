/*
 * Implements the catalogue commands init, stats and sql, each taking the parsed Arguments and
 * returning an exit code. stats and sql share openCatalogue, which checks that the database file
 * exists before it constructs Catalogue. Catalogue may upgrade the schema and reports that
 * progress on stderr through upgradeProgress. Data goes to standard output through out(), and
 * problems go through failure() or usage(), so stdout carries only results. init is the only
 * command that creates the database: either an empty schema, or a generated demo catalogue
 * together with its update files.
 */
#include "CliCatalogue.h"

#include "CliArguments.h"
#include "CliOutput.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DatabaseConversion.h"
#include "catalogue/HomeFolder.h"
#include "demo/DemoCatalogue.h"
#include "demo/DemoUpdateFiles.h"
#include "params/StatsQueries.h"
#include "platform/db/Connection.h"
#include "platform/db/ErrorText.h"
#include "platform/db/Query.h"
#include "platform/db/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <sqlite3.h>

namespace cli {

namespace {

// Tab-separated output: tabs, line breaks and backslashes in values are escaped so that one record stays one
// line.
QString tsvValue(const db::Field& f) {
    // Backslashes are escaped before the other characters because the other replacements add
    // backslashes of their own. A value a<TAB>b becomes a\tb; if backslashes were escaped
    // afterwards it would become a\\tb and read back as a backslash followed by t.
    QString s = f.asString();
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    s.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    s.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    s.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return s;
}

} // namespace

QString missingDatabaseText(const Arguments& a) {
    return QStringLiteral("База данных не найдена: ") + QDir::toNativeSeparators(databasePath(a.home)) +
           QStringLiteral("\nСоздайте её командой: velotrix-cli --home ") + shellQuoted(a.home) +
           QStringLiteral(" init");
}

// Ends each update with a carriage return rather than a newline, so every percentage overwrites
// the previous one on the same terminal line. Only at 100 is the line closed, so that later stderr
// output starts on a fresh line.
void upgradeProgress(int percent) {
    const QByteArray line = QStringLiteral("Обновление структуры базы данных: %1%").arg(percent).toUtf8();
    std::fprintf(stderr, "%s\r", line.constData());
    if (percent == 100)
        std::fprintf(stderr, "\n");
}

// The existence check comes first so that a missing file produces the hint naming the init command
// instead of a constructor error. Any std::exception from Catalogue becomes the problem text with
// the path. Both failures write through problem, so callers must pass a valid pointer.
std::unique_ptr<Catalogue> openCatalogue(const Arguments& a, QString* problem) {
    const QString path = databasePath(a.home);
    if (!QFileInfo::exists(path)) {
        *problem = missingDatabaseText(a);
        return nullptr;
    }
    try {
        return std::make_unique<Catalogue>(a.home, upgradeProgress);
    } catch (const std::exception& e) {
        *problem = QStringLiteral("Не удалось открыть базу данных ") + QDir::toNativeSeparators(path) +
                   QStringLiteral(": ") + QString::fromUtf8(e.what());
        return nullptr;
    }
}

// Usage errors (an extra word, or a misplaced or invalid --scale) are found before anything
// touches the disk. Then come the refusals for an existing database or a waiting delivered Access
// file, and only then is the folder created.
int runInit(const Arguments& a) {
    const bool demoWanted = a.flags.contains(QStringLiteral("--demo"));
    if (!a.positional.isEmpty())
        return usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    // The number of items in the demo model when --scale is absent; the value is unused without
    // --demo.
    int scale = 30000;
    // A null a.scale means the option was not given. Any given value that is not a whole number of
    // at least 1, such as 0 or abc, is rejected as a usage error.
    if (!a.scale.isNull()) {
        if (!demoWanted)
            return usage(QStringLiteral("--scale задаётся только вместе с --demo"));
        bool ok = false;
        scale = a.scale.toInt(&ok);
        if (!ok || scale < 1)
            return usage(QStringLiteral("Неверное значение --scale: ") + a.scale);
    }
    const QString path = databasePath(a.home);
    if (QFileInfo::exists(path))
        return failure(QStringLiteral("База данных уже существует: ") + QDir::toNativeSeparators(path));
    // An empty or demo catalogue would hide the delivered one for good.
    if (deliveredDatabaseAwaitsConversion(a.home))
        return failure(
            QStringLiteral("В папке DB лежит поставленная база данных ") +
            QDir::toNativeSeparators(deliveredAccessDatabasePath(a.home)) +
            QStringLiteral(": преобразуйте её командой velotrix-cli convert или уберите этот файл"));
    // mkpath also succeeds when the folder already exists, so only a real failure to create it
    // stops the command here.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return failure(QStringLiteral("Не удалось создать папку: ") + QFileInfo(path).absolutePath());
    try {
        if (demoWanted) {
            demo::Options options;
            options.items = scale;
            const demo::Model model = demo::generateModel(options);
            const demo::Summary s = demo::writeDemoCatalogue(path, model);
            // The update files go into the demo-server folder under the home, beside the generated
            // catalogue's DB folder.
            const QString server = QDir(a.home).filePath(QStringLiteral("demo-server"));
            demo::writeDemoUpdateFiles(model, server);
            out() << QStringLiteral("Создан демонстрационный каталог: ") << QDir::toNativeSeparators(path)
                  << '\n'
                  << QStringLiteral("Файлы обновления: ") << QDir::toNativeSeparators(server) << '\n'
                  << QStringLiteral("Категорий: ") << s.categories << '\n'
                  << QStringLiteral("Производителей: ") << s.producers << '\n'
                  << QStringLiteral("Артикулов: ") << s.items << '\n'
                  << QStringLiteral("Строк прайса: ") << s.priceRows << '\n'
                  << QStringLiteral("Кроссировок: ") << s.pairs << '\n';
        } else {
            db::Connection conn;
            conn.open(path, true);
            db::createSchema(conn);
            out() << QStringLiteral("Создана пустая база данных: ") << QDir::toNativeSeparators(path) << '\n';
        }
    } catch (const std::exception& e) {
        // On any exception the partly written file is removed, along with SQLite's write-ahead log
        // and shared-memory companions. Without this, a retried init would stop at the
        // database-already-exists check.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        return failure(QStringLiteral("Не удалось создать базу данных: ") + QString::fromUtf8(e.what()));
    }
    return kOk;
}

// Takes no words. Prints the cross-reference counts and then the price-list counts, one caption,
// tab and count per line. Only db::Error is turned into a failure here.
int runStats(const Arguments& a) {
    if (!a.positional.isEmpty())
        return usage(QStringLiteral("Лишний параметр: ") + a.positional.first());
    QString problem;
    auto catalogue = openCatalogue(a, &problem);
    if (!catalogue)
        return failure(problem);
    try {
        auto rows = crossStatistics(catalogue->connection);
        auto price = priceStatistics(catalogue->connection);
        rows.insert(rows.end(), price.begin(), price.end());
        for (const auto& r : rows)
            out() << r.caption << '\t' << r.count << '\n';
    } catch (const db::Error& e) {
        return failure(QStringLiteral("Ошибка базы данных: ") + e.message());
    }
    return kOk;
}

// The whole statement must arrive as one word, so a query containing spaces has to be quoted in
// the shell.
int runSql(const Arguments& a) {
    if (a.positional.size() != 1)
        return usage(QStringLiteral("Команде sql нужен один запрос в кавычках"));
    QString problem;
    auto catalogue = openCatalogue(a, &problem);
    if (!catalogue)
        return failure(problem);
    try {
        db::Query q(catalogue->connection, a.positional.first());
        q.open();
        // A statement that yields no columns, such as insert, update or delete, reports
        // sqlite3_changes. That is the number of rows changed by the most recent statement
        // completed on this connection.
        if (q.fieldCount() == 0) {
            out() << QStringLiteral("Изменено строк: ") << sqlite3_changes(catalogue->connection.handle())
                  << '\n';
            return kOk;
        }
        // The first line holds the column names. Each row follows as one tab-joined line with its
        // values escaped by tsvValue, so a value containing a newline cannot split a record.
        QStringList header;
        for (int i = 0; i < q.fieldCount(); ++i)
            header << q.fieldName(i);
        out() << header.join(QLatin1Char('\t')) << '\n';
        for (; !q.eof(); q.next()) {
            QStringList row;
            for (int i = 0; i < q.fieldCount(); ++i)
                row << tsvValue(q.field(i));
            out() << row.join(QLatin1Char('\t')) << '\n';
        }
    } catch (const db::Error& e) {
        // Masking with 0xff keeps the primary SQLite result code. Every extended read-only code
        // therefore maps to the read-only message instead of the generic query error.
        if ((e.code() & 0xff) == SQLITE_READONLY)
            return failure(db::readOnlyDatabaseText());
        return failure(QStringLiteral("Ошибка в запросе: ") + e.message());
    }
    return kOk;
}

} // namespace cli
