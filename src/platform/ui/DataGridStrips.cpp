/*
 * Draws the footer and the band row as strips that line up with the table's header sections.
 * offset and sectionRect turn a section's viewport position into the strip's own coordinates, and
 * painting is clipped to the viewport's width, so scrolling and resizing move the strip cells with
 * the columns. The footer frames a cell under each visible section with that column's footerText.
 * The band row joins neighbouring visible sections of the same band into one raised header cell.
 * The strips are redrawn only when asked, through setBands, the footer text setters or
 * updateSummaries.
 */
#include "DataGridStrips.h"

#include "DataGridCells.h"
#include "DisplayFormat.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTableView>

// ---- DataGridStrip

DataGridStrip::DataGridStrip(QTableView* view, QWidget* parent) : QWidget(parent), m_view(view) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize DataGridStrip::sizeHint() const {
    return {100, fontMetrics().height() + 8};
}

QHeaderView* DataGridStrip::header() const {
    return m_view->horizontalHeader();
}

int DataGridStrip::offset() const {
    // The viewport's left edge inside the view, plus the view's left edge, minus the strip's left
    // edge. For example, a view at 0 with a 2 px frame over a strip at 0 gives 2.
    return m_view->viewport()->geometry().left() + m_view->geometry().left() - geometry().left();
}

QRect DataGridStrip::clip() const {
    return QRect(offset(), 0, m_view->viewport()->width(), height());
}

QRect DataGridStrip::sectionRect(int logical) const {
    return QRect(offset() + header()->sectionViewportPosition(logical), 0, header()->sectionSize(logical),
                 height());
}

// ---- DataGrid::Footer

void DataGrid::Footer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setClipRect(clip());
    const int n = header()->count();
    for (int i = 0; i < n; ++i) {
        if (header()->isSectionHidden(i))
            continue;
        // The cell is inset so neighbouring frames do not overlap and the frame stays inside the
        // strip.
        const QRect cell = sectionRect(i).adjusted(0, 1, -1, -2);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(cell);
        const QString text = m_grid->footerText(i);
        if (text.isEmpty())
            continue;
        const int margin = cellTextMargin(m_view) + 1;
        // Footer text takes its column's cell alignment, so sums line up under right-aligned
        // numbers.
        Qt::Alignment a = i < m_grid->m_columns.size() ? cellAlignment(m_grid->m_columns.at(i))
                                                       : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
        const QRect textRect = cell.adjusted(margin, 0, -margin, 0);
        p.setPen(palette().color(QPalette::WindowText));
        // Text longer than the cell is cut with an ellipsis, never wrapped.
        p.drawText(textRect, int(a), fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    }
}

// ---- DataGrid::BandRow

int DataGrid::BandRow::bandOf(int logical) const {
    const QString name = m_grid->columnName(logical);
    for (int b = 0; b < m_grid->m_bands.size(); ++b) {
        // A column listed in several bands belongs to the first one listed. Matching ignores case.
        if (m_grid->m_bands.at(b).columns.contains(name, Qt::CaseInsensitive))
            return b;
    }
    return -1;
}

void DataGrid::BandRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setClipRect(clip());
    const int n = header()->count();
    QRect span;
    // A start of -2 differs from -1 (no band) and from any band index, so the first visible
    // section always opens a span.
    int spanBand = -2;
    auto flush = [&] {
        if (span.isEmpty())
            return;
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = span;
        opt.text = spanBand >= 0 ? m_grid->m_bands.at(spanBand).caption : QString();
        opt.textAlignment = Qt::AlignCenter;
        opt.state |= QStyle::State_Raised;
        style()->drawControl(QStyle::CE_Header, &opt, &p, this);
    };
    for (int v = 0; v < n; ++v) {
        const int logical = header()->logicalIndex(v);
        if (header()->isSectionHidden(logical))
            continue;
        const int band = bandOf(logical);
        const QRect r = sectionRect(logical);
        // Only equal, non-negative bands merge. With band A over x and y and the visual order x,
        // z, y, the strip shows A, a blank cell, and A again.
        if (band == spanBand && band >= 0) {
            span = span.united(r);
        } else {
            flush();
            span = r;
            spanBand = band;
        }
    }
    flush();
}

// ---- DataGrid: bands and footer

void DataGrid::setBands(const QList<GridBand>& bands) {
    m_bands = bands;
    // The strip shows only while some band exists.
    m_bandRow->setVisible(!m_bands.isEmpty());
    m_bandRow->update();
}

void DataGrid::setFooterVisible(bool visible) {
    m_footer->setVisible(visible);
}

bool DataGrid::isFooterVisible() const {
    return !m_footer->isHidden();
}

QString DataGrid::footerText(int column) const {
    if (column < 0 || column >= m_columns.size())
        return {};
    // A fixed text set by the owner beats the summary, even when that text is empty.
    if (auto it = m_footerTexts.constFind(column); it != m_footerTexts.constEnd())
        return *it;
    const GridColumn& c = m_columns.at(column);
    switch (c.summary) {
    case GridSummary::None:
        return {};
    case GridSummary::lineCount: {
        const qint64 n = m_model->totalCount();
        // A negative total shows no count.
        return n < 0 ? QString()
                     : formatDisplay(n, c.summaryFormat.isEmpty() ? QStringLiteral("0") : c.summaryFormat);
    }
    case GridSummary::Sum:
        // A sum uses the summary format, or else the column's own format.
        return formatDisplay(m_model->sum(c.field), c.summaryFormat.isEmpty() ? c.format : c.summaryFormat);
    }
    return {};
}

void DataGrid::setFooterText(int column, const QString& text) {
    m_footerTexts.insert(column, text);
    m_footer->update();
}

void DataGrid::clearFooterText(int column) {
    m_footerTexts.remove(column);
    m_footer->update();
}

void DataGrid::updateSummaries() {
    if (m_footer)
        m_footer->update();
    if (m_bandRow && m_bandRow->isVisible())
        m_bandRow->update();
}
