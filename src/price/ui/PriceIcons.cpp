/*
 * Draws the price window's tool bar and grid pictures with QPainter, so no image files are needed.
 * priceIcon makes a transparent square, insets a working rectangle by a tenth of the size on each
 * side, and switches on the kind. The basket, funnel and arrow kinds go to shared helpers, and
 * their paired kinds add an overlay on top. Most colours are fixed RGB values. The Tree and Find
 * line work takes the palette's text colour instead.
 */
#include "price/ui/PriceIcons.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

// Basket body: a trapezoid from 35% of the height down to the bottom, narrowed by 15% of the width
// at each lower corner. It is filled tan with a brown outline.
void drawBasket(QPainter& p, const QRectF& r) {
    QPainterPath body;
    body.moveTo(r.left(), r.top() + r.height() * 0.35);
    body.lineTo(r.right(), r.top() + r.height() * 0.35);
    body.lineTo(r.right() - r.width() * 0.15, r.bottom());
    body.lineTo(r.left() + r.width() * 0.15, r.bottom());
    body.closeSubpath();
    p.setPen(QPen(QColor(90, 60, 20), 1.5));
    p.setBrush(QColor(214, 170, 90));
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    // Handle arc over the middle half of the width. QPainter angles are in sixteenths of a degree,
    // so 0 to 180*16 is the upper half-circle.
    p.drawArc(QRectF(r.left() + r.width() * 0.25, r.top(), r.width() * 0.5, r.height() * 0.7), 0, 180 * 16);
}

// Funnel: a full-width top edge tapers to a spout 20% of the width wide at the centre line. The
// spout's left side stops 15% of the height above the bottom, giving a slanted tip. The outline is
// the fill colour darkened.
void drawFunnel(QPainter& p, const QRectF& r, const QColor& colour) {
    QPainterPath funnel;
    funnel.moveTo(r.left(), r.top());
    funnel.lineTo(r.right(), r.top());
    funnel.lineTo(r.center().x() + r.width() * 0.1, r.center().y());
    funnel.lineTo(r.center().x() + r.width() * 0.1, r.bottom());
    funnel.lineTo(r.center().x() - r.width() * 0.1, r.bottom() - r.height() * 0.15);
    funnel.lineTo(r.center().x() - r.width() * 0.1, r.center().y());
    funnel.closeSubpath();
    p.setPen(QPen(colour.darker(160), 1.2));
    p.setBrush(colour);
    p.drawPath(funnel);
}

// Red for a rise, green for a fall: mid tones that read on light and dark rows alike.
void drawPriceArrow(QPainter& p, const QRectF& r, bool up) {
    // The neck sits at half height and the head spans 90% of the width, with a shaft of 34%. For a
    // 10-pixel-wide rectangle: head from cx-4.5 to cx+4.5, shaft from cx-1.7 to cx+1.7.
    QPainterPath arrow;
    const qreal cx = r.center().x(), w = r.width(), h = r.height();
    const qreal tip = up ? r.top() : r.bottom(), base = up ? r.bottom() : r.top();
    const qreal neck = up ? r.top() + h * 0.5 : r.bottom() - h * 0.5;
    arrow.moveTo(cx, tip);
    arrow.lineTo(cx + w * 0.45, neck);
    arrow.lineTo(cx + w * 0.17, neck);
    arrow.lineTo(cx + w * 0.17, base);
    arrow.lineTo(cx - w * 0.17, base);
    arrow.lineTo(cx - w * 0.17, neck);
    arrow.lineTo(cx - w * 0.45, neck);
    arrow.closeSubpath();
    const QColor colour = up ? QColor(214, 48, 49) : QColor(30, 160, 70);
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    p.drawPath(arrow);
}

} // namespace

