/*
 * Converts the delivered .mdb catalogue, which sits beside the database path, into the SQLite
 * database. convertDatabase writes into a ".converting" file: it creates the schema and copies
 * each known catalogue table found in the source inside one transaction, with the number index
 * bulk loaded. It then switches the journal to DELETE, syncs the file and renames it onto the
 * target. The target therefore appears only when complete. Each failure removes the partial files
 * and is rethrown as a ConversionError whose message names the source; the progress callback's
 * steps are turned into status lines by conversionStepText.
 */
#include "DatabaseConversion.h"

#include "DatabaseFiles.h"
#include "HomeFolder.h"
#include "platform/db/Connection.h"
#include "platform/db/ErrorText.h"
#include "platform/db/NumberIndex.h"
#include "platform/db/Query.h"
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"
#include "platform/mdb/SourceDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>
#include <optional>
#include <sqlite3.h>

namespace {

// Progress is reported once per this many rows copied.
constexpr qint64 kProgressStep = 2000;

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Removes a database file and its journals; false when one of them stays.
bool removeDatabaseFiles(const QString& path) {
    bool ok = true;
    // The empty suffix stands for the database file itself; the journals follow. Every file is
    // tried even after an earlier one could not be removed.
    for (const QString& suffix : QStringList{QString()} + databaseJournalSuffixes()) {
        const QString file = path + suffix;
        if (QFileInfo::exists(file) && !QFile::remove(file))
            ok = false;
    }
    return ok;
}

// Returns the source's own spelling, so later reads use the exact name; empty when the table is
// absent.
QString findTable(const QStringList& names, const QString& table) {
    for (const QString& name : names) {
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return name;
    }
    return {};
}

// The columns of one of our tables, in the schema's order.
QStringList ourColumns(db::Connection& conn, const QString& table) {
    db::Query q(conn, QStringLiteral("select name from pragma_table_info(:TABLE) order by cid"));
    q.setParam(QStringLiteral("TABLE"), table);
    q.open();
    QStringList columns;
    for (; !q.eof(); q.next())
        columns << q.field(0).asString();
    return columns;
}

int columnIndexIn(const QStringList& columns, const QString& column) {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Streams the source table into ours as its rows arrive; the caller's transaction holds them all.
qint64 copyRows(SourceDatabase& source, const QString& sourceName, const QString& table,
                db::Connection& target, const ConversionProgress& progress) {
    const QStringList ours = ourColumns(target, table);
    QStringList columns;
    std::vector<int> from;
    qint64 expected = -1;
    qint64 done = 0;
    QString sql;
    std::optional<db::StatementLease> insert;
    // Only our columns that the source also has are copied, matched case-insensitively; source
    // columns outside our schema are dropped, and from holds each kept column's source index.
    auto start = [&](const QStringList& sourceColumns, qint64 expectedRows) {
        expected = expectedRows;
        for (const QString& column : ours) {
            const int index = columnIndexIn(sourceColumns, column);
            if (index >= 0) {
                columns << column;
                from.push_back(index);
            }
        }
    };
    auto write = [&](std::vector<QVariantList>& batch) {
        // Nothing is written while no column matches; a source table that delivers no rows never
        // reaches the delete, so our table keeps what it held.
        if (columns.isEmpty() || batch.empty())
            return;
        if (!insert) {
            // Table and column names come from our own schema; the values are bound.
            target.execute(QStringLiteral("delete from ") + table);
            sql = QStringLiteral("insert into ") + table + QStringLiteral(" (") +
                  columns.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                  QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
            insert.emplace(target, sql);
        }
        sqlite3_stmt* stmt = insert->get();
        for (const QVariantList& row : batch) {
            try {
                for (qsizetype i = 0; i < columns.size(); ++i)
                    db::bindValue(target, stmt, int(i + 1), row.value(from[size_t(i)]), sql);
                if (sqlite3_step(stmt) != SQLITE_DONE) {
                    try {
                        target.fail(sql);
                    } catch (...) {
                        // The statement is reset before the error leaves, so it is not left
                        // mid-step.
                        sqlite3_reset(stmt);
                        throw;
                    }
                }
                sqlite3_reset(stmt);
            } catch (const db::Error& e) {
                // The row number is one-based: done counts the rows written before this one, so a
                // failure on the third row reports row 3.
                throw ConversionError(QStringLiteral("таблица %1, строка %2: %3")
                                          .arg(table)
                                          .arg(done + 1)
                                          .arg(db::userMessage(e)));
            }
            ++done;
            if (progress && done % kProgressStep == 0)
                progress(table, done, std::max(expected, done));
        }
    };
    source.readRows(sourceName, {start, write});
    // A final report covers counts that did not end on a step: 4500 rows report at 2000, 4000 and
    // then 4500 of 4500. A table with exactly 4000 rows already got its last report in the loop.
    if (progress && done > 0 && done % kProgressStep != 0)
        progress(table, done, done);
    return done;
}

[[noreturn]] void failConversion(const QString& sourcePath, const QString& reason) {
    throw ConversionError(QStringLiteral("Не удалось преобразовать базу данных ") + nativePath(sourcePath) +
                          QStringLiteral(":\n") + reason);
}

} // namespace

QString deliveredAccessDatabasePath(const QString& home) {
    return QFileInfo(databasePath(home)).absolutePath() + QStringLiteral("/DataBase.mdb");
}

bool deliveredDatabaseAwaitsConversion(const QString& home) {
    // Conversion is awaited only when the .mdb is a regular file and nothing exists yet at the
    // database path.
    return QFileInfo(deliveredAccessDatabasePath(home)).isFile() && !QFileInfo::exists(databasePath(home));
}

QString numberIndexStep() {
    return QStringLiteral("индекс номеров");
}

QString conversionStepText(const QString& table, qint64 done, qint64 total) {
    if (table == numberIndexStep())
        return QStringLiteral("Построение индекса номеров: %1%").arg(done);
    if (total == 0)
        return QStringLiteral("Таблица %1: чтение").arg(table);
    // The Russian locale groups the digits of both counts.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    return QStringLiteral("Таблица %1: %2 из %3").arg(table, russian.toString(done), russian.toString(total));
}

const QStringList& catalogueTableNames() {
    // This list sets the order in which tables are copied; tables missing from the source are
    // skipped.
    static const QStringList kTables = {
        QStringLiteral("PARAMETR"),     QStringLiteral("ITREE"),     QStringLiteral("PRODUCERS"),
        QStringLiteral("DESCRS"),       QStringLiteral("ITEMS"),     QStringLiteral("exchange"),
        QStringLiteral("GR_DISCOUNTS"), QStringLiteral("OUR_ITEMS"), QStringLiteral("SPEC_PRICES"),
        QStringLiteral("REMS_DEPART"),  QStringLiteral("UPDFILES"),  QStringLiteral("ZAKAZ"),
        QStringLiteral("TOV")};
    return kTables;
}

const QStringList& requiredCatalogueTableNames() {
    static const QStringList kTables = {QStringLiteral("ITEMS")};
    return kTables;
}

std::vector<ConvertedTable> copyCatalogueTables(SourceDatabase& source, db::Connection& target,
                                                const ConversionProgress& progress) {
    std::vector<ConvertedTable> copied;
    try {
        const QStringList names = source.tables();
        QStringList missing;
        // Only the required tables stop the conversion when missing, and all missing ones are
        // named together.
        for (const QString& table : requiredCatalogueTableNames())
            if (findTable(names, table).isEmpty())
                missing << table;
        if (!missing.isEmpty())
            throw ConversionError(QStringLiteral("это не база данных каталога: в файле нет ") +
                                  (missing.size() == 1 ? QStringLiteral("таблицы ") : QStringLiteral("таблиц ")) +
                                  missing.join(QStringLiteral(", ")));
        // The transaction and the bulk index load span every table; commit is reached only after
        // all tables and the index are done.
        db::Transaction transaction(target);
        db::NumberIndexBulkLoad numberIndex(target);
        for (const QString& table : catalogueTableNames()) {
            const QString sourceName = findTable(names, table);
            if (sourceName.isEmpty())
                continue;
            if (progress)
                progress(table, 0, 0);
            copied.push_back({table, copyRows(source, sourceName, table, target, progress)});
        }
        for (const QString& warning : source.warnings())
            qWarning("%s", qUtf8Printable(warning));
        // The index is finished after all tables are copied, and its progress is sent as a percent
        // of 100.
        numberIndex.finish([&progress](int percent) {
            if (progress)
                progress(numberIndexStep(), percent, 100);
        });
        transaction.commit();
    } catch (const SourceError& e) {
        // Source and database errors become ConversionError, while a ConversionError thrown above
        // passes through unchanged.
        throw ConversionError(e.message());
    } catch (const db::Error& e) {
        throw ConversionError(db::userMessage(e));
    }
    return copied;
}

std::vector<ConvertedTable> convertDatabase(const QString& sourcePath, const QString& targetPath,
                                            const ConversionProgress& progress) {
    // An existing target is never overwritten.
    if (QFileInfo::exists(targetPath))
        failConversion(sourcePath, QStringLiteral("база данных ") + nativePath(targetPath) +
                                       QStringLiteral(" уже существует"));
    const QString folder = QFileInfo(targetPath).absolutePath();
    const QString partial = targetPath + QStringLiteral(".converting");
    // What a killed run left behind, and journals of an earlier target that a new file must not inherit.
    if (!removeDatabaseFiles(partial) || !removeDatabaseFiles(targetPath))
        failConversion(sourcePath, QStringLiteral("не удаётся удалить файл ") + nativePath(partial));

    std::vector<ConvertedTable> copied;
    try {
        const std::unique_ptr<SourceDatabase> source = openSourceDatabase(sourcePath);
        db::Connection target;
        target.open(partial, true);
        db::createSchema(target);
        copied = copyCatalogueTables(*source, target, progress);
        // Everything into the main file, so that the rename moves the whole database.
        target.execScript(QStringLiteral("PRAGMA journal_mode=DELETE"));
        target.close();
    } catch (const SourceError& e) {
        removeDatabaseFiles(partial);
        failConversion(sourcePath, e.message());
    } catch (const ConversionError& e) {
        removeDatabaseFiles(partial);
        failConversion(sourcePath, e.message());
    } catch (const db::Error& e) {
        removeDatabaseFiles(partial);
        failConversion(sourcePath, db::userMessage(e));
    }
    // A journal left after close would hold data missing from the main file, and renaming only
    // that file would lose it.
    const bool journalLeft = QFileInfo::exists(partial + QStringLiteral("-wal")) ||
                             QFileInfo::exists(partial + QStringLiteral("-journal"));
    // The partial file is flushed before the rename, so the renamed file holds its data.
    if (journalLeft || !syncPath(partial, false) ||
        std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(targetPath).constData()) != 0) {
        removeDatabaseFiles(partial);
        failConversion(sourcePath, QStringLiteral("не удалось записать файл ") + nativePath(targetPath));
    }
    // The shared-memory file of the closed partial is no longer needed.
    QFile::remove(partial + QStringLiteral("-shm"));
    // The folder is synced so the rename itself is persisted.
    syncPath(folder, true);
    return copied;
}

std::vector<ConvertedTable> convertDeliveredDatabase(const QString& home,
                                                     const ConversionProgress& progress) {
    const QString target = databasePath(home);
    // The folder is created first, because the existence check, the partial file and the rename
    // all need it.
    QDir().mkpath(QFileInfo(target).absolutePath());
    return convertDatabase(deliveredAccessDatabasePath(home), target, progress);
}
