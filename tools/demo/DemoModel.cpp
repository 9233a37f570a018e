/*
 * Runs every generation step over one draft seeded from the options and returns the finished
 * model. Before each step it reports the step's name to the optional progress callback.
 */
#include "DemoModel.h"

#include "DemoAnalogPairs.h"
#include "DemoCategories.h"
#include "DemoDraft.h"
#include "DemoItems.h"
#include "DemoOrders.h"
#include "DemoPartNames.h"
#include "DemoPriceList.h"
#include "DemoProducers.h"

#include <algorithm>
#include <utility>

namespace demo {

// The steps in this order: later ones read what earlier ones left in the draft.
Model generateModel(const Options& options, const Progress& progress) {
    // An empty callback is skipped, so the default argument is allowed.
    const auto stage = [&progress](const QString& name) {
        if (progress)
            progress(name);
    };
    Draft draft;
    draft.seed = options.seed;
    // A negative item count is treated as 0.
    draft.itemCount = std::max(0, options.items);

    stage(QStringLiteral("Дерево категорий"));
    buildCategories(draft);
    stage(QStringLiteral("Производители"));
    buildProducers(draft);
    stage(QStringLiteral("Описания"));
    buildDescriptions(draft);
    stage(QStringLiteral("Товары"));
    buildItems(draft);
    stage(QStringLiteral("Замены"));
    buildPairs(draft);
    stage(QStringLiteral("Группы скидок"));
    buildGroups(draft);
    stage(QStringLiteral("Цены"));
    buildPrices(draft);
    stage(QStringLiteral("Спец.цены"));
    buildSpecialPrices(draft);
    stage(QStringLiteral("Акции"));
    buildPromotions(draft);
    stage(QStringLiteral("Остатки"));
    buildRemains(draft);
    stage(QStringLiteral("Заказы"));
    // Customer and orders share one stage; orders draw their items from the price rows, so they
    // must follow buildPrices.
    buildCustomer(draft);
    buildOrders(draft);
    // The model is moved out; the draft's other fields are dropped with it.
    return std::move(draft.model);
}

} // namespace demo
