#include "DemoModel.h"

#include "DemoData.h"
#include "platform/text/Rounding.h"
#include "update/UpdateFiles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <unordered_set>

namespace demo {

namespace {

// xoshiro256** seeded through splitmix64. Every step draws from its own stream so that changing one
// step leaves the others' data as it was. Two draws in one expression must combine symmetrically (min,
// max, product): the order in which C++ evaluates operands is unspecified.
class Rng {
public:
    Rng(quint64 seed, quint64 stream) {
        quint64 x = seed ^ (stream * 0xD1B54A32D192ED03ull);
        for (auto& s : m_s)
            s = splitmix(x);
    }

    quint64 next() {
        const quint64 result = rotl(m_s[1] * 5, 7) * 9;
        const quint64 t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }

    // [0, n) by multiply and shift: the same on every platform, unlike the standard distributions.
    quint32 below(quint32 n) { return quint32(((next() >> 32) * n) >> 32); }
    int between(int lo, int hi) { return lo + int(below(quint32(hi - lo + 1))); }
    bool percent(int p) { return below(100) < quint32(p); }
    bool perMille(int p) { return below(1000) < quint32(p); }

    template <typename T> const T& pick(const std::vector<T>& v) { return v[below(quint32(v.size()))]; }
    template <typename T, size_t N> const T& pick(const std::array<T, N>& v) { return v[below(quint32(N))]; }

