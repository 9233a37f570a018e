#pragma once

#include "PendingRefill.h"
#include "UpdateStep.h"
#include "platform/db/BoundStatement.h"
#include "platform/db/NumberIndex.h"

#include <optional>
#include <string>

// The goods file: the items of its numbers found or added to ITEMS, and the price list (OUR_ITEMS) filled
// anew with one row per line, which leaves every refill file pending.
class GoodsStep {
public:
    // id is the item's when the line's number is known and changes none of its fields; 0 when the line
    // needs findOrAddItem.
    struct Prepared {
        qint64 group = 0;
        qint64 id = 0;
    };

    // bulkIndex is set in prelude() when the step writes more items than ITEMS held.
    GoodsStep(const StepContext& context, UpdateFileOutcome& out,
              std::optional<db::NumberIndexBulkLoad>& bulkIndex, PendingRefill& refill)
        : m_context(context), m_out(out), m_bulkIndex(bulkIndex), m_refill(refill) {}

    StepRules rules() const { return {.needsUsableLine = true}; }
    bool accepts(int count) const { return count == 5; }
    void load();
    void prelude();
    const ItemSnapshot* items() const { return &m_items; }
    Prepared prepare(LineFields& f, int index);
    void apply(const Prepared& line, const LineSource& source);

private:
    const StepContext& m_context;
    UpdateFileOutcome& m_out;
    std::optional<db::NumberIndexBulkLoad>& m_bulkIndex;
    PendingRefill& m_refill;
    ItemSnapshot m_items;
    GroupSnapshot m_groups;
    std::optional<db::BoundStatement> m_insert;
    std::string m_preparedKey; // prepare()'s own, on the preparing thread
};
