#pragma once

#include "UpdateStep.h"
#include "platform/db/BoundStatement.h"

#include <optional>

// The category tree file: ITREE filled anew.
class CategoryTreeStep {
public:
    CategoryTreeStep(const StepContext& context, UpdateFileOutcome& out) : m_context(context), m_out(out) {}

    StepRules rules() const { return {.needsUsableLine = true}; }
    bool accepts(int count) const { return count == 4; }
    void load() {}
    void prelude();
    const ItemSnapshot* items() const { return nullptr; }
    void apply(LineFields& f, int index);

private:
    const StepContext& m_context;
    UpdateFileOutcome& m_out;
    std::optional<db::BoundStatement> m_insert;
};
