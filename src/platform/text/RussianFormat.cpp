/*
 * Formats and parses numbers the Russian way. roundedDigits prints a value to 15 significant
 * digits and rounds that decimal text, so rounding acts on what would be printed rather than on
 * the binary value. integerPart and fractionPart read the whole and fractional digits out of the
 * resulting Decimal, padding with zeros. roundDecimal reads those digits back into a double, while
 * formatNumber adds the sign, thousands spaces and a decimal comma. parseRussianNumber runs the
 * other way: it checks grouping and separators one character at a time and hands a plain dotted
 * string to from_chars.
 */
#include "RussianFormat.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr int kSignificantDigits = 15;
constexpr int kMaxDecimals = 15;

// |x| rounded to `decimals` places: the digits and the position of the decimal point within them
// (value = 0.digits × 10^point). x must be finite.
struct Decimal {
    std::string digits;
    int point = 0;
};

// Example: x = 1234.5678, decimals = 2 prints "1.23456780000000e+03", so digits =
// "123456780000000" and point = 4. keep = 6, and digits[6] = '7' rounds up, which gives "123457",
// that is 1234.57.
Decimal roundedDigits(double x, int decimals) {
    char buf[48];
    // "d.ddddddddddddddde±XX": the value to 15 significant digits.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific,
                                   kSignificantDigits - 1);
    const std::string_view text(buf, res.ptr - buf);
    const auto e = text.find('e');
    int exponent = 0;
    // from_chars does not accept a leading '+', so that sign is skipped; a '-' is kept and parsed
    // as part of the exponent.
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);

    Decimal d;
    d.digits.reserve(kSignificantDigits + 1);
    for (char c : text.substr(0, e))
        if (c != '.')
            d.digits.push_back(c);
    // d.e × 10^exponent equals 0.de × 10^(exponent+1); for example 1.23e+03 is 0.123 × 10^4.
    d.point = exponent + 1;

    const int keep = d.point + decimals;
    // The last digit to keep lies at or beyond the 15 stored digits, so there is nothing to cut.
    if (keep >= static_cast<int>(d.digits.size()))
        return d;
    // The rounding position lies more than one place left of the first significant digit, so even
    // a round-up cannot reach it: 0.0004 to 2 decimals gives point -3 and keep -1.
    if (keep < 0)
        return Decimal{"0", 1};

    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    // The carry runs left over the nines. 9.996 to 2 decimals keeps "999", which all become '0',
    // and a leading '1' then gives "1000" with point 2, that is 10.00. With keep = 0, 0.005 to 2
    // decimals becomes "1" with point -1, that is 0.01.
    if (up) {
        int i = keep - 1;
        for (; i >= 0 && d.digits[i] == '9'; --i)
            d.digits[i] = '0';
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        }
    }
    // This is reached when keep was 0 and the dropped digit was below '5'.
    if (d.digits.empty())
        return Decimal{"0", 1};
    return d;
}

// Positions before the first stored digit or after the last read as '0'. This supplies the leading
// zeros of small values and the trailing zeros of short ones.
char digitAt(const Decimal& d, int index) {
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[index] : '0';
}

// A point of 0 or less means |x| < 1. Leading zeros are stripped, and an all-zero part gives "0".
std::string integerPart(const Decimal& d) {
    if (d.point <= 0)
        return "0";
    std::string s;
    s.reserve(d.point);
    for (int i = 0; i < d.point; ++i)
        s.push_back(digitAt(d, i));
    const auto first = s.find_first_not_of('0');
    return first == std::string::npos ? "0" : s.substr(first);
}

// Example: digits "1" with point -1 and 2 decimals reads positions -1 and 0, giving "01", that is
// 0.01.
std::string fractionPart(const Decimal& d, int decimals) {
    std::string s;
    s.reserve(decimals);
    for (int i = 0; i < decimals; ++i)
        s.push_back(digitAt(d, d.point + i));
    return s;
}

bool allZero(const std::string& s) {
    return s.find_first_not_of('0') == std::string::npos;
}

// A space goes before each digit that has a multiple of three digits after it: "1234567" has n =
// 7, so spaces go before i = 1 and i = 4, giving "1 234 567".
QString groupThousands(const std::string& digits) {
    QString out;
    out.reserve(static_cast<qsizetype>(digits.size() + digits.size() / 3));
    const auto n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out.append(QLatin1Char(' '));
        out.append(QLatin1Char(digits[i]));
    }
    return out;
}

int clampDecimals(int decimals) {
    return decimals < 0 ? 0 : (decimals > kMaxDecimals ? kMaxDecimals : decimals);
}

