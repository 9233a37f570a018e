#pragma once

// What a user sees of a grid's columns at the grid's present size.

#include "platform/ui/DataGrid.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

// The visible columns a user cannot read without scrolling or widening: one that ends outside the
// viewport, one squeezed below the width the window gives it (but the stretch column, which gives way),
// one narrower than its caption (its longest word under a wrapping header), and one aligned
// right (numbers) narrower than a value among its first rows. Each entry names the column and the fault.
inline QStringList unreadableColumns(const DataGrid* grid, int sampleRows = 50) {
    QStringList out;
    const QTableView* view = grid->view();
    const QHeaderView* header = view->horizontalHeader();
    const QFontMetrics headerFont(header->font());
    const QFontMetrics cellFont(view->font());
    const int headerMargin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int cellMargin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const bool wraps = header->defaultAlignment() & Qt::TextWordWrap;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        const QString caption = grid->column(i).caption;
        const int size = header->sectionSize(i);
        if (header->sectionViewportPosition(i) + size > view->viewport()->width())
            out << caption + QStringLiteral(": beyond the visible width");
        if (size < grid->column(i).width && header->sectionResizeMode(i) != QHeaderView::Stretch)
            out << caption +
                       QStringLiteral(": narrower than given (%1 < %2)").arg(size).arg(grid->column(i).width);
        int captionWidth = 0;
        for (const QString& word : wraps ? caption.split(QLatin1Char(' ')) : QStringList{caption})
            captionWidth = std::max(captionWidth, headerFont.horizontalAdvance(word));
        if (size < captionWidth + headerMargin)
            out << caption +
                       QStringLiteral(": caption cut (%1 < %2)").arg(size).arg(captionWidth + headerMargin);
        const QAbstractItemModel* model = view->model();
        for (int row = 0; model && row < std::min(sampleRows, model->rowCount()); ++row) {
            const QModelIndex index = model->index(row, i);
            const auto alignment = Qt::Alignment(model->data(index, Qt::TextAlignmentRole).toInt());
            if (!(alignment & Qt::AlignRight))
                break;
            const QString text = model->data(index, Qt::DisplayRole).toString();
            if (size < cellFont.horizontalAdvance(text) + cellMargin) {
                out << caption + QStringLiteral(": value \"%1\" elided").arg(text);
                break;
            }
        }
    }
    return out;
}
