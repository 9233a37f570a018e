/*
 * A grid widget built on a QTableView whose model is a ViewModel proxy over a GridModel. An empty
 * QueryRowsModel owned by the grid stands in when no model is set or when the set one is
 * destroyed. GridColumn entries describe the columns: setColumns passes their fields and Sum
 * summaries to the model, then sets header order, widths, visibility and stretch. The nested Table
 * passes keys, double clicks and horizontal scrolling back to the grid, and many header and scroll
 * signals call updateSummaries. Current-row changes go through m_lastRow before currentRowChanged
 * is emitted, and header clicks become sortRequested signals; the grid never sorts rows itself.
 */
#include "DataGrid.h"

#include "DataGridCells.h"
#include "DataGridStrips.h"
#include "DisplayFormat.h"
#include "QueryRowsModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

// ---- DataGrid::Table: keys, double clicks and scrolling go to the grid

class DataGrid::Table : public QTableView {
public:
    explicit Table(DataGrid* grid) : QTableView(grid), m_grid(grid) {}

    // Ours runs in keyPressEvent, with Backspace and Esc.
    void keyboardSearch(const QString&) override {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // handleKey sees each key first; keys it does not take fall through to the view's normal
        // navigation.
        if (m_grid->handleKey(e->key(), e->text(), e->modifiers())) {
            e->accept();
            return;
        }
        QTableView::keyPressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // The base handler runs first, so the clicked cell is already current when rowActivated
        // fires. A double click on empty space below the rows emits nothing.
        QTableView::mouseDoubleClickEvent(e);
        const QModelIndex index = indexAt(e->position().toPoint());
        if (index.isValid())
            Q_EMIT m_grid->rowActivated(index.row());
    }
    void scrollContentsBy(int dx, int dy) override {
        QTableView::scrollContentsBy(dx, dy);
        // Column positions on screen change only with horizontal scrolling, so vertical scrolling
        // does not call updateSummaries.
        if (dx)
            m_grid->updateSummaries();
    }
    void updateGeometries() override {
        QTableView::updateGeometries();
        m_grid->updateSummaries();
    }

private:
    DataGrid* m_grid;
};

// ---- DataGrid

DataGrid::DataGrid(QWidget* parent) : QWidget(parent), m_empty(std::make_unique<QueryRowsModel>()) {
    m_view = new Table(this);
    m_view->setObjectName(QStringLiteral("table"));
    m_viewModel = new ViewModel(this);
    m_view->setItemDelegate(new Delegate(this));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->setTabKeyNavigation(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height: the font's height plus 6 pixels.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    QHeaderView* header = m_view->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 means no column shows a sort mark at start.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);

    m_bandRow = new BandRow(this, m_view);
    m_bandRow->setObjectName(QStringLiteral("bands"));
    m_bandRow->hide();
    m_footer = new Footer(this, m_view);
    m_footer->setObjectName(QStringLiteral("footer"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bandRow);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    // Focus given to the grid goes on to the table.
    setFocusProxy(m_view);

    // The proxy gets the empty model before the view sees it, so m_model is never null from here
    // on.
    m_viewModel->setSourceModel(m_empty.get());
    m_model = m_empty.get();
    m_view->setModel(m_viewModel);
    connectModel();

    // The view creates its selection model in setModel, so this connection can only be made after
    // the view has its model.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                onCurrentChanged(current.isValid() ? current.row() : -1,
                                 current.isValid() ? current.column() : -1);
            });
    connect(header, &QHeaderView::sectionClicked, this, &DataGrid::onSectionClicked);
    connect(header, &QHeaderView::sectionResized, this, &DataGrid::updateSummaries);
    connect(header, &QHeaderView::sectionMoved, this, &DataGrid::updateSummaries);
    connect(header, &QHeaderView::geometriesChanged, this, &DataGrid::updateSummaries);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &DataGrid::updateSummaries);
    connect(m_viewModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_lastRow = -2; // the rows change under the same numbers: report the current row afresh
        m_search.clear();
    });
    // Reset, insertion and removal all lead to onRowsReplaced, which keeps a current row while any
    // rows exist.
    connect(m_viewModel, &QAbstractItemModel::modelReset, this, &DataGrid::onRowsReplaced);
    connect(m_viewModel, &QAbstractItemModel::rowsInserted, this, &DataGrid::onRowsReplaced);
    connect(m_viewModel, &QAbstractItemModel::rowsRemoved, this, &DataGrid::onRowsReplaced);
}

