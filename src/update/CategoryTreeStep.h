#pragma once

#include "UpdateStep.h"
#include "platform/db/BoundStatement.h"

#include <optional>

// The category tree file: the distributor's part of ITREE filled anew; the user's categories stay.
class CategoryTreeStep {
public:
    CategoryTreeStep(const StepContext& context, UpdateFileOutcome& out) : m_context(context), m_out(out) {}

    StepRules rules() const { return {.needsUsableLine = true}; }
    bool accepts(int count) const { return count == 4; }
    void load() {}
    void prelude();
    const ItemSnapshot* items() const { return nullptr; }
    void apply(LineFields& f, int index);
    void finish();

private:
    const StepContext& m_context;
    UpdateFileOutcome& m_out;
    std::optional<db::BoundStatement> m_insert;
};
