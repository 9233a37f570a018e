#pragma once

#include "ImportLog.h"
#include "ImportRun.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace db {
class Connection;
class Query;
} // namespace db
struct SourceTable;
class SourceDatabase;

struct DescrImportCounters {
    int producers = 0;
    int descriptions = 0;
    // Items added, changed and skipped: never advanced, part numbers are checked but not written.
    int items = 0;
    int changed = 0;
    int skipped = 0;
    int corrupt = 0;
    int total = 0;
};

using DescrImportObserver = ImportObserver<DescrImportCounters>;
using DescrImportReport = ImportReport<DescrImportCounters>;

// "Неправельный формат таблицы!" with the columns the import needs and those found.
QString descrLayoutText(const QStringList& found = {});

// Adds the producers and descriptions of a table with the columns number, producer, description (any
// order, nothing else) that the catalogue does not know yet; new descriptions are filed under category 1.
// Rows are written in transactions of up to ImportBatch::kDefaultRows rows; a cancelled run commits the
// rows handled so far.
class DescrImport {
public:
    static constexpr int kNewDescriptionCategory = 1;

    DescrImport(db::Connection& catalogue, const SourceTable& source, ImportLog& log);
    ~DescrImport();

    // Checks the layout; the first fault is logged. A run does this first.
    bool checkFormat();
    ImportOutcome run(DescrImportObserver* observer = nullptr, const CancelFlag* cancel = nullptr);
    // Imports the rows the source holds now, one batch of a streamed table whose layout was checked: first
    // rows came before it, all is the table's size.
    ImportOutcome runRows(int first, int all, DescrImportObserver* observer, const CancelFlag* cancel);
    const DescrImportCounters& counters() const { return m_counters; }

private:
    void importRow(const QVariantList& row, const QString& producer, const QString& description);

    db::Connection& m_conn;
    const SourceTable& m_source;
    ImportLog& m_log;
    // The catalogue's rows of the name looked for: the find-or-insert writers locate in them and reopen
    // them after an insert.
    std::unique_ptr<db::Query> m_producers;
    std::unique_ptr<db::Query> m_descriptions;
    DescrImportCounters m_counters;
};

// A whole run as the import window does it, on the calling thread: opens its own connection to
// catalogueFile, logs the start and end lines around DescrImport::run and saves the log as
// "ImportDescr.log" in logFolder.
DescrImportReport runDescrImport(const QString& catalogueFile, const QString& logFolder,
                                 const SourceTable& source, DescrImportObserver* observer = nullptr,
                                 const CancelFlag* cancel = nullptr);

// The same run streamed from table of file: rows are read, imported and written batch by batch in bounded
// memory. A table the file holds only in part ends as Failed with the reader's message (naming the table,
// the rows read and the rows held) in error and the log, after the rows read were written.
DescrImportReport runStreamedDescrImport(const QString& catalogueFile, const QString& logFolder,
                                         SourceDatabase& file,
                                 const QString& table, DescrImportObserver* observer = nullptr,
                                 const CancelFlag* cancel = nullptr);
