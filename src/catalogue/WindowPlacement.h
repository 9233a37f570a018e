#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

// Placement rules of the main window's MDI children, free of widgets.

// One MDI child as the rules see it: its class, its top-left corner in the MDI area and its window
// number (0 for a window without one).
struct ChildWindow {
    QString windowClass;
    QPoint pos;
    int number = 0;
};

// How far a new window stands below and right of the farthest one of its class.
inline constexpr int kCascadeStep = 25;

// Where a new price window ("TF_Price") goes; no value leaves it at its default position. children are in
// child-list order, the active one first; activeMaximised tells whether that first child is maximised.
std::optional<QPoint> newPriceWindowPosition(const QList<ChildWindow>& children, bool activeMaximised);

struct NumberedWindowPlacement {
    int number = 1;
    std::optional<QPoint> pos; // no value: the default position
};

// Number and position of a new numbered window of windowClass: one more than the largest number among
// the children of that class (1 when there is none), offset from their largest left and top edges when
// either is non-zero.
NumberedWindowPlacement newNumberedWindow(const QList<ChildWindow>& children, const QString& windowClass);

// count rectangles covering area: side by side for Qt::Horizontal, one above the other for Qt::Vertical.
// The last one takes what the division leaves over.
QList<QRect> tileRects(int count, const QRect& area, Qt::Orientation orientation);

// A window caption as the text of its "Окна" menu entry ("&" shown literally, not as a mnemonic).
QString windowMenuText(const QString& caption);
// The caption an entry of the "Окна" menu stands for: its text without mnemonic marks.
QString captionOfWindowMenuText(const QString& text);
