/*
 * Builds DESCRS, the distinct part names of each leaf. A name is the leaf's base name plus
 * gendered adjectives chosen by its qualifier letters, an optional size text chosen by its size
 * kind and an optional set note. buildDescriptions sets each leaf's name count from its share of
 * the total weight and calls describe repeatedly. When retries keep giving duplicates it adds a
 * running model number. New keys go to the model and to the leaf's list, which buildItems later
 * draws from, so this step must run after the categories and before the items.
 */
#include "DemoPartNames.h"

#include "DemoText.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace demo {

namespace {

// Adjective forms by the part name's gender: masculine, feminine, neuter, plural.
using Forms = std::array<const char*, 4>;
// Entries follow the gender index 0 to 3, the position of the letter in "mfnp" in buildCategories.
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
    // Each case writes the text for one size-kind letter. Any other letter, including 'n' for no
    // size, falls to the default "исп. N" variant.
    switch (kind) {
    case 'd':
        s += "d=";
        appendInt(s, rng.between(8, 160));
        s += " мм";
        break;
    case 'L':
        s += "L=";
        // L is always a multiple of 5 mm.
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
        // The power is drawn in tenths and printed with a decimal comma, e.g. 15 tenths gives "1,5
        // кВт".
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
        // M5 always takes the 0,8 pitch; other sizes take one of the other three pitches, offset
        // by 1 to skip it.
        s += size == 5 ? kThreadPitch[0] : kThreadPitch[1 + rng.below(3)];
        if (rng.percent(50)) {
            s += ", L=";
            appendInt(s, rng.between(2, 24) * 5);
            s += " мм";
        }
        break;
    }
    case 'o':
        // Engine oil viscosity such as "5W-30": the first number is 0, 5, 10 or 15, the second 20
        // to 60 in steps of 10.
        appendInt(s, int(rng.below(4)) * 5);
        s += "W-";
        appendInt(s, 20 + int(rng.below(5)) * 10);
        s += ", ";
        // The offset 1 skips the "0,5" volume, so oils come in 1 to 10 litres.
        s += kVolumes[1 + rng.below(7)];
        s += " л";
        break;
    case 'g':
        // Gear oil grades run 70W to 85W in steps of 5, paired with 80, 90 or 140.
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
        // A belt text such as "6PK1200": rib count, then a length that is a multiple of 5.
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

// One part name of the leaf: its part with some of its qualifiers, often a size, sometimes a set.
std::string describe(const Leaf& leaf, Rng& r) {
    std::string s(leaf.base);
    const int g = leaf.gender;
    // Qualifiers are tested in a fixed order with fixed chances. Each added pair picks one of two
    // opposite adjectives at 50 % and uses the leaf's gender for the form.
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
    // The reinforced form has no opposite, so it is added directly rather than through add.
    if (has('R') && r.percent(15)) {
        s += ' ';
        s += kReinforced[size_t(g)];
    }
    // Leaves with a real size kind get a size 85 % of the time; 'n' leaves get the default variant
    // text only 40 % of the time.
    if (r.percent(leaf.size == 'n' ? 40 : 85)) {
        s += ", ";
        appendSize(s, leaf.size, r);
    }
    if (has('K') && r.percent(20))
        s += r.percent(70) ? ", комплект" : ", к-т 2 шт.";
    return s;
}

} // namespace

// DESCRS: part names under the leaves, about one per eight items, distinct within a leaf.
void buildDescriptions(Draft& draft) {
    Rng r = draft.rng(kDescriptionsStream);
    // The target total is one name per eight items, but never fewer than two per leaf.
    const qint64 wanted = std::max<qint64>(qint64(draft.leaves.size()) * 2, draft.itemCount / 8);
    const qint64 totalWeight = draft.leafWeights.empty() ? 1 : draft.leafWeights.back();
    std::unordered_set<std::string> seen;
    for (Leaf& leaf : draft.leaves) {
        // A leaf's share is proportional to its weight, with at least 2. For example, a target of
        // 3750 and weight 3 out of 300 gives 37. The fallback weight of 1 only keeps the division
        // defined.
        const int count = std::max<int>(2, int(wanted * leaf.weight / totalWeight));
        // Names need only be distinct within one leaf, so the seen set restarts for each leaf.
        seen.clear();
        int variant = 0;
        for (int i = 0; i < count; ++i) {
            std::string text = describe(leaf, r);
            // After four plain retries a model suffix is added. Since variant only grows within
            // the leaf and plain names never end in such a suffix, the suffixed text is new.
            for (int attempt = 0; attempt < 4 && seen.count(text); ++attempt)
                text = describe(leaf, r);
            while (seen.count(text)) {
                text = describe(leaf, r);
                text += ", мод. ";
                appendInt(text, ++variant);
            }
            seen.insert(text);
            // Description keys are positions + 1 across all leaves together.
            const int id = int(draft.model.descriptions.size()) + 1;
            draft.model.descriptions.push_back({id, leaf.cid, std::move(text)});
            leaf.descriptions.push_back(id);
        }
    }
}

} // namespace demo
