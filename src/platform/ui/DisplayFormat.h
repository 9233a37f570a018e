#pragma once

#include <QString>
#include <QVariant>

// Display formats of grid cells and footers, written as the catalogue's grids give them: an optional
// literal prefix, a number part of '0' and '#' digits with an optional ',' (thousands grouped) and
// '.' (decimal comma follows), and an optional literal suffix. "0," -> "1 234", "0.00," -> "1 234,56",
// "0,%" -> "15%", "Всего: 0" -> "Всего: 1234". '#' after the point is an optional digit.
// An empty format shows the value's text unchanged.
inline const QString kFormatInteger = QStringLiteral("0,");
inline const QString kFormatMoney = QStringLiteral("0.00,");
inline const QString kFormatPercent = QStringLiteral("0,%");
inline const QString kFormatCount = QStringLiteral("Всего: 0");

// NULL shows as the empty text; a value that does not read as a number is shown unchanged.
QString formatDisplay(const QVariant& value, const QString& format);

// Whether the format shows numbers (right-aligned by default).
bool isNumberFormat(const QString& format);
