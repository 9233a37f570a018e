#pragma once

#include "ImportLog.h"
#include "ImportRun.h"

#include <QString>

namespace db {
class Connection;
}
struct SourceTable;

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
