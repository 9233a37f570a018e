#pragma once

#include <QtGlobal>

#include <string>
#include <string_view>
#include <vector>

// Reading the fixed tables of DemoData.h and writing numbers into generated texts.
namespace demo {

class Rng;

// The non-empty lines of text.
std::vector<std::string_view> splitLines(std::string_view text);
// The fields of a line separated by '|'.
std::vector<std::string_view> splitFields(std::string_view line);
// A field of decimal digits.
int toInt(std::string_view s);

void appendInt(std::string& s, qint64 v);
// d random decimal digits; the first is not 0 when leadingNonZero.
void appendDigits(std::string& s, Rng& rng, int d, bool leadingNonZero = false);
// n random capital Latin letters, I, O, Q and Y left out.
void appendLetters(std::string& s, Rng& rng, int n);

} // namespace demo
