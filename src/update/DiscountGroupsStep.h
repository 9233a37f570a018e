#pragma once

#include "UpdateStep.h"
#include "platform/db/BoundStatement.h"

#include <optional>

// The discount groups file: GR_DISCOUNTS filled anew, the real prices of each group's items repriced.
class DiscountGroupsStep {
public:
    DiscountGroupsStep(const StepContext& context, UpdateFileOutcome& out) : m_context(context), m_out(out) {}

    StepRules rules() const { return {}; }
    bool accepts(int count) const { return count == 2; }
    void load() {}
    void prelude();
    const ItemSnapshot* items() const { return nullptr; }
    void apply(LineFields& f, int index);

private:
    const StepContext& m_context;
    UpdateFileOutcome& m_out;
    std::optional<db::BoundStatement> m_insert, m_reprice, m_special;
};
