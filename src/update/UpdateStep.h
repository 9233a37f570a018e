#pragma once

#include "ApplyUpdates.h"
#include "LineFields.h"
#include "UpdateFiles.h"

#include <QString>

// A step of the apply pass is a class that UpdatePass runs over the lines of its file, in one transaction:
//
//     StepRules rules() const;
//     bool accepts(int fieldCount) const;  // a line of the step's layout, told by its field count
//     void load();                         // first in the transaction: reads the step's snapshots
//     void prelude();                      // then: empties or prepares the step's tables
//     const ItemSnapshot* items() const;   // looked up by each line's number (fetched ahead); or null
//
// and then, for every line of its layout, either
//
//     void apply(LineFields& fields, int index);
//
// or, for a step whose lines are first prepared on a second thread (PreparedLines),
//
//     using Prepared = ...;
//     Prepared prepare(LineFields& fields, int index);  // on that thread, after load(); touches neither the
//                                                       // database nor anything prelude() or apply() change
//     void apply(const Prepared& line, const LineSource& source);
//
// A step may also have
//
//     void finish();                       // after the last line, in the same transaction
//
// A step counts the statements that failed in its UpdateFileOutcome and throws StepError or db::Error to
// end its loop early.

// How a step treats its file.
struct StepRules {
    // Goods were reloaded in this pass: the step refills the price list whatever the file's stamp says.
    bool goodsReloaded = false;
    // The step empties its table first, so a file with no line of its layout is an error, not an empty table.
    bool needsUsableLine = false;
};

inline QString noUsableLine(const QString& fileName) {
    return QStringLiteral("В файле %1 нет ни одной пригодной строки").arg(fileName);
}

// What every step works on. Used by the thread that runs the pass.
struct StepContext {
    db::Connection& conn;
    const UpdateSettings& settings;
    UpdateProgress& progress;
};

// The line a prepared step applies, split into its fields only when the step asks for them.
class LineSource {
public:
    LineSource(const UpdateText& text, int index, LineFields& fields)
        : m_text(text), m_index(index), m_fields(fields) {}

    LineFields& fields() const {
        m_fields.split(m_text.line(m_index));
        return m_fields;
    }

private:
    const UpdateText& m_text;
    int m_index;
    LineFields& m_fields;
};
