#pragma once

#include "platform/AppError.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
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

// Where the rows of a table go as they are read: the columns and the rows the file says it holds (-1 when
// it does not say) once, then the rows in batches of at most kSourceBatchRows (a sink may move the rows
// out of the batch).
struct SourceRowSink {
    std::function<void(const QStringList& columns, qint64 expectedRows)> columns;
    std::function<void(std::vector<QVariantList>& batch)> rows;
};

inline constexpr int kSourceBatchRows = 2000;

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
    // Streams the table named exactly as tables() gives it into sink, in bounded memory. Throws
    // SourceError, also for a name that is not among tables(), and also after the last batch when the file
    // holds more rows than were read: the rows given are then not the whole table and must be dropped.
    virtual void readRows(const QString& name, const SourceRowSink& sink) = 0;
    // Reads the whole table into memory (see readRows).
    SourceTable readTable(const QString& name);

    // Whether tables() holds name, compared exactly.
    bool hasTable(const QString& name);

    // What reading found odd but read whole (a stale stored row count), one line each, for the log.
    const QStringList& warnings() const { return m_warnings; }

protected:
    // Throws the "no such table" SourceError unless hasTable(name).
    void requireTable(const QString& name);
    void addWarning(const QString& text);

private:
    QString m_path;
    QStringList m_warnings;
};

// Opens path by its first bytes: an SQLite database, an Access database (Jet 3 or 4), or, for the
// extensions .csv and .txt, a CSV file. Anything else is reported as not an Access database. jet3Charset
// is how Jet 3 text is encoded (an iconv name; empty: Windows-1251). Throws SourceError.
std::unique_ptr<SourceDatabase> openSourceDatabase(const QString& path, const QString& jet3Charset = QString());

// "Файл <path> не является базой данных Access или повреждён".
QString damagedAccessFileText(const QString& path);
