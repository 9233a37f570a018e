/*
 * Computes WCAG contrast between colours and chooses the colours a grid cell is painted with.
 * channel and luminance turn an sRGB colour into relative luminance, and contrastRatio compares
 * two such luminances. readableOn steps a text colour's HSL lightness until it passes the readable
 * mark. gridCellColours picks the background and text from the row style, the column, the
 * selection and the palette, then passes the text through readableOn.
 */
#include "Contrast.h"

#include "DataGrid.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <cmath>

namespace {

double channel(int value) {
    const double c = value / 255.0;
    // sRGB is linearised here: a channel value of 128 gives c ≈ 0.502 and about 0.216 after the
    // power curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 added to both sides bounds the ratio: black against white gives 1.05 / 0.05 = 21,
    // and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& text, const QColor& background) {
    if (contrastRatio(text, background) >= kReadableContrast)
        return text;
    // A changed colour aims a little higher, so that the anti-aliased edges of its glyphs still reach the
    // mark.
    constexpr double kAim = kReadableContrast + 0.5;
    // The search goes darker when black stands out more against the background than white does,
    // that is, on a light background.
    const bool darker = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background);
    const QColor hsl = text.toHsl();
    const int hue = hsl.hslHue();
    const int saturation = hsl.hslSaturation();
    // Lightness moves from the text's own value in steps of 5 toward 0 or 255, keeping its hue and
    // saturation. The first candidate that reaches kAim wins; when none does, black or white is
    // used.
    for (int lightness = hsl.lightness(); lightness >= 0 && lightness <= 255; lightness += darker ? -5 : 5) {
        const QColor candidate = QColor::fromHsl(hue, saturation, lightness).toRgb();
        if (contrastRatio(candidate, background) >= kAim)
            return candidate;
    }
    return darker ? QColor(Qt::black) : QColor(Qt::white);
}

CellColours gridCellColours(const DataGrid& grid, int row, int column) {
    const QTableView* view = grid.view();
    const QPalette& palette = view->palette();
    const RowStyle style = grid.rowStyle(row);
    const GridColumn* c = column >= 0 && column < grid.columnCount() ? &grid.column(column) : nullptr;
    const QColor columnText = c ? c->foreground : QColor();
    const QColor columnBackground = c ? c->background : QColor();
    const bool current = row == grid.currentRow();
    const QAbstractItemModel* model = view->model();
    const bool selected =
        model && view->selectionModel() && view->selectionModel()->isSelected(model->index(row, column));

    CellColours out;
    // This branch is taken for the current row with a background of its own, so it never gets the
    // palette's Highlight.
    if (current && style.background.isValid()) {
        // The current row's own colour stands for the selection.
        out.background = style.background;
        out.text = style.foreground.isValid() ? style.foreground
                   : columnText.isValid()     ? columnText
                                              : palette.color(QPalette::Text);
    } else if (selected) {
        out.background = palette.color(QPalette::Highlight);
        // A selected row that is not current always takes HighlightedText; only the current row
        // may keep its own foreground.
        out.text = current && style.foreground.isValid() ? style.foreground
                                                         : palette.color(QPalette::HighlightedText);
    } else {
        out.background =
            style.background.isValid() ? style.background
            : columnBackground.isValid()
                ? columnBackground
                : palette.color(view->alternatingRowColors() && row % 2 == 1 ? QPalette::AlternateBase
                                                                             : QPalette::Base);
        out.text = style.foreground.isValid() ? style.foreground
                   : columnText.isValid()     ? columnText
                                              : palette.color(QPalette::Text);
    }
    // Every branch ends here, so a colour from a row style or a column can still be changed to
    // meet the contrast mark.
    out.text = readableOn(out.text, out.background);
    return out;
}
