#pragma once

#include "platform/AppError.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

// A table read from a source file: its column names in file order and its rows, each value text,
// a number (qint64, double or bool), a QDateTime or NULL.
struct SourceTable {
    QString name;
    QStringList columns;
    std::vector<QVariantList> rows;

    // The column's position, matched case-insensitively; -1 when there is none.
    int columnIndex(const QString& column) const;
};

// A source file that cannot be read; the message is ready to show.
class SourceError : public AppError {
public:
    explicit SourceError(const QString& message) : AppError(message) {}
};

// A file to import from, read only: an Access database, an SQLite database with the same table
// layouts, or a CSV file holding one table. Not thread-safe; use it on one thread.
class SourceDatabase {
public:
    explicit SourceDatabase(const QString& path) : m_path(path) {}
    virtual ~SourceDatabase() = default;
    SourceDatabase(const SourceDatabase&) = delete;
    SourceDatabase& operator=(const SourceDatabase&) = delete;

    QString path() const { return m_path; }

    // The user tables in the file's order; system tables are left out. Throws SourceError.
    virtual QStringList tables() = 0;
    // Reads the whole table named exactly as tables() gives it. Throws SourceError, also for a name that
    // is not among tables().
    virtual SourceTable readTable(const QString& name) = 0;

    // Whether tables() holds name, compared exactly.
    bool hasTable(const QString& name);

protected:
    // Throws the "no such table" SourceError unless hasTable(name).
    void requireTable(const QString& name);

private:
    QString m_path;
};

// Opens path by its first bytes: an SQLite database, an Access database (Jet 3 or 4), or, for the
// extensions .csv and .txt, a CSV file. Anything else is reported as not an Access database. Throws
// SourceError.
std::unique_ptr<SourceDatabase> openSourceDatabase(const QString& path);

// "Файл <path> не является базой данных Access или повреждён".
QString damagedAccessFileText(const QString& path);
