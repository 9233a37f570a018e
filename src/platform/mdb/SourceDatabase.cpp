/*
 * Holds the parts that every source shares: column lookup by name, collecting a streamed table
 * into memory, the "no such table" error, and openSourceDatabase, which picks the reader class for
 * a file. readTable turns the readRows callbacks of any subclass into one SourceTable, so a
 * subclass supplies only tables() and readRows(). requireTable builds on hasTable, which asks
 * tables() each time.
 */
#include "SourceDatabase.h"

#include "AccessSource.h"
#include "CsvSource.h"
#include "SqliteSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

int SourceTable::columnIndex(const QString& column) const {
    // This is a linear scan, so with two names that differ only in case, the first one wins.
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

SourceTable SourceDatabase::readTable(const QString& name) {
    SourceTable table;
    table.name = name;
    // The expected row count is ignored here, and each row is moved out of its batch, as the sink
    // contract allows.
    readRows(name, {[&table](const QStringList& columns, qint64) { table.columns = columns; },
                    [&table](std::vector<QVariantList>& batch) {
                        for (QVariantList& row : batch)
                            table.rows.push_back(std::move(row));
                    }});
    return table;
}

void SourceDatabase::addWarning(const QString& text) {
    m_warnings << text;
}

bool SourceDatabase::hasTable(const QString& name) {
    // The match is exact and case-sensitive, unlike columnIndex.
    return tables().contains(name, Qt::CaseSensitive);
}

void SourceDatabase::requireTable(const QString& name) {
    if (!hasTable(name))
        throw SourceError(QStringLiteral("В файле ") + QDir::toNativeSeparators(m_path) +
                          QStringLiteral(" нет таблицы ") + name);
}

QString damagedAccessFileText(const QString& path) {
    return QStringLiteral("Файл ") + QDir::toNativeSeparators(path) +
           QStringLiteral(" не является базой данных Access или повреждён");
}

std::unique_ptr<SourceDatabase> openSourceDatabase(const QString& path, const QString& jet3Charset) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw SourceError(QStringLiteral("Не удалось открыть файл ") + QDir::toNativeSeparators(path));
    // The first 32 bytes are enough to tell the format, and content is checked before the
    // extension, so an SQLite or Access file named .csv still opens as a database.
    const QByteArray head = file.read(32);
    file.close();
    // The literal includes its trailing NUL, so all 16 bytes of the SQLite header string must
    // match.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return std::make_unique<SqliteSource>(path);
    if (AccessSource::hasAccessHeader(head))
        return std::make_unique<AccessSource>(path, jet3Charset);
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt"))
        return std::make_unique<CsvSource>(path);
    // Any other file, whatever its extension, gets the Access message.
    throw SourceError(damagedAccessFileText(path));
}
