/*
 * Implements a two-sided splitter whose custom Handle draws a hot spot with an arrow; a click
 * there becomes clickHotSpot, while drags elsewhere pass on to QSplitter. The splitter keeps the
 * first side's share in percent and reapplies it through applyShare on every resize. setPosition,
 * setHotSpotOpen and user drags (onMoved) update that share, the open flag and the positions kept
 * for reopening. m_applying marks the moments when the code itself sets sizes, so onMoved ignores
 * them.
 */
#include "price/ui/HotSpotSplitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

namespace {

constexpr int kHandleWidth = 7;
// Length of the hot spot along the handle; it is cut to the handle's own length when the handle is
// shorter.
constexpr int kHotSpotLength = 60;

} // namespace

// The handle with the hot spot drawn in its middle; a click there toggles, elsewhere it drags as usual.
class HotSpotSplitter::Handle : public QSplitterHandle {
public:
    Handle(Qt::Orientation orientation, HotSpotSplitter* parent)
        : QSplitterHandle(orientation, parent), m_splitter(parent) {
        // Tracking lets mouseMoveEvent change the cursor over the hot spot while no button is
        // pressed.
        setMouseTracking(true);
    }

    QRect hotSpot() const {
        if (orientation() == Qt::Horizontal) {
            // Worked example: on a handle 300 high, the spot runs from y 120 to y 180 across the
            // full width.
            const int len = std::min(kHotSpotLength, height());
            return QRect(0, (height() - len) / 2, width(), len);
        }
        const int len = std::min(kHotSpotLength, width());
        return QRect((width() - len) / 2, 0, len, height());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QSplitterHandle::paintEvent(event);
        QPainter p(this);
        // Shrunk by one pixel so that drawRect's outline stays inside the spot.
        const QRect spot = hotSpot().adjusted(0, 0, -1, -1);
        p.fillRect(spot, palette().color(QPalette::Mid));
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(spot);
        // The arrow points where the second side goes: towards it while open, back while closed.
        const QPoint c = spot.center();
        const int d = m_splitter->isHotSpotOpen() ? 1 : -1;
        QPolygon arrow;
        if (orientation() == Qt::Horizontal)
            arrow << QPoint(c.x() - 2 * d, c.y() - 4) << QPoint(c.x() + 2 * d, c.y())
                  << QPoint(c.x() - 2 * d, c.y() + 4);
        else
            arrow << QPoint(c.x() - 4, c.y() - 2 * d) << QPoint(c.x(), c.y() + 2 * d)
                  << QPoint(c.x() + 4, c.y() - 2 * d);
        p.setBrush(palette().color(QPalette::WindowText));
        p.setPen(Qt::NoPen);
        p.drawPolygon(arrow);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // A left press inside the spot is kept here; the base handler never sees it, so no drag
        // starts.
        if (event->button() == Qt::LeftButton && hotSpot().contains(event->position().toPoint())) {
            m_spotPressed = true;
            event->accept();
            return;
        }
        QSplitterHandle::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        setCursor(hotSpot().contains(event->position().toPoint())
                      ? Qt::PointingHandCursor
                      : (orientation() == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor));
        // While a spot press is held, moves are not passed on, so the split does not follow the
        // mouse.
        if (!m_spotPressed)
            QSplitterHandle::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (m_spotPressed) {
            m_spotPressed = false;
            // Toggles only when the button is released still inside the spot; moving out before
            // release cancels the click.
            if (hotSpot().contains(event->position().toPoint()))
                m_splitter->clickHotSpot();
            event->accept();
            return;
        }
        QSplitterHandle::mouseReleaseEvent(event);
    }

private:
    HotSpotSplitter* m_splitter;
    bool m_spotPressed = false;
};

HotSpotSplitter::HotSpotSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
    setHandleWidth(kHandleWidth);
    // No side collapses by default; applyShare and setPosition then allow only the second side to
    // collapse.
    setChildrenCollapsible(false);
    connect(this, &QSplitter::splitterMoved, this, &HotSpotSplitter::onMoved);
}

QSplitterHandle* HotSpotSplitter::createHandle() {
    return new Handle(orientation(), this);
}