DataGrid::~DataGrid() {
    // m_empty goes before the child view and proxy: detach them quietly first.
    for (const auto& c : std::as_const(m_modelConnections))
        disconnect(c);
    // The proxy and selection signals are cut as well, so no slot of a grid being destroyed runs
    // while its children are taken down.
    m_viewModel->disconnect(this);
    m_view->selectionModel()->disconnect(this);
    m_viewModel->setSourceModel(nullptr);
}

void DataGrid::setColumns(const QList<GridColumn>& columns) {
    // Footer texts and the type-ahead search belong to the old columns and are dropped.
    m_columns = columns;
    m_footerTexts.clear();
    m_search.clear();
    // The model learns its fields and the Sum fields before the header is laid out.
    m_model->setColumns(fields());
    QStringList sums;
    for (const GridColumn& c : m_columns) {
        if (c.summary == GridSummary::Sum)
            sums << c.field;
    }
    m_model->setSumFields(sums);
    applyColumns();
}

void DataGrid::applyColumns() {
    QHeaderView* header = m_view->horizontalHeader();
    // Each section is moved back to its logical place, so columns the user dragged return to the
    // order of m_columns.
    for (int i = 0; i < m_columns.size(); ++i) {
        const int visual = header->visualIndex(i);
        if (visual != i)
            header->moveSection(visual, i);
    }
    for (int i = 0; i < m_columns.size(); ++i) {
        // A stored width smaller than what the caption or a sample needs is widened to that
        // minimum.
        header->resizeSection(i, std::max(m_columns.at(i).width, minimumColumnWidth(i)));
        m_view->setColumnHidden(i, !m_columns.at(i).visible);
    }
    applyStretch();
    // New columns start without a sort mark.
    setSortIndicator(-1, Qt::AscendingOrder);
    updateSummaries();
}

void DataGrid::setStretchColumn(const QString& nameOrField) {
    m_stretchColumn = nameOrField;
    applyStretch();
}

void DataGrid::applyStretch() {
    QHeaderView* header = m_view->horizontalHeader();
    // An empty or unknown name gives -1, so the last section stretches and every other section
    // stays interactive.
    const int stretch = m_stretchColumn.isEmpty() ? -1 : columnIndex(m_stretchColumn);
    header->setStretchLastSection(stretch < 0);
    for (int i = 0; i < header->count(); ++i) {
        const auto mode = i == stretch ? QHeaderView::Stretch : QHeaderView::Interactive;
        if (header->sectionResizeMode(i) != mode)
            header->setSectionResizeMode(i, mode);
    }
}

// Adds the widths of the visible columns (each at least its minimum), both sides of the view's
// frame, one scroll bar's width and the grid's left and right margins.
int DataGrid::columnsWidth() const {
    const QHeaderView* header = m_view->horizontalHeader();
    int width = 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (!header->isSectionHidden(i))
            width += std::max(m_columns.at(i).width, minimumColumnWidth(i));
    }
    const int scrollBar = m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
    return width + 2 * m_view->frameWidth() + scrollBar + contentsMargins().left() +
           contentsMargins().right();
}

