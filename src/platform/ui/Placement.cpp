/*
 * Stores and restores window geometry and state in an IniStore section and keeps restored windows
 * reachable on screen. restorePlacement reads Left and Top, gives up if either is missing,
 * optionally takes the stored size and state, passes the rectangle through pullOntoAreas against
 * the screens' available geometry (or the parent's rect for a child widget), and sets geometry
 * before the window state. savePlacement writes the normal geometry and a StoredState code. The
 * header helpers move QHeaderView state bytes through the store, and widenForTitle raises a
 * minimum width from the bold title's width.
 */
#include "Placement.h"

#include "platform/settings/IniStore.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <climits>

namespace {

const QString kLeft = QStringLiteral("Left");
const QString kTop = QStringLiteral("Top");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");
const QString kState = QStringLiteral("State");

enum StoredState { Normal = 0, Minimized = 1, Maximized = 2 };

// Default for readInt that tells a missing key apart from any real coordinate, negative ones
// included (a screen left of the primary one).
constexpr int kAbsent = INT_MIN;

QWidget* placementTarget(QWidget* w) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        return sub;
    return w;
}

QList<QRect> areasFor(const QWidget* target) {
    QList<QRect> areas;
    // A child widget's geometry is in its parent's coordinates, so its only area is the parent's
    // rect; without a parent the list is empty and pullOntoAreas leaves the rect unchanged.
    if (!target->isWindow()) {
        if (const QWidget* parent = target->parentWidget())
            areas << parent->rect();
        return areas;
    }
    for (const QScreen* screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return areas;
}

// Maximised, minimised and full-screen top-level windows report their normal geometry separately;
// anything else uses its current geometry.
QRect normalGeometry(const QWidget* target) {
    if (target->isWindow() &&
        (target->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return target->normalGeometry();
    return target->geometry();
}

bool visibleEnough(const QRect& rect, const QRect& area) {
    const QRect common = rect.intersected(area);
    // Example: an 800x600 rect needs an overlap of at least 40x40; a 30-pixel-wide rect needs only
    // 30 of width; the isEmpty test rejects a zero-size overlap that the min would let through.
    return common.width() >= std::min(rect.width(), kMinVisiblePlacement) &&
           common.height() >= std::min(rect.height(), kMinVisiblePlacement) && !common.isEmpty();
}

// Gap between the nearest edges on each axis, zero where the two overlap on it. Example: area
// right edge 1919, rect left 2000 gives dx 81, dy 0, result 6561.
qint64 distanceSquared(const QRect& rect, const QRect& area) {
    const qint64 dx =
        std::max({qint64(area.left()) - rect.right(), qint64(rect.left()) - area.right(), qint64(0)});
    const qint64 dy =
        std::max({qint64(area.top()) - rect.bottom(), qint64(rect.top()) - area.bottom(), qint64(0)});
    return dx * dx + dy * dy;
}

} // namespace

QRect pullOntoAreas(const QRect& rect, const QList<QRect>& areas) {
    const QRect* nearest = nullptr;
    qint64 best = 0;
    for (const QRect& area : areas) {
        if (area.isEmpty())
            continue;
        // Returns at the first area that shows enough of the rect, without measuring the others.
        if (visibleEnough(rect, area))
            return rect;
        const qint64 d = distanceSquared(rect, area);
        // Strict less-than, so on a tie the earlier area in the list wins.
        if (!nearest || d < best) {
            nearest = &area;
            best = d;
        }
    }
    if (!nearest)
        return rect;
    // The size is capped to the area first, so the clamp bounds below cannot cross. Example: area
    // (0,0,1920,1040), an 800-wide rect at left 2500 gets left 1919-800+1 = 1120.
    QRect moved(rect.topLeft(), rect.size().boundedTo(nearest->size()));
    moved.moveLeft(std::clamp(moved.left(), nearest->left(), nearest->right() - moved.width() + 1));
    moved.moveTop(std::clamp(moved.top(), nearest->top(), nearest->bottom() - moved.height() + 1));
    return moved;
}

void restorePlacement(QWidget* w, IniStore& store, const QString& section, bool positionOnly) {
    if (!w)
        return;
    QWidget* target = placementTarget(w);
    const int left = store.readInt(section, kLeft, kAbsent);
    const int top = store.readInt(section, kTop, kAbsent);
    if (left == kAbsent || top == kAbsent)
        return;
    // The size comes from the current normal geometry and is replaced only when a positive stored
    // size is read below.
    QRect rect(QPoint(left, top), normalGeometry(target).size());
    int state = Normal;
    if (!positionOnly) {
        const int width = store.readInt(section, kWidth, kAbsent);
        const int height = store.readInt(section, kHeight, kAbsent);
        // The stored size is kept within the widget's minimum and maximum sizes.
        if (width > 0 && height > 0 && width != kAbsent && height != kAbsent)
            rect.setSize(
                QSize(width, height).expandedTo(target->minimumSize()).boundedTo(target->maximumSize()));
        state = store.readInt(section, kState, Normal);
    }
    rect = pullOntoAreas(rect, areasFor(target));
    // Geometry goes in first, while the window state still decides nothing, so a window then
    // maximised has this rectangle as its normal geometry.
    target->setGeometry(rect);
    if (!positionOnly) {
        // Other state flags are kept; a stored Minimized (1) comes back normal because only
        // Maximized is added again.
        Qt::WindowStates states = target->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        if (state == Maximized)
            states |= Qt::WindowMaximized;
        target->setWindowState(states);
    }
}

void savePlacement(QWidget* w, IniStore& store, const QString& section, bool positionOnly) {
    if (!w)
        return;
    QWidget* target = placementTarget(w);
    const Qt::WindowStates states = target->windowState();
    // Full screen counts as not normal here as well.
    const bool notNormal = states & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen);
    // A sub-window does not tell its normal geometry while maximised or minimised.
    if (!notNormal || target->isWindow()) {
        const QRect rect = normalGeometry(target);
        store.writeInt(section, kLeft, rect.left());
        store.writeInt(section, kTop, rect.top());
        if (!positionOnly) {
            store.writeInt(section, kWidth, rect.width());
            store.writeInt(section, kHeight, rect.height());
        }
    }
    if (!positionOnly) {
        int state = Normal;
        // Full screen is stored as Maximized (2).
        if (states & (Qt::WindowMaximized | Qt::WindowFullScreen))
            state = Maximized;
        else if (states & Qt::WindowMinimized)
            state = Minimized;
        store.writeInt(section, kState, state);
    }
}

void restoreHeader(QHeaderView* header, IniStore& store, const QString& section, const QString& key) {
    if (!header)
        return;
    const QByteArray state = store.readBytes(section, key);
    // An empty value is skipped; a false return from restoreState is ignored and leaves the header
    // as it was.
    if (!state.isEmpty())
        header->restoreState(state);
}

void saveHeader(QHeaderView* header, IniStore& store, const QString& section, const QString& key) {
    if (header)
        store.writeBytes(section, key, header->saveState());
}

void widenForTitle(QWidget* w) {
    QFont bold = w->font();
    bold.setBold(true);
    constexpr int kTitleBarExtras = 4 * 24 + 40; // icon, three buttons, margins
    const int needed = QFontMetrics(bold).horizontalAdvance(w->windowTitle()) + kTitleBarExtras;
    // Only ever raises the minimum width, never lowers one that is already larger.
    if (w->minimumWidth() < needed)
        w->setMinimumWidth(needed);
}
