/*
 * Hands out one LazySqlModel per TF_DM, reused while any caller still holds it, and fills it with
 * the price-list query or a sorted flat statement.
 */
#include "SharedPriceList.h"

#include "platform/ui/LazySqlModel.h"
#include "price/PriceStatements.h"
#include "shell/Dm.h"

#include <map>

namespace {

const QString kKey = QStringLiteral("OI.ID");
const QString kKeyField = QStringLiteral("ID");

std::map<const TF_DM*, std::weak_ptr<LazySqlModel>>& registry() {
    // Weak references, so the registry never keeps a model alive.
    static std::map<const TF_DM*, std::weak_ptr<LazySqlModel>> models;
    return models;
}

} // namespace

std::shared_ptr<LazySqlModel> sharedPriceList(TF_DM& dm) {
    auto& models = registry();
    // Drops entries whose models are gone.
    for (auto it = models.begin(); it != models.end();) {
        if (it->second.expired())
            it = models.erase(it);
        else
            ++it;
    }
    // operator[] inserts an empty weak_ptr when absent, so lock() yields null and a new model is
    // built.
    if (auto model = models[&dm].lock())
        return model;
    auto model = std::make_shared<LazySqlModel>(dm.DB);
    models[&dm] = model;
    return model;
}

void openPriceList(TF_DM& dm, LazySqlModel& model) {
    // Existing result fields mean a select was already set, so it is kept.
    if (!model.resultFields().isEmpty())
        return;
    model.setSelect(LazySelect::fromStatement(dm.Q_PriceList->sql(), kKey, kKeyField));
}

void sortPriceList(LazySqlModel& model, const QString& field, bool descending) {
    LazySelect select = LazySelect::fromStatement(flatStatement(), kKey, kKeyField);
    select.orderBy = sortKey(field) + sortDirection(descending);
    model.setSelect(select);
}
