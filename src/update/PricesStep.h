#pragma once

#include "PriceHistory.h"
#include "UpdateStep.h"
#include "platform/db/BoundStatement.h"

#include <optional>
#include <string>

// The prices file: the price of each number's price-list row, and its real price after the row's discount.
class PricesStep {
public:
    // id 0 for a number that is not in the catalogue; oldPrice set when the line changes a listed price.
    struct Prepared {
        qint64 id = 0;
        double price = 0;
        double realPrice = 0;
        std::optional<double> oldPrice;
    };

    PricesStep(const StepContext& context, UpdateFileOutcome& out, bool goodsReloaded)
        : m_context(context), m_out(out), m_goodsReloaded(goodsReloaded), m_history(context.conn) {}

    StepRules rules() const { return {.goodsReloaded = m_goodsReloaded}; }
    bool accepts(int count) const { return count == 2; }
    void load();
    void prelude();
    const ItemSnapshot* items() const { return &m_items; }
    Prepared prepare(LineFields& f, int index);
    void apply(const Prepared& line, const LineSource& source);
    void finish() { m_history.finish(); }

private:
    const StepContext& m_context;
    UpdateFileOutcome& m_out;
    bool m_goodsReloaded;
    ItemSnapshot m_items;
    std::optional<db::BoundStatement> m_update;
    price_history::Recorder m_history;
    std::string m_preparedKey; // prepare()'s own, on the preparing thread
};
