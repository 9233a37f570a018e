/*
 * Rows with a non-null, non-zero idPrice get the tooltip palette, or pale green when current.
 * Other current rows get pale blue. All remaining rows keep a default RowStyle.
 */
#include "search/ui/SearchRowStyle.h"

#include <QToolTip>

RowStyle searchRowStyle(const GridRow& row, bool current) {
    RowStyle style;
    const QVariant idPrice = row.value(QStringLiteral("idPrice"));
    if (!idPrice.isNull() && idPrice.toLongLong() != 0) {
        style.background = current ? QColor(192, 220, 192) : QToolTip::palette().color(QPalette::ToolTipBase);
        style.foreground = current ? QColor(Qt::black) : QToolTip::palette().color(QPalette::ToolTipText);
    } else if (current) {
        style.background = QColor(191, 228, 255);
        style.foreground = Qt::black;
    }
    return style;
}