bool isGroupSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

} // namespace

// The rounded decimal text is parsed back with from_chars, and the sign is put back afterwards
// because the digits hold |x|.
double roundDecimal(double x, int decimals) {
    if (!std::isfinite(x))
        return x;
    decimals = clampDecimals(decimals);
    const Decimal d = roundedDigits(x, decimals);
    std::string s = integerPart(d);
    if (decimals > 0)
        s += '.' + fractionPart(d, decimals);
    double value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value);
    return x < 0 ? -value : value;
}

QString formatNumber(double x, int decimals) {
    if (std::isnan(x))
        return QStringLiteral("NAN");
    if (std::isinf(x))
        return x < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    decimals = clampDecimals(decimals);
    const Decimal d = roundedDigits(x, decimals);
    const std::string whole = integerPart(d);
    const std::string fraction = fractionPart(d, decimals);

    QString out;
    // The sign is shown only when some printed digit is non-zero, so -0.004 with 2 decimals prints
    // "0,00".
    if (x < 0 && !(allZero(whole) && allZero(fraction)))
        out.append(QLatin1Char('-'));
    out.append(groupThousands(whole));
    if (decimals > 0) {
        out.append(QLatin1Char(','));
        out.append(QLatin1String(fraction.data(), static_cast<qsizetype>(fraction.size())));
    }
    return out;
}

QString formatMoney(double x) {
    return formatNumber(x, 2);
}

QString formatCount(qint64 n) {
    const std::string text = std::to_string(n);
    // The '-' from to_string is stripped before grouping, so it never counts as a digit. This also
    // works for the smallest qint64.
    if (n < 0)
        return QLatin1Char('-') + groupThousands(text.substr(1));
    return groupThousands(text);
}

QString formatDate(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString formatDateTime(const QDateTime& dateTime) {
    return dateTime.isValid() ? dateTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
}

// Example "1 234,56": '1' makes intDigits 1. The space is accepted because the first group has at
// most 3 digits, and groupDigits becomes 0. "234" brings groupDigits to 3, so the comma is
// allowed. The plain string ends as "1234.56".
bool parseRussianNumber(const QString& text, double* value) {
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }

    std::string plain;
    plain.reserve(static_cast<std::size_t>(s.size()));
    int intDigits = 0;
    int fracDigits = 0;
    int groupDigits = -1; // digits since the last group space; -1 before the first one
    bool afterSpace = false;
    bool afterPoint = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            plain.push_back(static_cast<char>(c.unicode()));
            if (afterPoint) {
                ++fracDigits;
            } else {
                ++intDigits;
                if (groupDigits >= 0)
                    ++groupDigits;
            }
            afterSpace = false;
        } else if (isGroupSpace(c)) {
            // Only between digits of the whole part, with a first group of 1-3 digits and 3 after.
            if (afterPoint || afterSpace || intDigits == 0)
                return false;
            // Before the first space the whole part so far must have 1 to 3 digits; each later
            // space needs exactly 3 digits since the previous one, so "1234 567" and "1 23 456"
            // fail.
            if (groupDigits < 0 ? intDigits > 3 : groupDigits != 3)
                return false;
            groupDigits = 0;
            afterSpace = true;
        } else if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            // Only one decimal separator is allowed. It may not follow a space directly, and it
            // must close a complete group of three when the whole part is grouped.
            if (afterPoint || afterSpace || (groupDigits >= 0 && groupDigits != 3))
                return false;
            plain.push_back('.');
            afterPoint = true;
        } else {
            return false;
        }
    }
    // Text with no digits at all, such as "-" or ",", is rejected.
    if (afterSpace || intDigits + fracDigits == 0)
        return false;
    // Without a fraction, the last group still has to hold 3 digits: "12 34" fails here.
    if (!afterPoint && groupDigits >= 0 && groupDigits != 3)
        return false;

    // A leading point is padded and a trailing one dropped, so ",5" becomes "0.5" and "5," becomes
    // "5".
    if (plain.front() == '.')
        plain.insert(plain.begin(), '0');
    if (plain.back() == '.')
        plain.pop_back();
    double parsed = 0;
    const auto res = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
    // Values from_chars cannot represent, such as those out of range, fail here, and *value is
    // left as it was.
    if (res.ec != std::errc() || res.ptr != plain.data() + plain.size())
        return false;
    if (value)
        *value = negative ? -parsed : parsed;
    return true;
}

// Only the stored type is checked: a QString "5" gives false, and so do types not listed, such as
// bool.
bool isNumericValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}
