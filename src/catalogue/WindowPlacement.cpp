/*
 * Decides where new MDI children go and how windows tile, working from plain descriptions of the
 * children rather than widgets. The price-window and numbered-window rules both scan the children
 * of one class for their farthest edges and largest number, then step past them by kCascadeStep.
 * The menu-text helpers convert a caption to and from its escaped menu form.
 */
#include "WindowPlacement.h"

#include <algorithm>

namespace {

// Left, top and number are maxima taken separately, so they may come from different windows;
// starting at zero makes negative positions and numbers count as zero.
struct FarthestEdges {
    int left = 0;
    int top = 0;
    int number = 0;
};

FarthestEdges farthestOf(const QList<ChildWindow>& children, const QString& windowClass) {
    FarthestEdges out;
    for (const ChildWindow& c : children) {
        if (c.windowClass != windowClass)
            continue;
        out.left = std::max(out.left, c.pos.x());
        out.top = std::max(out.top, c.pos.y());
        out.number = std::max(out.number, c.number);
    }
    return out;
}

} // namespace

std::optional<QPoint> newPriceWindowPosition(const QList<ChildWindow>& children, bool activeMaximised) {
    if (children.isEmpty() || activeMaximised)
        return std::nullopt;
    const FarthestEdges edges = farthestOf(children, QStringLiteral("TF_Price"));
    // Without a window of the class away from the origin (none, or only windows at (0,0)), the
    // default position is kept. Windows at (0,0) and (25,25) give (50,50).
    if (edges.left == 0 && edges.top == 0)
        return std::nullopt;
    return QPoint(edges.left + kCascadeStep, edges.top + kCascadeStep);
}

NumberedWindowPlacement newNumberedWindow(const QList<ChildWindow>& children, const QString& windowClass) {
    const FarthestEdges edges = farthestOf(children, windowClass);
    NumberedWindowPlacement out;
    out.number = edges.number + 1;
    if (edges.left != 0 || edges.top != 0)
        out.pos = QPoint(edges.left + kCascadeStep, edges.top + kCascadeStep);
    return out;
}

QList<QRect> tileRects(int count, const QRect& area, Qt::Orientation orientation) {
    QList<QRect> out;
    if (count <= 0 || area.isEmpty())
        return out;
    const bool sideBySide = orientation == Qt::Horizontal;
    const int total = sideBySide ? area.width() : area.height();
    // Example: 3 strips over a width of 100 give step 33 and starts 0, 33 and 66, and the last
    // strip is 100 - 66 = 34 wide.
    const int step = total / count;
    for (int i = 0; i < count; ++i) {
        const int start = i * step;
        const int length = i == count - 1 ? total - start : step;
        out << (sideBySide ? QRect(area.left() + start, area.top(), length, area.height())
                           : QRect(area.left(), area.top() + start, area.width(), length));
    }
    return out;
}

QString windowMenuText(const QString& caption) {
    QString text = caption;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString captionOfWindowMenuText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A single '&' is a mnemonic mark and is dropped, and "&&" yields one literal '&' with its
        // second half skipped, so "A&&B&C" gives "A&BC".
        if (text[i] != QLatin1Char('&')) {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
            out += QLatin1Char('&');
            ++i;
        }
    }
    return out;
}
