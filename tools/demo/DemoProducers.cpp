/*
 * Builds the producer list with each producer's part-number style, then makes random part numbers
 * in those styles. buildProducers reads the fixed producer table one line per producer and
 * appends, in step, a Producer to the model and a NumberStyle to draft.styles, so the producer
 * with id k always has its style at index k-1. makeNumber relies on that pairing. It also draws
 * from a caller-supplied Rng, so the order of its draws fixes the numbers that follow.
 */
#include "DemoProducers.h"

#include "DemoData.h"
#include "DemoText.h"

namespace demo {

void buildProducers(Draft& draft) {
    // A dedicated stream keeps these draws apart from those of the other build steps.
    Rng r = draft.rng(kProducersStream);
    // One list of producer ids per top category, filled below.
    draft.topProducers.assign(draft.topGroup.size(), {});
    for (std::string_view line : splitLines(data::producerTable())) {
        const auto f = splitFields(line);
        // Ids are 1-based and follow table order, matching the index of the style pushed below.
        const int id = int(draft.model.producers.size()) + 1;
        draft.model.producers.push_back({id, std::string(f[0]), std::string(f[5])});
        NumberStyle style;
        // Only the first character of the style field counts; an unknown letter falls to the
        // default layout in makeNumber.
        style.style = f[1][0];
        style.prefix = f[2];
        style.digits = toInt(f[3]);
        // Draws happen in a fixed order per line (factor, then six model numbers), so the table's
        // order fixes every producer's values.
        style.priceFactor = r.between(80, 130);
        // Four-digit model numbers that style 'O' picks from as the part before the dash.
        for (int i = 0; i < 6; ++i)
            style.models.push_back(r.between(1000, 9999));
        draft.styles.push_back(style);
        for (size_t top = 0; top < draft.topGroup.size(); ++top) {
            // Field 4 is either "*" for every top category or a set of letters where 'a' is top
            // category 0, 'b' is 1, and so on; "ac" puts the producer under categories 0 and 2.
            if (f[4] == "*" || f[4].find(char('a' + top)) != std::string_view::npos)
                draft.topProducers[top].push_back(id);
        }
    }
}

std::string makeNumber(const Draft& draft, int pid, Rng& r, int extraDigits) {
    // pid must be a 1-based id from buildProducers.
    const NumberStyle& st = draft.styles[size_t(pid - 1)];
    std::string s;
    switch (st.style) {
    case 'D': // KV-12345
        s += st.prefix;
        s += '-';
        // With prefix "KV", digits 5 and extraDigits 1 this gives "KV-" plus six digits whose
        // first is 1 to 9.
        appendDigits(s, r, st.digits + extraDigits, true);
        break;
    case 'S': // 0 986 452 041
        s += st.prefix;
        for (int i = 0; i < 3; ++i) {
            s += ' ';
            appendDigits(s, r, 3);
        }
        // Here the extra digits join the last group with no separator, so extraDigits 1 turns
        // "041" into a four-digit group.
        appendDigits(s, r, extraDigits);
        break;
    case 'O': // 2108-1003010, sometimes with a version
        appendInt(s, r.pick(st.models));
        s += '-';
        appendDigits(s, r, 7 + extraDigits, true);
        // The optional suffix takes extra draws, so later numbers from r depend on this outcome.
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
            // One or two letters, chosen by a further draw.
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

} // namespace demo
