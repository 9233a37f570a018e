#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// Display formats of the Russian locale: decimal comma, a plain space between thousands.
// Rounding is half away from zero on the value read to 15 significant digits, so a stored 1.005 shows
// as "1,01" although its binary value lies just below.

// The value rounded half away from zero to the given decimals (0..15), by the rule above.
double roundDecimal(double x, int decimals);

// Two decimals with thousands separated: 1234.56 -> "1 234,56", -1234.5 -> "-1 234,50".
QString formatMoney(double x);
// Whole number with thousands separated: 1234 -> "1 234".
QString formatCount(qint64 n);
// decimals (negative counts as 0) after a comma; no comma when 0. A value that rounds to zero has no
// sign. NaN and infinities show as "NAN", "INF", "-INF".
QString formatNumber(double x, int decimals);

// "dd.MM.yyyy"; empty for an invalid date.
QString formatDate(const QDate& date);
// "dd.MM.yyyy hh:mm:ss"; empty for an invalid date-time.
QString formatDateTime(const QDateTime& dateTime);

// Reads "1 234,56", "1234.56", "1234,56", "-5", ",5": an optional sign, digits grouped by spaces in
// threes or not grouped, one decimal comma or point. Surrounding blanks are ignored. On success
// stores the value in *value (when value is not null) and returns true; otherwise leaves it alone.
bool parseRussianNumber(const QString& text, double* value);

// Whether the value holds a number of a numeric type (not text that reads as one).
bool isNumericValue(const QVariant& value);