    template <typename T> void shuffle(std::vector<T>& v) {
        for (size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[below(quint32(i))]);
    }

private:
    static quint64 rotl(quint64 x, int k) { return (x << k) | (x >> (64 - k)); }
    static quint64 splitmix(quint64& x) {
        quint64 z = (x += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    quint64 m_s[4];
};

enum Stream : quint64 {
    kCategoriesStream = 1,
    kProducersStream,
    kDescriptionsStream,
    kItemsStream,
    kPairsStream,
    kPricesStream,
    kSpecialPricesStream,
    kPromotionsStream,
    kRemainsStream,
    kOrdersStream,
};

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty())
            out.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> out;
    for (;;) {
        const size_t end = line.find('|');
        out.push_back(line.substr(0, end));
        if (end == std::string_view::npos)
            return out;
        line.remove_prefix(end + 1);
    }
}

int toInt(std::string_view s) {
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

void appendInt(std::string& s, qint64 v) {
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    s.append(buf, size_t(n));
}

// d random decimal digits; the first is not 0 when leadingNonZero.
void appendDigits(std::string& s, Rng& rng, int d, bool leadingNonZero = false) {
    for (int i = 0; i < d; ++i)
        s.push_back(char('0' + ((i == 0 && leadingNonZero) ? 1 + rng.below(9) : rng.below(10))));
}

constexpr std::string_view kLetters = "ABCDEFGHJKLMNPRSTUVWXZ";

void appendLetters(std::string& s, Rng& rng, int n) {
    for (int i = 0; i < n; ++i)
        s.push_back(kLetters[rng.below(quint32(kLetters.size()))]);
}

// Adjective forms by the part name's gender: masculine, feminine, neuter, plural.
using Forms = std::array<const char*, 4>;
constexpr Forms kFront = {"передний", "передняя", "переднее", "передние"};
constexpr Forms kRear = {"задний", "задняя", "заднее", "задние"};
constexpr Forms kLeft = {"левый", "левая", "левое", "левые"};
constexpr Forms kRight = {"правый", "правая", "правое", "правые"};
constexpr Forms kUpper = {"верхний", "верхняя", "верхнее", "верхние"};
constexpr Forms kLower = {"нижний", "нижняя", "нижнее", "нижние"};
constexpr Forms kInner = {"внутренний", "внутренняя", "внутреннее", "внутренние"};
constexpr Forms kOuter = {"наружный", "наружная", "наружное", "наружные"};
constexpr Forms kIntake = {"впускной", "впускная", "впускное", "впускные"};
constexpr Forms kExhaust = {"выпускной", "выпускная", "выпускное", "выпускные"};
constexpr Forms kReinforced = {"усиленный", "усиленная", "усиленное", "усиленные"};

constexpr std::array<const char*, 14> kLampSockets = {"H1",  "H3",   "H4",  "H7",  "H8",    "H11", "HB3",
                                                      "HB4", "P21W", "W5W", "R5W", "PY21W", "C5W", "T10"};
constexpr std::array<int, 9> kLampWatts = {5, 10, 21, 35, 55, 60, 65, 70, 100};
constexpr std::array<const char*, 4> kThreadPitch = {"0,8", "1,0", "1,25", "1,5"};
constexpr std::array<int, 7> kThreadSize = {5, 6, 8, 10, 12, 14, 16};
constexpr std::array<const char*, 8> kVolumes = {"0,5", "1", "2", "3", "4", "5", "10", "20"};
constexpr std::array<const char*, 6> kTonnes = {"1,5", "2", "2,5", "3", "5", "10"};

// The size part of a description for the leaf's size kind.
void appendSize(std::string& s, char kind, Rng& rng) {
    switch (kind) {
    case 'd':
        s += "d=";
        appendInt(s, rng.between(8, 160));
        s += " мм";
        break;
    case 'L':
        s += "L=";
        appendInt(s, rng.between(30, 300) * 5);
        s += " мм";
        break;
    case 'H':
        s += "H=";
        appendInt(s, rng.between(40, 260));
        s += " мм";
        break;
    case 'm':
        appendInt(s, rng.between(30, 160) * 5);
        s += "x";
        appendInt(s, rng.between(30, 120) * 5);
        s += " мм";
        break;
    case 'z':
        appendInt(s, rng.between(20, 180));
        s += " зуб.";
        break;
    case 'h':
        appendInt(s, rng.between(22, 38));
        s += " шлиц.";
        break;
    case 's':
        appendInt(s, rng.between(2, 6));
        s += " конт.";
        break;
    case 't':
        appendInt(s, rng.between(76, 105));
        s += " °C";
        break;
    case 'v':
        s += rng.pick(kLampSockets);
        s += rng.percent(80) ? " 12 В " : " 24 В ";
        appendInt(s, rng.pick(kLampWatts));
        s += " Вт";
        break;
    case 'a':
        appendInt(s, rng.between(40, 100));
        s += rng.percent(70) ? " Ач, обратная полярность" : " Ач, прямая полярность";
        break;
    case 'A':
        appendInt(s, rng.between(8, 36) * 5);
        s += " А";
        break;
    case 'k': {
        const int tenths = rng.between(8, 32);
        appendInt(s, tenths / 10);
        s += ",";
        appendInt(s, tenths % 10);
        s += " кВт";
        break;
    }
    case 'p': {
        const int size = rng.pick(kThreadSize);
        s += "M";
        appendInt(s, size);
        s += "x";
        s += size == 5 ? kThreadPitch[0] : kThreadPitch[1 + rng.below(3)];
        if (rng.percent(50)) {
            s += ", L=";
            appendInt(s, rng.between(2, 24) * 5);
            s += " мм";
        }
        break;
    }
    case 'o':
        appendInt(s, int(rng.below(4)) * 5);
        s += "W-";
        appendInt(s, 20 + int(rng.below(5)) * 10);
        s += ", ";
        s += kVolumes[1 + rng.below(7)];
        s += " л";
        break;
    case 'g':
        appendInt(s, 70 + int(rng.below(4)) * 5);
        s += "W-";
        appendInt(s, std::array<int, 3>{80, 90, 140}[rng.below(3)]);
        s += ", ";
        s += kVolumes[1 + rng.below(7)];
        s += " л";
        break;
    case 'l':
        s += rng.pick(kVolumes);
        s += " л";
        break;
    case 'w':
        appendInt(s, rng.between(1, 20) * 50);
        s += " г";
        break;
    case 'x':
        appendInt(s, rng.between(2, 10) * 50);
        s += " мл";
        break;
    case 'r':
        appendInt(s, rng.between(3, 8));
        s += "PK";
        appendInt(s, rng.between(120, 500) * 5);
        break;
    case 'T':
        s += rng.pick(kTonnes);
        s += " т";
        break;
    default:
        s += "исп. ";
        appendInt(s, rng.between(1, 40));
        break;
    }
}

struct Leaf {
    int cid = 0;
    int top = 0; // index of the top-level category
    std::string_view base;
    int gender = 0;
    std::string_view qualifiers;
    char size = 'n';
    int lowest = 0;
    int highest = 0;
    quint32 weight = 1;
    std::vector<int> descriptions;
};

struct NumberStyle {
    char style = 'D';
    std::string_view prefix;
    int digits = 5;
    std::vector<int> models; // four-digit model codes of the O style
    int priceFactor = 100;   // percent of the category's price
};

struct Cluster {
    int first = 0; // position in generation order
    int size = 0;
};

class Builder {
public:
    Builder(const Options& options, const Progress& progress) : m_options(options), m_progress(progress) {}

    Model run() {
        stage(QStringLiteral("Дерево категорий"));
        buildCategories();
        stage(QStringLiteral("Производители"));
        buildProducers();
        stage(QStringLiteral("Описания"));
        buildDescriptions();
        stage(QStringLiteral("Товары"));
        buildItems();
        stage(QStringLiteral("Замены"));
        buildPairs();
        stage(QStringLiteral("Группы скидок"));
        buildGroups();
        stage(QStringLiteral("Цены"));
        buildPrices();
        stage(QStringLiteral("Спец.цены"));
        buildSpecialPrices();
        stage(QStringLiteral("Акции"));
        buildPromotions();
        stage(QStringLiteral("Остатки"));
        buildRemains();
        stage(QStringLiteral("Заказы"));
        buildCustomer();
        buildOrders();
        return std::move(m_model);
    }

private:
    void stage(const QString& name) {
        if (m_progress)
            m_progress(name);
    }

    Rng rng(Stream stream) const { return Rng(m_options.seed, stream); }
    int itemCount() const { return std::max(0, m_options.items); }

    // ITREE: root 1, then top categories, groups and leaves depth first; ORD counts siblings from 1.
    void buildCategories() {
        Rng r = rng(kCategoriesStream);
        auto& cats = m_model.categories;
        cats.push_back({1, 0, 1, "Каталог"});
        int parents[2] = {1, 1};
        int ords[3] = {0, 0, 0};
        for (std::string_view line : splitLines(data::categoryTree())) {
            int level = 0;
            while (line[size_t(level)] == ' ')
                ++level;
            const auto f = splitFields(line.substr(size_t(level)));
            const int id = int(cats.size()) + 1;
            const int parent = level == 0 ? 1 : parents[level - 1];
            cats.push_back({id, parent, ++ords[level], std::string(f[0])});
            if (level < 2) {
                parents[level] = id;
                for (int l = level + 1; l < 3; ++l)
                    ords[l] = 0;
            }
            if (level == 0) {
                m_topGroup.push_back(toInt(f[1]));
            } else if (level == 2) {
                Leaf leaf;
                leaf.cid = id;
                leaf.top = int(m_topGroup.size()) - 1;
                leaf.base = f[1];
                leaf.gender = int(std::string_view("mfnp").find(f[2][0]));
                leaf.qualifiers = f[3];
                leaf.size = f[4].empty() ? 'n' : f[4][0];
                leaf.lowest = toInt(f[5]);
                leaf.highest = toInt(f[6]);
                leaf.weight = 1 + r.below(5);
                m_leaves.push_back(leaf);
            }
        }
        quint32 sum = 0;
        for (const Leaf& leaf : m_leaves)
            m_leafWeights.push_back(sum += leaf.weight);
    }

    void buildProducers() {
        Rng r = rng(kProducersStream);
        m_topProducers.assign(m_topGroup.size(), {});
        for (std::string_view line : splitLines(data::producerTable())) {
            const auto f = splitFields(line);
            const int id = int(m_model.producers.size()) + 1;
            m_model.producers.push_back({id, std::string(f[0]), std::string(f[5])});
            NumberStyle style;
            style.style = f[1][0];
            style.prefix = f[2];
            style.digits = toInt(f[3]);
            style.priceFactor = r.between(80, 130);
            for (int i = 0; i < 6; ++i)
                style.models.push_back(r.between(1000, 9999));
            m_styles.push_back(style);
            for (size_t top = 0; top < m_topGroup.size(); ++top) {
                if (f[4] == "*" || f[4].find(char('a' + top)) != std::string_view::npos)
                    m_topProducers[top].push_back(id);
            }
        }
    }

    // DESCRS: part names under the leaves, about one per eight items, distinct within a leaf.
    void buildDescriptions() {
        Rng r = rng(kDescriptionsStream);
        const qint64 wanted = std::max<qint64>(qint64(m_leaves.size()) * 2, itemCount() / 8);
        const qint64 totalWeight = m_leafWeights.empty() ? 1 : m_leafWeights.back();
        std::unordered_set<std::string> seen;
        for (Leaf& leaf : m_leaves) {
            const int count = std::max<int>(2, int(wanted * leaf.weight / totalWeight));
            seen.clear();
            int variant = 0;
            for (int i = 0; i < count; ++i) {
                std::string text = describe(leaf, r);
                for (int attempt = 0; attempt < 4 && seen.count(text); ++attempt)
                    text = describe(leaf, r);
                while (seen.count(text)) {
                    text = describe(leaf, r);
                    text += ", мод. ";
                    appendInt(text, ++variant);
                }
                seen.insert(text);
                const int id = int(m_model.descriptions.size()) + 1;
                m_model.descriptions.push_back({id, leaf.cid, std::move(text)});
                leaf.descriptions.push_back(id);
            }
        }
    }

    std::string describe(const Leaf& leaf, Rng& r) const {
        std::string s(leaf.base);
        const int g = leaf.gender;
        auto has = [&](char q) { return leaf.qualifiers.find(q) != std::string_view::npos; };
        auto add = [&](const Forms& a, const Forms& b) {
            s += ' ';
            s += r.percent(50) ? a[size_t(g)] : b[size_t(g)];
        };
        if (has('E') && r.percent(80))
            add(kIntake, kExhaust);
        if (has('A') && r.percent(75))
            add(kFront, kRear);
        if (has('S') && r.percent(60))
            add(kLeft, kRight);
        if (has('U') && r.percent(60))
            add(kUpper, kLower);
        if (has('I') && r.percent(60))
            add(kInner, kOuter);
        if (has('R') && r.percent(15)) {
            s += ' ';
            s += kReinforced[size_t(g)];
        }
        if (r.percent(leaf.size == 'n' ? 40 : 85)) {
            s += ", ";
            appendSize(s, leaf.size, r);
        }
        if (has('K') && r.percent(20))
            s += r.percent(70) ? ", комплект" : ", к-т 2 шт.";
        return s;
    }

    const Leaf& pickLeaf(Rng& r) const {
        const quint32 x = r.below(m_leafWeights.back());
        const auto it = std::upper_bound(m_leafWeights.begin(), m_leafWeights.end(), x);
        return m_leaves[size_t(it - m_leafWeights.begin())];
    }

    // A part number in the producer's own style.
    std::string makeNumber(int pid, Rng& r, int extraDigits) const {
        const NumberStyle& st = m_styles[size_t(pid - 1)];
        std::string s;
        switch (st.style) {
        case 'D': // KV-12345
            s += st.prefix;
            s += '-';
            appendDigits(s, r, st.digits + extraDigits, true);
            break;
        case 'S': // 0 986 452 041
            s += st.prefix;
            for (int i = 0; i < 3; ++i) {
                s += ' ';
                appendDigits(s, r, 3);
            }
            appendDigits(s, r, extraDigits);
            break;
        case 'O': // 2108-1003010, sometimes with a version
            appendInt(s, r.pick(st.models));
            s += '-';
            appendDigits(s, r, 7 + extraDigits, true);
            if (r.percent(20)) {
                s += '-';
                appendDigits(s, r, 2);
            }
            break;
        case 'L': // A1234.56
            s += st.prefix;
            appendDigits(s, r, 4 + extraDigits, true);
            s += '.';
            appendDigits(s, r, 2);
            break;
        case 'P': // ST12987
            s += st.prefix;
            appendDigits(s, r, st.digits + extraDigits, true);
            break;
        case 'V': // 1K0 615 301 AA
            appendDigits(s, r, 1, true);
            appendLetters(s, r, 1);
            appendDigits(s, r, 1);
            s += ' ';
            appendDigits(s, r, 3 + extraDigits);
            s += ' ';
            appendDigits(s, r, 3);
            if (r.percent(60)) {
                s += ' ';
                appendLetters(s, r, 1 + int(r.below(2)));
            }
            break;
        case 'T': // 11.427.001
            appendDigits(s, r, 2, true);
            s += '.';
            appendDigits(s, r, 3 + extraDigits);
            s += '.';
            appendDigits(s, r, 3);
            break;
        case 'N': // 45123678
            appendDigits(s, r, st.digits + extraDigits, true);
            break;
        case 'C': // РТ-1234.567
            s += st.prefix;
            s += '-';
            appendDigits(s, r, st.digits + extraDigits, true);
            s += '.';
            appendDigits(s, r, 3);
            break;
        case 'X': // 31245-KT
            appendDigits(s, r, 5 + extraDigits, true);
            s += '-';
            appendLetters(s, r, 2);
            break;
        case 'B': // BR 4521 B
            s += st.prefix;
            s += ' ';
            appendDigits(s, r, 4 + extraDigits, true);
            s += ' ';
            appendLetters(s, r, 1);
            break;
        default: // 12/345-67
            appendDigits(s, r, 2, true);
            s += '/';
            appendDigits(s, r, 3 + extraDigits);
            s += '-';
            appendDigits(s, r, 2);
            break;
        }
        return s;
    }

    // ITEMS. Items come in families: one part of one leaf made by 3 to 15 different producers (these
    // become the cross-reference clusters), or one item alone.
    void buildItems() {
        Rng r = rng(kItemsStream);
        const int n = itemCount();
        std::vector<Item> made;
        made.reserve(size_t(n));
        std::unordered_set<std::string> numbers;
        numbers.reserve(size_t(n) * 2);
        std::vector<int> chosen;
        while (int(made.size()) < n) {
            const int left = n - int(made.size());
            const Leaf& leaf = pickLeaf(r);
            const std::vector<int>& eligible = m_topProducers[size_t(leaf.top)];
            int k = 1;
            if (left >= 3 && !r.percent(55)) // so that about one item in ten has no analog
                k = std::min({3 + int(std::max(r.below(13), r.below(13))), left, int(eligible.size())});
            chosen = eligible;
            for (int i = 0; i < k; ++i)
                std::swap(chosen[size_t(i)],
                          chosen[size_t(i) + r.below(quint32(chosen.size()) - quint32(i))]);
            const int did = r.pick(leaf.descriptions);
            if (k >= 3)
                m_clusters.push_back({int(made.size()), k});
            for (int i = 0; i < k; ++i) {
                const int pid = chosen[size_t(i)];
                std::string num = makeNumber(pid, r, 0);
                for (int attempt = 1; numbers.count(num); ++attempt)
                    num = makeNumber(pid, r, attempt / 16);
                numbers.insert(num);
                made.push_back({std::move(num), leaf.cid, pid, did});
            }
        }
        // Keys run category by category, in random order within a category.
        std::vector<std::pair<quint64, int>> order(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            order[size_t(i)] = {(quint64(made[size_t(i)].cid) << 32) | r.below(0xFFFFFFFFu), i};
        std::sort(order.begin(), order.end());
        m_idOf.resize(size_t(n));
        for (int id = 1; id <= n; ++id)
            m_idOf[size_t(order[size_t(id - 1)].second)] = id;
        m_model.items.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            m_model.items[size_t(m_idOf[size_t(i)] - 1)] = std::move(made[size_t(i)]);
    }

    // exchange: each family becomes a connected graph that is a chain of its members plus extra links
    // between members at most w apart in the chain, so members far apart are analogs only through
    // others. Links are budgeted to about three pairs per item overall.
    void buildPairs() {
        Rng r = rng(kPairsStream);
        const qint64 budget = 3 * qint64(itemCount());
        qint64 clustered = 0;
        for (const Cluster& c : m_clusters)
            clustered += c.size;
        auto& pairs = m_model.pairs;
        pairs.reserve(size_t(budget + budget / 100));
        qint64 done = 0;
        std::vector<std::pair<int, int>> extra;
        auto link = [&](int a, int b) {
            const int ida = m_idOf[size_t(a)], idb = m_idOf[size_t(b)];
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
        for (const Cluster& c : m_clusters) {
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

    void buildGroups() {
        for (std::string_view line : splitLines(data::groupTable())) {
            const auto f = splitFields(line);
            m_model.groups.push_back({int(m_model.groups.size()) + 1, std::string(f[0]), toInt(f[1])});
        }
    }

    // REAL_PRICE as the distributor's prices file gives it: the retail price less the group's discount
    // (DISC_VAL, a fraction), raised by roundRetailPrice.
    static qint64 discounted(qint64 price, int percent) {
        const double fraction = roundMoney(percent / 100.0);
        return qRound64(roundRetailPrice((1 - fraction) * (double(price) / 100.0)) * 100.0);
    }

    // OUR_ITEMS with PRICE, GR_ID and REAL_PRICE for about 85 % of the items.
    void buildPrices() {
        Rng r = rng(kPricesStream);
        const int basic = 1;
        const int sale = int(m_model.groups.size());
        std::vector<const Leaf*> leafOf(m_model.categories.size() + 1, nullptr);
        for (const Leaf& leaf : m_leaves)
            leafOf[size_t(leaf.cid)] = &leaf;
        m_model.prices.reserve(size_t(itemCount()) * 9 / 10);
        for (size_t i = 0; i < m_model.items.size(); ++i) {
            if (!r.percent(85))
                continue;
            const Item& item = m_model.items[i];
            const Leaf& leaf = *leafOf[size_t(item.cid)];
            const qint64 span = qint64(leaf.highest - leaf.lowest) * 100;
            const qint64 u = qint64(r.below(1 << 16)) * qint64(r.below(1 << 16));
            qint64 price = qint64(leaf.lowest) * 100 + ((span * u) >> 32);
            price = price * m_styles[size_t(item.pid - 1)].priceFactor / 100;
            if (r.percent(60))
                price -= price % 100;
            price = std::clamp<qint64>(price, 5000, 15000000);
            int group = m_topGroup[size_t(leaf.top)];
            const quint32 g = r.below(100);
            if (g < 3)
                group = sale;
            else if (g < 10)
                group = basic;
            PriceRow row;
            row.id = int(i) + 1;
            row.groupId = group;
            row.price = price;
            row.realPrice = discounted(price, m_model.groups[size_t(group - 1)].percent);
            m_model.prices.push_back(row);
        }
    }

    // SPEC_PRICES and OUR_ITEMS.SPEC_PRICE for about 1 % of the price rows; REAL_PRICE follows.
    void buildSpecialPrices() {
        Rng r = rng(kSpecialPricesStream);
        for (PriceRow& row : m_model.prices) {
            if (!r.perMille(10))
                continue;
            row.specPrice = std::max<qint64>(1, (row.price * r.between(70, 92) + 50) / 100);
            row.realPrice = row.specPrice;
            m_model.specialPrices.push_back({row.id, row.specPrice});
        }
    }

    // OUR_ITEMS.BONUS for about 0.5 % of the price rows.
    void buildPromotions() {
        Rng r = rng(kPromotionsStream);
        for (std::string_view line : splitLines(data::promotionList()))
            m_model.promotions.emplace_back(line);
        for (PriceRow& row : m_model.prices) {
            if (r.perMille(5))
                row.bonus = qint16(r.below(quint32(m_model.promotions.size())));
        }
    }

    static quint8 stockLevel(int qty) { return quint8(qty <= 20 ? qty : (qty <= 50 ? 21 : 22)); }

    // OUR_ITEMS.OST and OST_DEP and REMS_DEPART as the customer's remains file writes them. The customer's
    // branch file is an ordinary one ("MSK.prm"), which gives every price row three rows in this order:
    // "Ожидается" (ORD 11), "Прочие филиалы" (10) and "Киев" (1).
    void buildRemains() {
        Rng r = rng(kRemainsStream);
        auto& texts = m_model.stockTexts;
        for (int q = 0; q <= 20; ++q)
            texts.push_back(std::to_string(q));
        texts.push_back("21-50");
        texts.push_back(">50");
        m_model.departs = {"Ожидается", "Прочие филиалы", "Киев"};

        m_model.remains.reserve(m_model.prices.size() * 3);
        for (PriceRow& row : m_model.prices) {
            const quint32 x = r.below(100);
            int network = 0;
            if (x >= 12 && x < 62)
                network = 1 + int(std::min(r.below(20), r.below(20)));
            else if (x >= 62 && x < 82)
                network = r.between(21, 50);
            else if (x >= 82)
                network = r.between(51, 400);
            int own = 0;
            if (network > 0 && !r.percent(30))
                own = 1 + int(r.below(quint32(std::max(1, network / 2))));
            row.ost = stockLevel(network);
            row.ostDep = stockLevel(own);

            const quint8 expected = quint8(r.below(21));
            const quint8 others = stockLevel(int(r.below(quint32(network + 1))));
            const quint8 kiev = stockLevel(int(r.below(quint32(network / 2 + 1))));
            m_model.remains.push_back({row.id, 0, expected, 11});
            m_model.remains.push_back({row.id, 1, others, 10});
            m_model.remains.push_back({row.id, 2, kiev, 1});
        }
    }

    void buildCustomer() {
        Customer& c = m_model.customer;
        c.name = "ООО «Демо-Авто»";
        c.postCode = "109052";
        c.city = "Москва";
        c.address = "ул. Складская, д. 7, стр. 2";
        c.phone = "+7 (495) 555-01-42";
        c.email = "zakaz@demo-avto.example";
        c.recipient = "orders@velotrix.example";
        c.pokArt = "D0042";
        c.pokV = "01";
        c.branch = "MSK";
        c.branchDescr = "Москва";
        c.version = "demo-1";
    }

    // ZAKAZ and TOV: an invoiced order, a sent order and a draft, on items of the price list.
    void buildOrders() {
        Rng r = rng(kOrdersStream);
        const auto& prices = m_model.prices;
        struct Plan {
            const char* date;
            int status;
            int lines;
        };
        const Plan plans[] = {
            {"2026-11-03T10:24:15", 2, 5},
            {"2026-11-28T16:05:40", 1, 4},
            {"2026-12-10T09:41:02", 0, 3},
        };
        constexpr std::array<const char*, 4> notes = {"Срочно", "Под заказ клиента", "Уточнить наличие",
                                                      "Доставить вместе с остальным"};
        std::unordered_set<int> used;
        for (const Plan& plan : plans) {
            if (prices.size() < 16)
                return;
            Order order;
            order.id = int(m_model.orders.size()) + 1;
            order.date = plan.date;
            order.status = plan.status;
            for (int i = 0; i < plan.lines; ++i) {
                const PriceRow* row = &r.pick(prices);
                while (used.count(row->id))
                    row = &r.pick(prices);
                used.insert(row->id);
                OrderLine line;
                line.itemId = row->id;
                line.qty = r.between(1, 6);
                line.price = row->realPrice;
                if (r.percent(30))
                    line.info = r.pick(notes);
                if (plan.status == 2) {
                    line.realQty = i == 1 ? line.qty - 1 : line.qty;
                    line.realPrice = line.price;
                }
                order.lines.push_back(line);
            }
            if (plan.status == 2)
                order.invoice = "СЧ-004517";
            m_model.orders.push_back(std::move(order));
        }
    }

    Options m_options;
    Progress m_progress;
    Model m_model;
    std::vector<int> m_topGroup; // discount group key of each top-level category
    std::vector<Leaf> m_leaves;
    std::vector<quint32> m_leafWeights; // running sums
    std::vector<NumberStyle> m_styles;
    std::vector<std::vector<int>> m_topProducers;
    std::vector<Cluster> m_clusters;
    std::vector<int> m_idOf; // item key by position in generation order
};

} // namespace

Model generateModel(const Options& options, const Progress& progress) {
    return Builder(options, progress).run();
}

} // namespace demo
