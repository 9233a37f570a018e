/*
 * Holds one price-list model per catalogue in a static registry of weak pointers. sharedPriceList
 * drops expired entries, then returns the live model or creates a new one. openPriceList and
 * sortPriceList set the model's flat statement, keyed by OI.ID and the ID field.
 */
#include "price/ui/SharedPriceList.h"

#include "catalogue/Catalogue.h"
#include "platform/ui/LazySqlModel.h"
#include "price/PriceStatements.h"

#include <map>

namespace {

const QString kKey = QStringLiteral("OI.ID");
const QString kKeyField = QStringLiteral("ID");

std::map<const Catalogue*, std::weak_ptr<LazySqlModel>>& registry() {
    // Weak pointers keep the registry from holding models alive, so a model goes with its last
    // holder.
    static std::map<const Catalogue*, std::weak_ptr<LazySqlModel>> models;
    return models;
}

} // namespace

std::shared_ptr<LazySqlModel> sharedPriceList(Catalogue& catalogue) {
    auto& models = registry();
    // Expired entries are removed, so a catalogue address that is later reused gets a new model.
    for (auto it = models.begin(); it != models.end();) {
        if (it->second.expired())
            it = models.erase(it);
        else
            ++it;
    }
    // operator[] inserts an empty entry for a new catalogue; lock then yields null, and a model is
    // made.
    if (auto model = models[&catalogue].lock())
        return model;
    auto model = std::make_shared<LazySqlModel>(catalogue.connection);
    model->setPrefixNarrowing(QStringLiteral("NUM"), numberPrefixKeys);
    models[&catalogue] = model;
    return model;
}

void openPriceList(LazySqlModel& model) {
    // Non-empty result fields mean the model already shows a list, so its current order is kept.
    if (!model.resultFields().isEmpty())
        return;
    // The window's flat statement: the data module's list lacks the branch remains column.
    model.setSelect(LazySelect::fromStatement(flatStatement(), kKey, kKeyField));
}

void sortPriceList(LazySqlModel& model, const QString& field, bool descending) {
    LazySelect select = LazySelect::fromStatement(flatStatement(), kKey, kKeyField);
    select.orderBy = sortKey(field) + sortDirection(descending);
    model.setSelect(select);
}