// Sums the sides' sizes. Before layout has given them sizes, it falls back to the widget's length
// less one handle: 500 wide with two children gives 493.
int HotSpotSplitter::available() const {
    const QList<int> s = sizes();
    int total = 0;
    for (int v : s)
        total += v;
    if (total > 0)
        return total;
    const int whole = orientation() == Qt::Horizontal ? width() : height();
    return std::max(0, whole - (count() > 1 ? handleWidth() : 0));
}

int HotSpotSplitter::position() const {
    const QList<int> s = sizes();
    return s.isEmpty() ? 0 : s.first();
}

void HotSpotSplitter::setPosition(int position) {
    // Needs both sides; with fewer children it does nothing.
    if (count() < 2)
        return;
    const int total = available();
    const int first = std::clamp(position, 0, total);
    // Sizes set here are marked so that onMoved does not treat them as a user drag.
    m_applying = true;
    setCollapsible(0, false);
    setCollapsible(1, true);
    setSizes({first, total - first});
    m_applying = false;
    if (m_open && total > 0) {
        // The share is recomputed only while open, in 64 bits and rounded down: 300 of 493 gives
        // 60.
        m_percent = int(qint64(first) * 100 / total);
        m_lastOpenPosition = first;
    }
}

int HotSpotSplitter::percent() const {
    return m_open ? m_percent : 100;
}

void HotSpotSplitter::setPercent(int percent) {
    // Stored as given; applyShare clamps it when sizes are set, and if there is no size yet the
    // first resize applies it.
    m_percent = percent;
    applyShare();
}

int HotSpotSplitter::hotSpotPosition() const {
    return m_open ? position() : m_hotSpotPosition;
}

void HotSpotSplitter::setHotSpotOpen(bool open) {
    if (open == m_open)
        return;
    if (!open)
        m_hotSpotPosition = position();
    m_open = open;
    // m_open is set first, so setPosition also recomputes the share from the kept position. With
    // no kept position or no size yet, the stored share is applied instead.
    if (open && available() > 0 && m_hotSpotPosition > 0) {
        // Back to the kept position; the share follows it.
        setPosition(m_hotSpotPosition);
    } else {
        applyShare();
    }
    // Repaints the handles so the arrow turns to match the new state.
    for (int i = 1; i < count(); ++i)
        handle(i)->update();
}

void HotSpotSplitter::applyShare() {
    if (count() < 2)
        return;
    const int total = available();
    if (total <= 0)
        return; // applied on the first resize
    // When closed, the first side takes everything; when open, 493 at 60 percent gives 295.
    const int first = m_open ? int(qint64(total) * std::clamp(m_percent, 0, 100) / 100) : total;
    m_applying = true;
    // Only the second side collapses, by the hot spot or by a drag to the edge.
    setCollapsible(0, false);
    setCollapsible(1, true);
    setSizes({first, total - first});
    m_applying = false;
    if (m_open && first > 0)
        m_lastOpenPosition = first;
}

void HotSpotSplitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    // The base lays out first, then the share is put back, so the percent stays the same and the
    // pixels follow the new size.
    applyShare();
}

void HotSpotSplitter::onMoved() {
    if (m_applying || count() < 2)
        return;
    const QList<int> s = sizes();
    const int total = s.value(0) + s.value(1);
    if (total <= 0)
        return;
    // The second side counts as open while it has any size, so a drag that collapses it closes the
    // hot spot just as a click would.
    const bool open = s.value(1) > 0;
    if (open != m_open) {
        // Dragged shut or open: the same as the hot spot, the kept position being the last open one.
        m_open = open;
        if (!open)
            m_hotSpotPosition = m_lastOpenPosition;
        for (int i = 1; i < count(); ++i)
            handle(i)->update();
    }
    if (m_open) {
        m_percent = int(qint64(s.value(0)) * 100 / total);
        m_lastOpenPosition = s.value(0);
    }
}

void HotSpotSplitter::clickHotSpot() {
    setHotSpotOpen(!m_open);
    // Emitted only for clicks, after the state has changed; drags and direct calls to
    // setHotSpotOpen do not emit it.
    Q_EMIT hotSpotClicked(m_open);
}
