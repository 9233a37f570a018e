/*
 * Turns the grid model's raw values into what each cell shows. ViewModel maps rows and columns one
 * to one. It returns formatted text and the column's alignment, takes colours from the row rule
 * before the column, takes icons and tips from the cell mark rule before the row, and makes the
 * font bold when the row rule asks. Delegate then edits each cell's style option so that a current
 * row with a rule background keeps that colour instead of the selection colour. For the cell of
 * the current row in the search column, it paints the typed prefix red on yellow ahead of the rest
 * of the text. The row rule runs once for each role a cell asks for, so it runs several times per
 * cell on every paint.
 */
#include "DataGridCells.h"

#include "Contrast.h"

#include "DisplayFormat.h"

#include <QApplication>
#include <QPainter>
#include <QTableView>

// The horizontal and vertical parts are filled in separately. For example, a column set to
// AlignTop with format "0.00" gets AlignRight | AlignTop, and an empty alignment with an empty
// format gets AlignLeft | AlignVCenter.
Qt::Alignment cellAlignment(const GridColumn& c) {
    Qt::Alignment a = c.alignment;
    if (!(a & Qt::AlignHorizontal_Mask))
        a |= isNumberFormat(c.format) ? Qt::AlignRight : Qt::AlignLeft;
    if (!(a & Qt::AlignVertical_Mask))
        a |= Qt::AlignVCenter;
    return a;
}

int cellTextMargin(const QWidget* w) {
    // With no widget, the application style gives the metric. The margin is that style's
    // focus-frame horizontal margin plus one pixel.
    const QStyle* style = w ? w->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
}

// ---- DataGrid::ViewModel

QVariant DataGrid::ViewModel::data(const QModelIndex& index, int role) const {
    // Model columns past the grid's own columns pass through unchanged, with no format, colour or
    // caption.
    if (!index.isValid() || index.column() >= m_grid->m_columns.size())
        return QIdentityProxyModel::data(index, role);
    const GridColumn& c = m_grid->m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // A null value becomes an empty text before any format applies, so a fixed-text format
        // shows nothing on a null cell.
        return formatDisplay(QIdentityProxyModel::data(index, Qt::DisplayRole), c.format);
    case Qt::TextAlignmentRole:
        return int(cellAlignment(c));
    case Qt::ForegroundRole: {
        // The row's colour beats the column's. When both are invalid, an empty variant leaves the
        // view's own colour.
        const RowStyle s = m_grid->rowStyle(index.row());
        if (s.foreground.isValid())
            return QBrush(s.foreground);
        return c.foreground.isValid() ? QVariant(QBrush(c.foreground)) : QVariant();
    }
    case Qt::BackgroundRole: {
        const RowStyle s = m_grid->rowStyle(index.row());
        if (s.background.isValid())
            return QBrush(s.background);
        return c.background.isValid() ? QVariant(QBrush(c.background)) : QVariant();
    }
    case Qt::DecorationRole: {
        // The mark rule is asked again for the tip below, so a costly rule costs twice per cell.
        const QIcon icon = m_grid->cellMark(index.row(), index.column()).icon;
        return icon.isNull() ? QIdentityProxyModel::data(index, role) : QVariant(icon);
    }
    case Qt::ToolTipRole: {
        // The cell mark's tip beats the row's tip. When both are empty, the source model's tip, if
        // any, is kept.
        QString tip = m_grid->cellMark(index.row(), index.column()).toolTip;
        if (tip.isEmpty())
            tip = m_grid->rowStyle(index.row()).toolTip;
        return tip.isEmpty() ? QIdentityProxyModel::data(index, role) : QVariant(tip);
    }
    case Qt::FontRole: {
        if (!m_grid->rowStyle(index.row()).bold)
            return {};
        // The bold font is a copy of the view's font, so family and size match the other rows.
        QFont f = m_grid->m_view->font();
        f.setBold(true);
        return f;
    }
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

QVariant DataGrid::ViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section >= 0 && section < m_grid->m_columns.size()) {
        if (role == Qt::DisplayRole)
            return m_grid->m_columns.at(section).caption;
        // Every column starts ascending, so the first click on an unsorted column asks for
        // ascending order.
        if (role == Qt::InitialSortOrderRole)
            return int(Qt::AscendingOrder);
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}

// ---- DataGrid::Delegate

void DataGrid::Delegate::initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& index) const {
    // Base initialisation first fills text, font, state and brushes from the roles above. The
    // lines below only override them.
    QStyledItemDelegate::initStyleOption(opt, index);
    // Every pair painted is readable, whatever the palette: a colour of the row or column is paired with
    // the palette's other colour only as far as they contrast.
    const CellColours colours = gridCellColours(*m_grid, index.row(), index.column());
    // Clearing Selected on a current row with its own background makes the style paint that
    // colour, and not the highlight, over the whole row.
    if (index.row() == m_grid->currentRow() && m_grid->rowStyle(index.row()).background.isValid()) {
        opt->state &= ~QStyle::State_Selected;
        opt->backgroundBrush = colours.background;
    }
    // The colour goes into whichever palette role the style will read for this state, so a
    // deselected current row uses Text.
    opt->palette.setColor((opt->state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text,
                          colours.text);
}

void DataGrid::Delegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // Only one cell takes this path: the current row's cell in the column the search runs in, and
    // only while search text exists.
    const bool searched = !m_grid->m_search.isEmpty() && index.row() == m_grid->currentRow() &&
                          index.column() == m_grid->m_searchColumn;
    if (!searched) {
        QStyledItemDelegate::paint(p, option, index);
        return;
    }
    // Drawing the item with its text cleared paints the background, icon and focus as usual. The
    // text is then drawn here in two parts.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);

    const int margin = cellTextMargin(w);
    const QRect r =
        style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w).adjusted(margin, 0, -margin, 0);
    const QFontMetrics fm(opt.font);
    // The first characters, as many as the search text holds, are marked. They are taken from the
    // shown, formatted text.
    const QString head = text.left(m_grid->m_search.size());
    const QString tail = text.mid(head.size());
    const int full = fm.horizontalAdvance(text);
    const int headWidth = fm.horizontalAdvance(head);
    // The start follows the cell's alignment. For example, a right-aligned text 50 px wide in a
    // rectangle whose right edge is 199 starts at x 150.
    int x = r.left();
    if (opt.displayAlignment & Qt::AlignRight)
        x = r.right() + 1 - full;
    else if (opt.displayAlignment & Qt::AlignHCenter)
        x = r.left() + (r.width() - full) / 2;
    // This is the colour initStyleOption chose, so the unmarked tail matches unsearched cells.
    const QColor text0 =
        opt.palette.color((opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
    p->save();
    // Clipping to the text rectangle keeps long text inside the cell.
    p->setClipRect(r);
    p->setFont(opt.font);
    const QRect headRect(x, r.top(), headWidth, r.height());
    p->fillRect(headRect, QColor(Qt::yellow));
    p->setPen(QColor(Qt::red));
    p->drawText(headRect, Qt::AlignLeft | Qt::AlignVCenter, head);
    p->setPen(text0);
    // The tail's rectangle is widened by the margin so the last glyph is not cut where the widths
    // round.
    p->drawText(QRect(x + headWidth, r.top(), full - headWidth + margin, r.height()),
                Qt::AlignLeft | Qt::AlignVCenter, tail);
    p->restore();
}
