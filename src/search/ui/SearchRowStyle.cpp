#include "search/ui/SearchRowStyle.h"

#include <QToolTip>

RowStyle searchRowStyle(const GridRow& row, bool current) {
    RowStyle style;
    style.foreground = Qt::black;
    const QVariant idPrice = row.value(QStringLiteral("idPrice"));
    if (!idPrice.isNull() && idPrice.toLongLong() != 0)
        style.background = current ? QColor(192, 220, 192) : QToolTip::palette().color(QPalette::ToolTipBase);
    else if (current)
        style.background = QColor(191, 228, 255);
    return style;
}