QPixmap priceIcon(PriceIcon kind, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // For size 32 the margin is 3.2, so r runs from 3.2 to 28.8, leaving 25.6 pixels square for
    // drawing.
    const QRectF r = QRectF(pixmap.rect()).adjusted(size * 0.1, size * 0.1, -size * 0.1, -size * 0.1);
    // Line work in the palette's text colour, so that it shows on a dark tool bar as on a light one.
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    const QPen dark(ink, 1.5);
    switch (kind) {
    case PriceIcon::BasketAdd:
    case PriceIcon::BasketView:
        // The basket is pushed down by a fifth of r's height, which leaves the top-right corner
        // free for the badge.
        drawBasket(p, r.adjusted(0, r.height() * 0.2, 0, 0));
        p.setPen(QPen(kind == PriceIcon::BasketAdd ? QColor(0, 130, 0) : QColor(0, 70, 160), 2.5));
        if (kind == PriceIcon::BasketAdd) {
            // Green plus, centred at 80% of the width and 20% of the height, with arms 40% of r
            // long.
            p.drawLine(QPointF(r.right() - r.width() * 0.2, r.top()),
                       QPointF(r.right() - r.width() * 0.2, r.top() + r.height() * 0.4));
            p.drawLine(QPointF(r.right() - r.width() * 0.4, r.top() + r.height() * 0.2),
                       QPointF(r.right(), r.top() + r.height() * 0.2));
        } else {
            p.drawEllipse(QRectF(r.right() - r.width() * 0.4, r.top(), r.width() * 0.3, r.height() * 0.3));
        }
        break;
    case PriceIcon::Tree: {
        p.setPen(dark);
        const qreal x0 = r.left() + r.width() * 0.15;
        // Fixed 4-pixel insets, not fractions, so the trunk and the first and last branches keep
        // clear of the edge at any size.
        p.drawLine(QPointF(x0, r.top() + 4), QPointF(x0, r.bottom() - 4));
        for (int i = 0; i < 3; ++i) {
            // Three branches at the top, the middle and the bottom of the trunk. The first bar is
            // gold and the other two are blue.
            const qreal y = r.top() + 4 + i * (r.height() - 8) / 2;
            p.drawLine(QPointF(x0, y), QPointF(x0 + r.width() * 0.2, y));
            p.fillRect(QRectF(x0 + r.width() * 0.25, y - 3, r.width() * 0.55, 6),
                       i == 0 ? QColor(220, 180, 60) : QColor(90, 140, 210));
        }
        break;
    }
    case PriceIcon::List:
        for (int i = 0; i < 5; ++i) {
            // Five stripes, each a fifth of the height less a 3-pixel gap. The top stripe is blue,
            // like a selected row.
            const qreal y = r.top() + i * r.height() / 5;
            p.fillRect(QRectF(r.left(), y + 1, r.width(), r.height() / 5 - 3),
                       i == 0 ? QColor(90, 140, 210) : QColor(200, 200, 200));
        }
        break;
    case PriceIcon::Find:
        p.setPen(QPen(ink, 3));
        // Lens in the top-left 60% of r. The handle runs from 52% on both axes to the bottom-right
        // corner.
        p.drawEllipse(QRectF(r.left(), r.top(), r.width() * 0.6, r.height() * 0.6));
        p.drawLine(QPointF(r.left() + r.width() * 0.52, r.top() + r.height() * 0.52), r.bottomRight());
        break;
    case PriceIcon::Filter:
    case PriceIcon::FilterOff:
        drawFunnel(p, r, QColor(70, 130, 210));
        if (kind == PriceIcon::FilterOff) {
            p.setPen(QPen(QColor(200, 0, 0), 3));
            // Red cross drawn over the bottom-right quarter of r.
            const QRectF x(r.center().x(), r.center().y(), r.width() / 2, r.height() / 2);
            p.drawLine(x.topLeft(), x.bottomRight());
            p.drawLine(x.topRight(), x.bottomLeft());
        }
        break;
    case PriceIcon::Export:
        p.setPen(QPen(QColor(20, 100, 40), 1.5));
        p.setBrush(QColor(40, 150, 70));
        p.drawRect(r);
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(r.topLeft() + QPointF(r.width() * 0.25, r.height() * 0.2),
                   r.bottomRight() - QPointF(r.width() * 0.25, r.height() * 0.2));
        p.drawLine(r.topRight() + QPointF(-r.width() * 0.25, r.height() * 0.2),
                   r.bottomLeft() + QPointF(r.width() * 0.25, -r.height() * 0.2));
        break;
    case PriceIcon::PriceUp:
    case PriceIcon::PriceDown:
        drawPriceArrow(p, r, kind == PriceIcon::PriceUp);
        break;
    }
    return pixmap;
}
