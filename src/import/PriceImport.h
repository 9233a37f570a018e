#pragma once

#include "ImportLog.h"
#include "ImportRun.h"

#include <QString>
#include <QStringList>

namespace db {
class Connection;
}
class PriceSource;

struct PriceStepCounters {
    int added = 0;
    int missed = 0;
};

struct PriceImportCounters {
    PriceStepCounters groups;
    PriceStepCounters items;
    PriceStepCounters specialPrices;
    int remains = 0; // rows written to REMS_DEPART; shown nowhere, reported by the command line
};

// Where a price import reports; every call comes on the importing thread.
class PriceImportListener {
public:
    virtual ~PriceImportListener() = default;
    // The progress bar's new percent.
    virtual void progressChanged(int percent) = 0;
    virtual void countersChanged(const PriceImportCounters& counters) = 0;
    // The question before the remains are written: true to write them.
    virtual bool confirmRemains(const QString& question) = 0;
    // A step's read-error or import-error box; the run goes on after it.
    virtual void stepFailed(const QString& text) = 0;
};

// Replaces the price side of the catalogue (discount groups, price list, special prices, remains and the
// customer's contact parameters) with the tables of a source file, in five steps. The whole run is one
// transaction with a savepoint per step: a step whose source cannot be read or that fails outside its
// per-row handling is undone alone and the run goes on; a failing row is logged, counted as missed and
// skipped; a cancel or a database failure that ends the transaction undoes the whole run.
class PriceImport {
public:
    // total: the source rows of the first three tables counted at set-up.
    PriceImport(db::Connection& catalogue, PriceSource& source, ImportLog& log, int total,
                PriceImportListener& listener, const CancelFlag* cancel = nullptr);

    // Runs the steps inside the caller's transaction. Throws db::Error when the transaction was lost and
    // Cancelled when the cancel flag was seen.
    void run();

    struct Cancelled {};

    const PriceImportCounters& counters() const { return m_counters; }
    // Rows of the first three steps that reached their insert statement.
    int insertsReached() const { return m_insertsReached; }
    // The boxes shown for failing steps, in order.
    const QStringList& stepErrors() const { return m_stepErrors; }
    int progress() const { return m_progress; }

    // The remains question.
    static QString remainsQuestion();

private:
    struct Step;
    void runStep(const Step& step);
    void importGroups();
    void importPriceList();
    void importSpecialPrices();
    void importRemains();
    void importParameters();
    bool insertRow(const QString& sql, const QVariantMap& params, const QStringList& order,
                   const QString& extraLine = {});
    void rowOfFirstSteps();
    void setProgress(int percent);
    void forceProgress(int percent);
    void checkCancel() const;

    db::Connection& m_conn;
    PriceSource& m_source;
    ImportLog& m_log;
    int m_total;
    PriceImportListener& m_listener;
    const CancelFlag* m_cancel;
    PriceImportCounters m_counters;
    PriceStepCounters* m_current = nullptr;
    int m_processed = 0;
    int m_insertsReached = 0;
    int m_progress = 0;
    QStringList m_stepErrors;
};

// A whole run as the window and the command line do it, on the calling thread: takes the update lock,
// opens its own connection to catalogueFile, runs PriceImport in one transaction and saves the log as
// "ImportPrice.log" in logFolder. A second run while an update pass or another import holds the lock
// writes nothing, not even the log.
struct PriceImportReport {
    ImportOutcome outcome = ImportOutcome::Failed;
    PriceImportCounters counters;
    int insertsReached = 0;
    QStringList stepErrors;
    qint64 elapsedMs = 0;
    QString logPath; // empty when the log could not be written
    QString error;   // for Failed: why
    bool lockRefused = false;

    int added() const { return counters.groups.added + counters.items.added + counters.specialPrices.added; }
};
PriceImportReport runPriceImport(const QString& catalogueFile, const QString& logFolder, PriceSource& source,
                                 int total, PriceImportListener& listener,
                                 const CancelFlag* cancel = nullptr);

// "Обновление уже выполняется" as the price import says it.
QString priceImportBusyText();
