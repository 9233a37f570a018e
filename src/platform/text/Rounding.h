#pragma once

#include <QString>

// The integer part of x (truncated toward zero), plus 1 when x minus that part is at least 0.5.
// For negative x the fraction is never positive, so -2.5 gives -2 and -2.7 gives -2. Values outside
// the int range saturate; NaN gives 0.
int roundHalfUp(double x);

// floor(x × 10^n + 0.5) ÷ 10^n; n may be negative (n = -2 rounds to hundreds).
double roundToDigits(int n, double x);

// True when the text holds at least one of the digits 0-9; false for empty text.
bool hasDigit(const QString& text);

// Money as stored: rounded half away from zero to four decimals.
double roundMoney(double x);
