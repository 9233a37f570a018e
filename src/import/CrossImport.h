#pragma once

#include "ImportLog.h"
#include "ImportRun.h"

#include <QString>
#include <QStringList>

namespace db {
class Connection;
}
struct SourceTable;
class SourceDatabase;

struct CrossImportCounters {
    int producers = 0; // never advanced: items take the producer named in the row as text
    int items = 0;
    int pairs = 0;
    int skipped = 0;
    int corrupt = 0;
    int total = 0;
};

using CrossImportObserver = ImportObserver<CrossImportCounters>;
using CrossImportReport = ImportReport<CrossImportCounters>;

// "Неправельный формат таблицы!" with the columns the import needs and those found.
QString crossLayoutText(const QStringList& found = {});

// Imports pairs of part numbers from a table with the columns number1, producer1, number2, producer2
// (any order, nothing else) into the catalogue: both numbers become items (found or added) and the pair
// is stored unless present in either orientation. Rows are written in transactions of up to
// ImportBatch::kDefaultRows rows; a cancelled run commits the rows handled so far.
class CrossImport {
public:
    CrossImport(db::Connection& catalogue, const SourceTable& source, ImportLog& log);

    // Checks the layout; the first fault is logged. A run does this first.
    bool checkFormat();
    ImportOutcome run(CrossImportObserver* observer = nullptr, const CancelFlag* cancel = nullptr);
    // Imports the rows the source holds now, one batch of a streamed table whose layout was checked: first
    // rows came before it, all is the table's size.
    ImportOutcome runRows(int first, int all, CrossImportObserver* observer, const CancelFlag* cancel);
    const CrossImportCounters& counters() const { return m_counters; }

private:
    void importRow(const QVariantList& row, const QString& number1, const QString& producer1,
                   const QString& number2, const QString& producer2);
    int addOneItem(const QVariantList& row, const QString& producer, const QString& number,
                   const char* which);

    db::Connection& m_conn;
    const SourceTable& m_source;
    ImportLog& m_log;
    CrossImportCounters m_counters;
};

// A whole run as the import window does it, on the calling thread: opens its own connection to
// catalogueFile, logs the start and end lines around CrossImport::run and saves the log as
// "ImportCross.log" in logFolder.
CrossImportReport runCrossImport(const QString& catalogueFile, const QString& logFolder,
                                 const SourceTable& source, CrossImportObserver* observer = nullptr,
                                 const CancelFlag* cancel = nullptr);

// The same run streamed from table of file: rows are read, imported and written batch by batch in bounded
// memory. A table the file holds only in part ends as Failed with the reader's message (naming the table,
// the rows read and the rows held) in error and the log, after the rows read were written.
CrossImportReport runStreamedCrossImport(const QString& catalogueFile, const QString& logFolder,
                                         SourceDatabase& file,
                                 const QString& table, CrossImportObserver* observer = nullptr,
                                 const CancelFlag* cancel = nullptr);
