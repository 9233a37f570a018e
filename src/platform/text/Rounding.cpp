/*
 * Small numeric helpers: half-up rounding to an int or to a number of decimal places, a test for
 * decimal digits in text, and money rounding, which goes through roundDecimal so stored amounts
 * follow the same 15-significant-digit rule as the display.
 */
#include "Rounding.h"

#include "platform/text/RussianFormat.h"

#include <climits>
#include <cmath>

int roundHalfUp(double x) {
    if (std::isnan(x))
        return 0;
    const double whole = std::trunc(x);
    double result = whole;
    if (x - whole >= 0.5)
        result += 1;
    // Both range checks run on the double, so a value outside the int range never reaches
    // static_cast<int>, where the result would be undefined.
    if (result >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (result <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(result);
}

double roundToDigits(int n, double x) {
    // For negative n, dividing by 10^-n instead of multiplying by the inexact 10^n keeps whole
    // hundreds exact.
    if (n >= 0) {
        const double scale = std::pow(10.0, n);
        return std::floor(x * scale + 0.5) / scale;
    }
    const double scale = std::pow(10.0, -n);
    return std::floor(x / scale + 0.5) * scale;
}

bool hasDigit(const QString& text) {
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return true;
    return false;
}

double roundMoney(double x) {
    return roundDecimal(x, 4);
}
