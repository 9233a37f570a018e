#include "DemoAnalogPairs.h"

#include <algorithm>
#include <utility>

namespace demo {

// exchange: each family becomes a connected graph that is a chain of its members plus extra links
// between members at most w apart in the chain, so members far apart are analogs only through
// others. Links are budgeted to about three pairs per item overall.
void buildPairs(Draft& draft) {
    Rng r = draft.rng(kPairsStream);
    const qint64 budget = 3 * qint64(draft.itemCount);
    qint64 clustered = 0;
    for (const Cluster& c : draft.clusters)
        clustered += c.size;
    auto& pairs = draft.model.pairs;
    pairs.reserve(size_t(budget + budget / 100));
    qint64 done = 0;
    std::vector<std::pair<int, int>> extra;
    auto link = [&](int a, int b) {
        const int ida = draft.idOf[size_t(a)], idb = draft.idOf[size_t(b)];
        if (r.percent(50))
            pairs.push_back({ida, idb});
        else
            pairs.push_back({idb, ida});
        if (r.perMille(2))
            pairs.push_back({pairs.back().iid2, pairs.back().iid1});
    };
    auto band = [](int k, int w) {
        int e = 0;
        for (int d = 1; d <= w; ++d)
            e += k - d;
        return e;
    };
    for (const Cluster& c : draft.clusters) {
        done += c.size;
        const int k = c.size;
        const int most = band(k, std::max(1, k - 2));
        const qint64 target = budget * done / clustered - qint64(pairs.size());
        const int edges = int(std::clamp<qint64>(target, k - 1, most));
        int w = 1;
        while (band(k, w) < edges)
            ++w;
        for (int i = 0; i + 1 < k; ++i)
            link(c.first + i, c.first + i + 1);
        extra.clear();
        for (int d = 2; d <= w; ++d)
            for (int i = 0; i + d < k; ++i)
                extra.push_back({c.first + i, c.first + i + d});
        r.shuffle(extra);
        for (int i = 0; i < edges - (k - 1); ++i)
            link(extra[size_t(i)].first, extra[size_t(i)].second);
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        return a.iid1 != b.iid1 ? a.iid1 < b.iid1 : a.iid2 < b.iid2;
    });
}

} // namespace demo
