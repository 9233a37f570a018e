#pragma once

#include "UpdateStep.h"
#include "platform/db/BoundStatement.h"

#include <optional>

// The special (individual) prices file: SPEC_PRICE of the price list cleared, then set, with the real price,
// for each number of the file.
class IndividualPricesStep {
public:
    IndividualPricesStep(const StepContext& context, UpdateFileOutcome& out, bool goodsReloaded)
        : m_context(context), m_out(out), m_goodsReloaded(goodsReloaded) {}

    StepRules rules() const { return {.goodsReloaded = m_goodsReloaded}; }
    bool accepts(int count) const { return count == 2; }
    void load() {}
    void prelude();
    const ItemSnapshot* items() const { return nullptr; }
    void apply(LineFields& f, int index);

private:
    const StepContext& m_context;
    UpdateFileOutcome& m_out;
    bool m_goodsReloaded;
    std::optional<db::BoundStatement> m_update;
};
