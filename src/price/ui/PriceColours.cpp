/*
 * Computes row styles for the price window's grids from a row's named fields; each starts from a
 * default RowStyle and sets only what its rule calls for.
 */
#include "price/ui/PriceColours.h"

#include <QPalette>
#include <QToolTip>

QColor toolTipBackground() {
    return QToolTip::palette().color(QPalette::Inactive, QPalette::ToolTipBase);
}

RowStyle priceRowStyle(const GridRow& row, bool) {
    RowStyle style;
    const QVariant special = row.value(QStringLiteral("SPEC_PRICE"));
    // A null or non-positive SPEC_PRICE leaves the default style.
    if (!special.isNull() && special.toDouble() > 0) {
        style.foreground = kSpecialPriceText;
        style.bold = true;
    }
    return style;
}

RowStyle remainsRowStyle(const GridRow&, bool) {
    RowStyle style;
    style.background = kRemainsBackground;
    return style;
}

RowStyle analogRowStyle(const GridRow& row, bool current) {
    RowStyle style;
    if (current || row.value(QStringLiteral("PRICE")).isNull())
        return style;
    const QVariant ost = row.value(QStringLiteral("OST"));
    // OST is compared as text, so only the exact string "0" counts as no remains.
    style.background =
        !ost.isNull() && ost.toString() != QLatin1String("0") ? toolTipBackground() : kAnalogOnPriceList;
    return style;
}
