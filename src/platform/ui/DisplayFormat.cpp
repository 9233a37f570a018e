/*
 * Renders a value through a display format such as "0.00," or "Всего: 0". parse splits the format
 * at its first run of digit placeholders into a prefix, a number pattern and a suffix.
 * formatDisplay then reads the value as a number, has formatNumber render it with the most
 * decimals, trims the optional zeros and removes any spaces unless the pattern groups. The
 * trimming treats the last comma as the decimal mark. isNumberFormat is the same parse, used for
 * default alignment.
 */
#include "DisplayFormat.h"

#include "platform/text/RussianFormat.h"

namespace {

bool isNumberChar(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.');
}

bool isDigitPlaceholder(QChar c) {
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

struct Pattern {
    QString prefix;
    QString suffix;
    int decimals = 0;    // places shown at most
    int minDecimals = 0; // places always shown ('0' after the point)
    bool grouped = false;
    bool valid = false;
};

// The number part is the first run of placeholder characters holding a digit placeholder.
Pattern parse(const QString& format) {
    // For "0.00,", the whole format is one run. It gives no prefix or suffix, grouping on (the
    // comma may come after the point), 2 decimals and 2 of them required.
    Pattern p;
    qsizetype start = -1;
    qsizetype end = -1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (!isNumberChar(format[i]))
            continue;
        qsizetype j = i;
        bool hasDigit = false;
        while (j < format.size() && isNumberChar(format[j])) {
            hasDigit = hasDigit || isDigitPlaceholder(format[j]);
            ++j;
        }
        if (hasDigit) {
            start = i;
            end = j;
            break;
        }
        // A run with no '0' or '#', such as a lone "." in the prefix, is skipped whole.
        i = j;
    }
    if (start < 0)
        return p;
    p.valid = true;
    p.prefix = format.left(start);
    p.suffix = format.mid(end);
    bool afterPoint = false;
    for (qsizetype i = start; i < end; ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char(',')) {
            p.grouped = true;
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (afterPoint) {
            ++p.decimals;
            // A '#' after the point adds an optional place, and a '0' makes every place up to it
            // required. So "0.#0" requires 2.
            if (c == QLatin1Char('0'))
                p.minDecimals = p.decimals;
        }
    }
    return p;
}

bool readNumber(const QVariant& value, double* out) {
    // A non-numeric value is read as Russian-formatted text. If that fails, formatDisplay shows
    // the raw text.
    if (!isNumericValue(value))
        return parseRussianNumber(value.toString(), out);
    *out = value.toDouble();
    return true;
}

} // namespace

QString formatDisplay(const QVariant& value, const QString& format) {
    if (value.isNull())
        return {};
    if (format.isEmpty())
        return value.toString();
    const Pattern p = parse(format);
    // A format with no digit placeholder is shown as it stands for any non-null value.
    if (!p.valid)
        return format;
    double x = 0;
    if (!readNumber(value, &x))
        return value.toString();

    QString number = formatNumber(x, p.decimals);
    if (p.decimals > p.minDecimals) {
        // Optional places: drop trailing zeros down to the required ones.
        const qsizetype comma = number.lastIndexOf(QLatin1Char(','));
        qsizetype keep = number.size();
        // For "0.0#" and "3,50", trimming stops at the one required place and gives "3,5".
        while (keep > comma + 1 + p.minDecimals && number[keep - 1] == QLatin1Char('0'))
            --keep;
        // When every decimal is dropped, the comma goes too. "5,00" under "0.##" becomes "5".
        if (keep == comma + 1)
            keep = comma;
        number.truncate(keep);
    }
    if (!p.grouped)
        number.remove(QLatin1Char(' '));
    return p.prefix + number + p.suffix;
}

bool isNumberFormat(const QString& format) {
    // Any format holding '0' or '#' counts, including one with a text prefix such as "Всего: 0".
    // An empty format does not.
    return parse(format).valid;
}
