/*
 * Helpers that parse the fixed data tables (lines, '|' fields, decimal numbers) and append decimal
 * or random characters to strings. The parsers return views into the text they are given, so that
 * text must outlive their results.
 */
#include "DemoText.h"

#include "Rng.h"

#include <cstdio>

namespace demo {

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> out;
    // A final line without '\n' is still taken, since find returns npos and substr keeps the rest.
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
        // Empty fields are kept, so "a||b" gives three fields with an empty middle one, and a line
        // with k bars always gives k+1 fields.
        out.push_back(line.substr(0, end));
        if (end == std::string_view::npos)
            return out;
        line.remove_prefix(end + 1);
    }
}

int toInt(std::string_view s) {
    int v = 0;
    // No sign or check: each character is taken as a digit, so "042" gives 42.
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

void appendInt(std::string& s, qint64 v) {
    // 24 bytes hold any 64-bit value with its sign and terminator.
    char buf[24];
    const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
    s.append(buf, size_t(n));
}

void appendDigits(std::string& s, Rng& rng, int d, bool leadingNonZero) {
    for (int i = 0; i < d; ++i)
        s.push_back(char('0' + ((i == 0 && leadingNonZero) ? 1 + rng.below(9) : rng.below(10))));
}

namespace {

// 22 letters, so each appendLetters draw is below(22).
constexpr std::string_view kLetters = "ABCDEFGHJKLMNPRSTUVWXZ";

} // namespace

void appendLetters(std::string& s, Rng& rng, int n) {
    for (int i = 0; i < n; ++i)
        s.push_back(kLetters[rng.below(quint32(kLetters.size()))]);
}

} // namespace demo
