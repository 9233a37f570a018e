#pragma once

#include "UpdateStep.h"
#include "platform/db/BoundStatement.h"

#include <QByteArray>

#include <optional>
#include <vector>

// A remains file: OST (and OST_DEP when remains are detailed) of the price list cleared and set for each
// number of the file, and REMS_DEPART filled anew with a row per branch column the file's kind shows.
class RemainsStep {
public:
    struct BranchRow {
        const char* name;
        int field;
        int ord;
    };

    RemainsStep(const StepContext& context, UpdateFileOutcome& out, bool goodsReloaded);

    StepRules rules() const { return {.goodsReloaded = m_goodsReloaded, .needsUsableLine = true}; }
    bool accepts(int count) const { return count == 10 || count == 5 || count == 6; }
    void load();
    void prelude();
    const ItemSnapshot* items() const { return &m_items; }
    void apply(LineFields& f, int index);

private:
    const StepContext& m_context;
    UpdateFileOutcome& m_out;
    bool m_goodsReloaded;
    bool m_detailed;
    const BranchRow* m_rows = nullptr;
    size_t m_rowCount = 0;
    std::vector<QByteArray> m_departNames;
    qint64 m_nextId = 1;
    ItemSnapshot m_items;
    std::optional<db::BoundStatement> m_update, m_insert;
};
