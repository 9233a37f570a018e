/*
 * Reads the fixed category tree line by line and turns it into ITREE rows under a root of key 1.
 * Along the way it records each top category's discount group and, for each leaf, its part
 * description and a random weight. pickLeaf then draws leaves in proportion to those weights by
 * searching the running sums, so buildCategories must run first.
 */
#include "DemoCategories.h"

#include "DemoData.h"
#include "DemoText.h"

#include <algorithm>

namespace demo {

// ITREE: root 1, then top categories, groups and leaves depth first; ORD counts siblings from 1.
void buildCategories(Draft& draft) {
    Rng r = draft.rng(kCategoriesStream);
    auto& cats = draft.model.categories;
    cats.push_back({1, 0, 1, "Каталог"});
    // parents[l] holds the key of the latest node at level l, so a node one level deeper hangs
    // under it; top nodes hang under root 1.
    int parents[2] = {1, 1};
    int ords[3] = {0, 0, 0};
    for (std::string_view line : splitLines(data::categoryTree())) {
        int level = 0;
        while (line[size_t(level)] == ' ')
            ++level;
        const auto f = splitFields(line.substr(size_t(level)));
        // Keys are position + 1 with the root first, so the first tree line gets key 2.
        const int id = int(cats.size()) + 1;
        const int parent = level == 0 ? 1 : parents[level - 1];
        cats.push_back({id, parent, ++ords[level], std::string(f[0])});
        if (level < 2) {
            parents[level] = id;
            // A new top or group node restarts the deeper ORD counters, so its children count from
            // 1 again.
            for (int l = level + 1; l < 3; ++l)
                ords[l] = 0;
        }
        if (level == 0) {
            draft.topGroup.push_back(toInt(f[1]));
        } else if (level == 2) {
            Leaf leaf;
            leaf.cid = id;
            leaf.top = int(draft.topGroup.size()) - 1;
            leaf.base = f[1];
            leaf.gender = int(std::string_view("mfnp").find(f[2][0]));
            leaf.qualifiers = f[3];
            leaf.size = f[4].empty() ? 'n' : f[4][0];
            leaf.lowest = toInt(f[5]);
            leaf.highest = toInt(f[6]);
            leaf.weight = 1 + r.below(5);
            draft.leaves.push_back(leaf);
        }
    }
    quint32 sum = 0;
    for (const Leaf& leaf : draft.leaves)
        draft.leafWeights.push_back(sum += leaf.weight);
}

const Leaf& pickLeaf(const Draft& draft, Rng& r) {
    // With weights 2 and 3 the sums are 2 and 5; x = 0 or 1 picks the first leaf, x = 2 to 4 the
    // second. At least one leaf must exist, since back() is read.
    const quint32 x = r.below(draft.leafWeights.back());
    const auto it = std::upper_bound(draft.leafWeights.begin(), draft.leafWeights.end(), x);
    return draft.leaves[size_t(it - draft.leafWeights.begin())];
}

} // namespace demo
