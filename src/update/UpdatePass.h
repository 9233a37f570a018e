#pragma once

#include "ApplyUpdates.h"
#include "LineFields.h"
#include "PendingRefill.h"
#include "UpdateStep.h"
#include "platform/db/NumberIndex.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <optional>

namespace db {
class Transaction;
}

// One apply pass over the files of the settings, in their apply order, each file by its step (a class of
// UpdateStep.h) in one transaction. Runs on the calling thread, which alone uses conn meanwhile.
class UpdatePass {
public:
    UpdatePass(db::Connection& conn, const UpdateSettings& settings, UpdateProgress& progress)
        : m_conn(conn), m_settings(settings), m_progress(progress), m_context{conn, settings, progress},
          m_refill(conn, settings) {}

    UpdateReport run();

private:
    // Runs the step over its file's lines; the step's apply() takes each line's fields.
    // Returns true when the step's work was committed.
    template <typename Step> bool applyLines(UpdateFileOutcome& out, const QString& path, Step& step);
    // As applyLines(), with each line of the step's layout first given to the step's prepare() on a
    // second thread, which starts after load(); apply() then runs here with its result.
    template <typename Step> bool applyPreparedLines(UpdateFileOutcome& out, const QString& path, Step& step);
    // The frames' work: start(text), called after load(), gives the work of one line, lineWork(index), which
    // counts the line as used or skipped in out.
    template <typename Step, typename Start>
    bool runStep(UpdateFileOutcome& out, const QString& path, Step& step, Start start);
    // After a step's lines: reports its error, records its file and commits, or rolls back a step that
    // found no usable line or lost its transaction. Returns true when the step's work was committed.
    bool endStep(UpdateFileOutcome& out, const QString& path, const StepRules& rules,
                 db::Transaction& transaction);
    bool stampChanged(const QString& name, qint32 stamp) const;
    void bookkeeping(const QString& name, const QString& path);

    void setCurr(int percent);
    void setAll(int percent);

    db::Connection& m_conn;
    const UpdateSettings& m_settings;
    UpdateProgress& m_progress;
    StepContext m_context;
    QHash<QString, QVariant> m_updfiles; // FNAME -> FDATE, the first row of each name
    PendingRefill m_refill;
    // Set while a step writes more items than ITEMS held: the number index is rebuilt once before the
    // step commits instead of row by row.
    std::optional<db::NumberIndexBulkLoad> m_bulkIndex;
    qint64 m_total = 0;
    int m_curr = 0;
    int m_all = 0;
    LineFields m_fields;
};
