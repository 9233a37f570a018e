#include "DemoItems.h"

#include "DemoCategories.h"
#include "DemoProducers.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace demo {

// ITEMS. Items come in families: one part of one leaf made by 3 to 15 different producers (these
// become the cross-reference clusters), or one item alone.
void buildItems(Draft& draft) {
    Rng r = draft.rng(kItemsStream);
    const int n = draft.itemCount;
    std::vector<Item> made;
    made.reserve(size_t(n));
    std::unordered_set<std::string> numbers;
    numbers.reserve(size_t(n) * 2);
    std::vector<int> chosen;
    while (int(made.size()) < n) {
        const int left = n - int(made.size());
        const Leaf& leaf = pickLeaf(draft, r);
        const std::vector<int>& eligible = draft.topProducers[size_t(leaf.top)];
        int k = 1;
        if (left >= 3 && !r.percent(55)) // so that about one item in ten has no analog
            k = std::min({3 + int(std::max(r.below(13), r.below(13))), left, int(eligible.size())});
        chosen = eligible;
        for (int i = 0; i < k; ++i)
            std::swap(chosen[size_t(i)], chosen[size_t(i) + r.below(quint32(chosen.size()) - quint32(i))]);
        const int did = r.pick(leaf.descriptions);
        if (k >= 3)
            draft.clusters.push_back({int(made.size()), k});
        for (int i = 0; i < k; ++i) {
            const int pid = chosen[size_t(i)];
            std::string num = makeNumber(draft, pid, r, 0);
            for (int attempt = 1; numbers.count(num); ++attempt)
                num = makeNumber(draft, pid, r, attempt / 16);
            numbers.insert(num);
            made.push_back({std::move(num), leaf.cid, pid, did});
        }
    }
    // Keys run category by category, in random order within a category.
    std::vector<std::pair<quint64, int>> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = {(quint64(made[size_t(i)].cid) << 32) | r.below(0xFFFFFFFFu), i};
    std::sort(order.begin(), order.end());
    draft.idOf.resize(size_t(n));
    for (int id = 1; id <= n; ++id)
        draft.idOf[size_t(order[size_t(id - 1)].second)] = id;
    draft.model.items.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        draft.model.items[size_t(draft.idOf[size_t(i)] - 1)] = std::move(made[size_t(i)]);
}

} // namespace demo
