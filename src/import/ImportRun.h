#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

namespace db {
class Connection;
}
class ImportLog;

// Stops an import between rows; set from any thread.
using CancelFlag = std::atomic<bool>;

enum class ImportOutcome { Finished, BadFormat, Cancelled, Failed };

// What an import reports after each source row; called on the importing thread.
template <typename Counters> class ImportObserver {
public:
    virtual ~ImportObserver() = default;
    virtual void rowDone(int done, int all, const Counters& counters) = 0;
};

// The end of one whole run.
template <typename Counters> struct ImportReport {
    ImportOutcome outcome = ImportOutcome::Failed;
    Counters counters;
    qint64 elapsedMs = 0;
    QString logPath; // empty when there is no log or it could not be written
    QString error;   // for Failed: why
    QString readError; // the source table could not be read whole: the reader's message, shown alone
    QStringList sourceColumns; // for BadFormat: the columns the source table has
};

// The message for a table of the wrong layout: head (the interface's own words), the columns the import
// needs, and those the table has (when known).
QString wrongLayoutText(const QString& head, const QString& needed, const QStringList& found);

// Where a whole run writes.
struct LoggedRun {
    QString catalogueFile;
    QString logFolder;
    QString logName; // empty: no log file
};

// The untyped part of runImport.
ImportOutcome runImportBody(const LoggedRun& where,
                            const std::function<ImportOutcome(db::Connection&, ImportLog&)>& body,
                            qint64& elapsedMs, QString& logPath, QString& error);

// Runs body on a connection of its own to the catalogue file and times it. With a log name the log gets
// the start and end lines (and a line for a cancelled run) around what body adds and is saved in the log
// folder under that name. Database failures end the run as Failed.
template <typename Counters>
ImportReport<Counters>
runImport(const LoggedRun& where,
          const std::function<ImportOutcome(db::Connection&, ImportLog&, Counters&)>& body) {
    ImportReport<Counters> report;
    report.outcome = runImportBody(
        where, [&](db::Connection& conn, ImportLog& log) { return body(conn, log, report.counters); },
        report.elapsedMs, report.logPath, report.error);
    return report;
}
