#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace db {

class Connection;

// The substring index over the number keys of ITEMS (table ITEMS_NUM_KEY, see schema.sql).
inline constexpr const char* kNumberIndexTable = "ITEMS_NUM_KEY";

// Percent done, 0 to 100.
using ProgressCallback = std::function<void(int percent)>;

// Fills the index anew from ITEMS. Runs inside the caller's transaction; reports progress in steps.
void rebuildNumberIndex(Connection& conn, const ProgressCallback& progress = {});

// Creates the index, its source view and its triggers on a catalogue that has none, and fills it.
void createNumberIndex(Connection& conn, const ProgressCallback& progress = {});

// For a load that writes many rows of ITEMS in one transaction: drops the index's triggers and those of the
// change counter so that rows are written without keeping either, and finish() rebuilds the index in one
// go, counts one change and puts the triggers back. Call finish() before the commit; a transaction rolled
// back restores the triggers by itself.
class NumberIndexBulkLoad {
public:
    explicit NumberIndexBulkLoad(Connection& conn);
    NumberIndexBulkLoad(const NumberIndexBulkLoad&) = delete;
    NumberIndexBulkLoad& operator=(const NumberIndexBulkLoad&) = delete;

    void finish(const ProgressCallback& progress = {});

private:
    Connection& m_conn;
    std::vector<QString> m_triggers;
    bool m_finished = false;
};

// The counter of changes to the numbers of ITEMS (table ITEMS_NUM_CHANGES, see schema.sql): rows added,
// removed or given another ID or NUM. Whatever was read by number (the number order in memory) is current
// while the counter holds the value it had when it was read. Its log, ITEMS_NUM_LOG (STAMP, ID, NEW_ID),
// holds the id each counted change touched (and the new one where it changed an id) under the counter's value
// after it; a value with no row was a bulk load, or has been trimmed.
qint64 numberChangeCount(Connection& conn);

// Creates the counter, its log and their triggers on a catalogue that has none. Runs inside the caller's
// transaction.
void createNumberChangeCounter(Connection& conn);

// Gives a catalogue whose counter has no log (schema version 6) the log, its triggers replacing the
// counter's. Runs inside the caller's transaction.
void addNumberChangeLog(Connection& conn);

// Whether the index agrees with ITEMS (FTS5's own integrity check against its source).
bool numberIndexIsExact(Connection& conn);

} // namespace db