int DataGrid::minimumColumnWidth(int index) const {
    const GridColumn& c = m_columns.at(index);
    const QHeaderView* header = m_view->horizontalHeader();
    const QStyle* style = header->style();
    const int headerMargin = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // Room for the sort mark: its size plus the header margins.
    const int arrow = style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + headerMargin;
    // A wrapping header needs its longest word on a line; a plain one its whole caption.
    const QFontMetrics headerFont(header->font());
    int caption = 0;
    if (header->defaultAlignment() & Qt::TextWordWrap) {
        for (const QString& word : c.caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            caption = std::max(caption, headerFont.horizontalAdvance(word));
    } else {
        caption = headerFont.horizontalAdvance(c.caption);
    }
    int width = caption + headerMargin + arrow;
    // Money and counts show six whole digits without eliding.
    if (isNumberFormat(c.format)) {
        // For number formats, the text 999999.99 formatted the column's way, plus four text
        // margins, sets a lower bound on the width.
        const QString sample = formatDisplay(QVariant(999999.99), c.format);
        width = std::max(width, m_view->fontMetrics().horizontalAdvance(sample) + 4 * cellTextMargin(m_view));
    }
    if (!c.widthSample.isEmpty())
        width = std::max(width,
                         m_view->fontMetrics().horizontalAdvance(c.widthSample) + 4 * cellTextMargin(m_view));
    return width;
}

// Names are matched before fields, so a column whose name matches wins over another column whose
// field does. Both matches ignore case.
int DataGrid::columnIndex(const QString& nameOrField) const {
    for (int i = 0; i < m_columns.size(); ++i) {
        if (columnName(i).compare(nameOrField, Qt::CaseInsensitive) == 0)
            return i;
    }
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).field.compare(nameOrField, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString DataGrid::columnName(int index) const {
    if (index < 0 || index >= m_columns.size())
        return {};
    const GridColumn& c = m_columns.at(index);
    return c.name.isEmpty() ? c.field : c.name;
}

QStringList DataGrid::fields() const {
    QStringList out;
    for (const GridColumn& c : m_columns)
        out << c.field;
    return out;
}

void DataGrid::setColumnCaption(int index, const QString& caption) {
    if (index < 0 || index >= m_columns.size())
        return;
    m_columns[index].caption = caption;
    // The proxy is told which section's caption changed.
    m_viewModel->captionChanged(index);
}

QString DataGrid::displayCaption(int index) const {
    if (index < 0 || index >= m_columns.size())
        return {};
    const GridColumn& c = m_columns.at(index);
    return c.caption.isEmpty() ? c.field : c.caption;
}

void DataGrid::setHeaderLines(int lines) {
    QHeaderView* header = m_view->horizontalHeader();
    // Any value below 1 counts as one line. More lines turn on word wrap and reserve lineSpacing ×
    // lines + 8 pixels; one line sets the minimum height back to 0.
    lines = qMax(1, lines);
    header->setDefaultAlignment(lines > 1 ? Qt::Alignment(int(Qt::AlignCenter) | Qt::TextWordWrap)
                                          : Qt::Alignment(Qt::AlignCenter));
    header->setMinimumHeight(lines > 1 ? header->fontMetrics().lineSpacing() * lines + 8 : 0);
}

void DataGrid::setModel(GridModel* model) {
    // Passing null selects the empty model, and passing the current model does nothing.
    GridModel* next = model ? model : m_empty.get();
    if (next == m_model)
        return;
    for (const auto& c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    m_model = next;
    // The new model gets its fields and Sum fields before the proxy exposes it to the view.
    m_model->setColumns(fields());
    QStringList sums;
    for (const GridColumn& c : m_columns) {
        if (c.summary == GridSummary::Sum)
            sums << c.field;
    }
    if (m_model->sumFields() != sums)
        m_model->setSumFields(sums);
    m_viewModel->setSourceModel(m_model);
    connectModel();
    updateSummaries();
}

void DataGrid::connectModel() {
    m_modelConnections << connect(m_model, &GridModel::summariesChanged, this, &DataGrid::updateSummaries);
    // When the model being shown is destroyed, the grid falls back to the empty model. The list is
    // only cleared here, not disconnected, because the sender is already gone.
    m_modelConnections << connect(m_model, &QObject::destroyed, this, [this](QObject* gone) {
        if (gone == m_model) {
            m_modelConnections.clear();
            m_model = m_empty.get();
            m_viewModel->setSourceModel(m_model);
            connectModel();
        }
    });
}

int DataGrid::rowCount() const {
    return m_model->rowCount();
}

int DataGrid::currentRow() const {
    const QModelIndex index = m_view ? m_view->currentIndex() : QModelIndex();
    return index.isValid() ? index.row() : -1;
}

int DataGrid::currentColumn() const {
    const QModelIndex index = m_view->currentIndex();
    return index.isValid() ? index.column() : -1;
}

// Walks the header in screen order and returns the logical index of the leftmost shown column, or
// -1 when every column is hidden.
int DataGrid::firstVisibleColumn() const {
    QHeaderView* header = m_view->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    return -1;
}

void DataGrid::moveTo(int row, int column) {
    // Rows outside the proxy's range are ignored.
    if (row < 0 || row >= m_viewModel->rowCount())
        return;
    // A column that is out of range or hidden falls back to the first visible one, then to 0. For
    // example, moveTo(3, 7) with five columns lands on row 3 in the leftmost shown column.
    if (column < 0 || column >= m_columns.size() || m_view->isColumnHidden(column))
        column = firstVisibleColumn();
    if (column < 0)
        column = 0;
    const QModelIndex index = m_viewModel->index(row, column);
    // ClearAndSelect with Rows keeps exactly one whole row selected.
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

void DataGrid::setCurrentRow(int row) {
    const int column = currentColumn();
    // With no current cell, the column last reported by onCurrentChanged is used.
    moveTo(row, column >= 0 ? column : m_lastColumn);
}

void DataGrid::setCurrentColumn(int column) {
    const int row = currentRow();
    if (row >= 0)
        moveTo(row, column);
}

QVariant DataGrid::currentRowValue(const QString& field) const {
    const int row = currentRow();
    return row < 0 ? QVariant() : m_model->value(row, field);
}

QVariant DataGrid::value(int row, const QString& field) const {
    return m_model->value(row, field);
}

void DataGrid::onRowsReplaced() {
    // An empty model reports -1 only once, because m_lastRow already holds -1 on later calls. When
    // rows exist but none is current, row 0 becomes current in the last used column.
    if (m_viewModel->rowCount() == 0) {
        if (m_lastRow != -1) {
            m_lastRow = -1;
            Q_EMIT currentRowChanged(-1);
        }
    } else if (!m_view->currentIndex().isValid()) {
        moveTo(0, m_lastColumn);
    }
    updateSummaries();
}

void DataGrid::onCurrentChanged(int row, int column) {
    // The search text survives only when the search itself moved the cursor, or when the cursor
    // stays on the same row and the same search column.
    if (!m_searchMoving && (row != m_lastRow || column != m_searchColumn))
        m_search.clear();
    if (column >= 0)
        m_lastColumn = column;
    // The viewport is repainted because row styles and cell colours depend on which row is
    // current.
    m_view->viewport()->update();
    // After a reset m_lastRow is -2, so the next row is reported even when its number is
    // unchanged.
    if (row != m_lastRow) {
        m_lastRow = row;
        Q_EMIT currentRowChanged(row);
    }
}

void DataGrid::setHeaderSorting(bool enabled) {
    m_headerSorting = enabled;
}

void DataGrid::setSortIndicator(int column, Qt::SortOrder order) {
    // A column out of range is stored as -1, which hides the mark.
    m_sortColumn = column >= 0 && column < m_columns.size() ? column : -1;
    m_sortOrder = order;
    m_view->horizontalHeader()->setSortIndicator(m_sortColumn, order);
}

void DataGrid::onSectionClicked(int column) {
    // The header has already flipped its own mark; ours decides.
    if (!m_headerSorting || column < 0 || column >= m_columns.size()) {
        m_view->horizontalHeader()->setSortIndicator(m_sortColumn, m_sortOrder);
        return;
    }
    // A second click on the ascending column sorts it descending; any other click sorts ascending.
    // Clicking one column three times gives ascending, descending, then ascending again.
    const Qt::SortOrder order = (column == m_sortColumn && m_sortOrder == Qt::AscendingOrder)
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    m_search.clear();
    setSortIndicator(column, order);
    Q_EMIT sortRequested(column, order);
}

void DataGrid::setRowStyleRule(RowStyleRule rule) {
    m_rule = std::move(rule);
    m_view->viewport()->update();
}

RowStyle DataGrid::rowStyle(int row) const {
    // A default RowStyle is returned when there is no rule or the row is out of range; the rule is
    // told whether the row is current.
    if (!m_rule || row < 0 || row >= m_model->rowCount())
        return {};
    return m_rule(GridRow(m_model, row), row == currentRow());
}

void DataGrid::setCellMarkRule(CellMarkRule rule) {
    m_markRule = std::move(rule);
    m_view->viewport()->update();
}

CellMark DataGrid::cellMark(int row, int column) const {
    // Without a rule, or for a row or column out of range, the default CellMark is returned. The
    // rule receives the column's field, not its index.
    if (!m_markRule || !m_model || row < 0 || row >= m_model->rowCount() || column < 0 ||
        column >= m_columns.size())
        return {};
    return m_markRule(GridRow(m_model, row), m_columns.at(column).field);
}
