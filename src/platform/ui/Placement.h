#pragma once

#include <QList>
#include <QRect>
#include <QString>

class IniStore;
class QHeaderView;
class QWidget;

// Window placement kept in a section of an INI store: keys Left, Top, Width, Height (the normal,
// not maximised, geometry) and State (0 normal, 1 minimised, 2 maximised).
//
// The placed widget is the MDI sub-window around w when there is one, else w itself; a sub-window's
// coordinates are relative to its MDI area. Call restorePlacement once the window has its final parent
// (sub-window or top level), savePlacement when it closes.

// Applies what the section holds; absent keys leave the window as it is. A window that would lie off
// every screen (a sub-window: off its MDI area) is moved, and shrunk if need be, onto the nearest one.
// A window stored minimised comes back in its normal state. positionOnly restores Left and Top only.
void restorePlacement(QWidget* w, IniStore& store, const QString& section, bool positionOnly = false);
// A maximised or minimised sub-window keeps the normal geometry stored before; only its State changes.
void savePlacement(QWidget* w, IniStore& store, const QString& section, bool positionOnly = false);

// Column order, widths, visibility and sort indicator through QHeaderView::saveState(). A missing or
// unusable stored state leaves the header as it is.
void restoreHeader(QHeaderView* header, IniStore& store, const QString& section, const QString& key);
void saveHeader(QHeaderView* header, IniStore& store, const QString& section, const QString& key);

// rect unchanged when at least a strip of it (kMinVisiblePlacement pixels each way, or all of a smaller
// rect) lies on one of areas; else moved into the area nearest to it, no larger than that area.
// Empty areas are ignored; with none, rect is returned unchanged.
inline constexpr int kMinVisiblePlacement = 40;
QRect pullOntoAreas(const QRect& rect, const QList<QRect>& areas);

// Widens a top-level window, once its title is set, so that a window manager's title bar (bold caption,
// icon and three buttons) shows the title whole.
void widenForTitle(QWidget* w);
