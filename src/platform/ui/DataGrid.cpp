#include "DataGrid.h"

#include "DisplayFormat.h"
#include "Placement.h"
#include "QueryRowsModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

Qt::Alignment columnAlignment(const GridColumn& c) {
    Qt::Alignment a = c.alignment;
    if (!(a & Qt::AlignHorizontal_Mask))
        a |= isNumberFormat(c.format) ? Qt::AlignRight : Qt::AlignLeft;
    if (!(a & Qt::AlignVertical_Mask))
        a |= Qt::AlignVCenter;
    return a;
}

int cellTextMargin(const QWidget* w) {
    const QStyle* style = w ? w->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
}

} // namespace

// ---- parts

class DataGrid::Table : public QTableView {
public:
    explicit Table(DataGrid* grid) : QTableView(grid), m_grid(grid) {}

    // Ours runs in keyPressEvent, with Backspace and Esc.
    void keyboardSearch(const QString&) override {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (m_grid->handleKey(e->key(), e->text(), e->modifiers())) {
            e->accept();
            return;
        }
        QTableView::keyPressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        QTableView::mouseDoubleClickEvent(e);
        const QModelIndex index = indexAt(e->position().toPoint());
        if (index.isValid())
            Q_EMIT m_grid->rowActivated(index.row());
    }
    void scrollContentsBy(int dx, int dy) override {
        QTableView::scrollContentsBy(dx, dy);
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

// Captions, formats, alignment and the row rule over the grid's model; rows and columns map one to one.
class DataGrid::ViewModel : public QIdentityProxyModel {
public:
    ViewModel(DataGrid* grid) : QIdentityProxyModel(grid), m_grid(grid) {}

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.column() >= m_grid->m_columns.size())
            return QIdentityProxyModel::data(index, role);
        const GridColumn& c = m_grid->m_columns.at(index.column());
        switch (role) {
        case Qt::DisplayRole:
            return formatDisplay(QIdentityProxyModel::data(index, Qt::DisplayRole), c.format);
        case Qt::TextAlignmentRole:
            return int(columnAlignment(c));
        case Qt::ForegroundRole: {
            const RowStyle s = m_grid->rowStyle(index.row());
            if (s.foreground.isValid())
                return QBrush(s.foreground);
            return c.foreground.isValid() ? QVariant(QBrush(c.foreground)) : QVariant();
        }
        case Qt::BackgroundRole: {
            const RowStyle s = m_grid->rowStyle(index.row());
            return s.background.isValid() ? QVariant(QBrush(s.background)) : QVariant();
        }
        case Qt::FontRole: {
            if (!m_grid->rowStyle(index.row()).bold)
                return {};
            QFont f = m_grid->m_view->font();
            f.setBold(true);
            return f;
        }
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && section >= 0 && section < m_grid->m_columns.size()) {
            if (role == Qt::DisplayRole)
                return m_grid->m_columns.at(section).caption;
            if (role == Qt::InitialSortOrderRole)
                return int(Qt::AscendingOrder);
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    void captionChanged(int section) { Q_EMIT headerDataChanged(Qt::Horizontal, section, section); }

private:
    DataGrid* m_grid;
};

// Row colours for the current row and the search text drawn red on yellow.
class DataGrid::Delegate : public QStyledItemDelegate {
public:
    Delegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(opt, index);
        if (index.row() != m_grid->currentRow())
            return;
        const RowStyle s = m_grid->rowStyle(index.row());
        if (s.background.isValid()) {
            opt->state &= ~QStyle::State_Selected;
            opt->backgroundBrush = s.background;
        } else if (s.foreground.isValid()) {
            opt->palette.setColor(QPalette::HighlightedText, s.foreground);
        }
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool searched = !m_grid->m_search.isEmpty() && index.row() == m_grid->currentRow() &&
                              index.column() == m_grid->m_searchColumn;
        if (!searched) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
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
        const QString head = text.left(m_grid->m_search.size());
        const QString tail = text.mid(head.size());
        const int full = fm.horizontalAdvance(text);
        const int headWidth = fm.horizontalAdvance(head);
        int x = r.left();
        if (opt.displayAlignment & Qt::AlignRight)
            x = r.right() + 1 - full;
        else if (opt.displayAlignment & Qt::AlignHCenter)
            x = r.left() + (r.width() - full) / 2;
        const QColor text0 = opt.palette.color(
            (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
        p->save();
        p->setClipRect(r);
        p->setFont(opt.font);
        const QRect headRect(x, r.top(), headWidth, r.height());
        p->fillRect(headRect, QColor(Qt::yellow));
        p->setPen(QColor(Qt::red));
        p->drawText(headRect, Qt::AlignLeft | Qt::AlignVCenter, head);
        p->setPen(text0);
        p->drawText(QRect(x + headWidth, r.top(), full - headWidth + margin, r.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, tail);
        p->restore();
    }

private:
    DataGrid* m_grid;
};

namespace {

// A strip of cells under or over the table that follows the header's sections.
class StripBase : public QWidget {
public:
    StripBase(QTableView* view, QWidget* parent) : QWidget(parent), m_view(view) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {100, fontMetrics().height() + 8}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    QHeaderView* header() const { return m_view->horizontalHeader(); }
    int offset() const {
        return m_view->viewport()->geometry().left() + m_view->geometry().left() - geometry().left();
    }
    QRect clip() const { return QRect(offset(), 0, m_view->viewport()->width(), height()); }
    QRect sectionRect(int logical) const {
        return QRect(offset() + header()->sectionViewportPosition(logical), 0, header()->sectionSize(logical),
                     height());
    }

    QTableView* m_view;
};

} // namespace

class DataGrid::Footer : public StripBase {
public:
    Footer(DataGrid* grid, QTableView* view) : StripBase(view, grid), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setClipRect(clip());
        const int n = header()->count();
        for (int i = 0; i < n; ++i) {
            if (header()->isSectionHidden(i))
                continue;
            const QRect cell = sectionRect(i).adjusted(0, 1, -1, -2);
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(cell);
            const QString text = m_grid->footerText(i);
            if (text.isEmpty())
                continue;
            const int margin = cellTextMargin(m_view) + 1;
            Qt::Alignment a = i < m_grid->m_columns.size() ? columnAlignment(m_grid->m_columns.at(i))
                                                           : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
            const QRect textRect = cell.adjusted(margin, 0, -margin, 0);
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(textRect, int(a), fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        }
    }

private:
    DataGrid* m_grid;
};

class DataGrid::BandRow : public StripBase {
public:
    BandRow(DataGrid* grid, QTableView* view) : StripBase(view, grid), m_grid(grid) {}

protected:
    int bandOf(int logical) const {
        const QString name = m_grid->columnName(logical);
        for (int b = 0; b < m_grid->m_bands.size(); ++b) {
            if (m_grid->m_bands.at(b).columns.contains(name, Qt::CaseInsensitive))
                return b;
        }
        return -1;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setClipRect(clip());
        const int n = header()->count();
        QRect span;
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
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    QHeaderView* header = m_view->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);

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
    setFocusProxy(m_view);

    m_viewModel->setSourceModel(m_empty.get());
    m_model = m_empty.get();
    m_view->setModel(m_viewModel);
    connectModel();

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
    connect(m_viewModel, &QAbstractItemModel::modelReset, this, &DataGrid::onRowsReplaced);
    connect(m_viewModel, &QAbstractItemModel::rowsInserted, this, &DataGrid::onRowsReplaced);
    connect(m_viewModel, &QAbstractItemModel::rowsRemoved, this, &DataGrid::onRowsReplaced);
}

DataGrid::~DataGrid() {
    // m_empty goes before the child view and proxy: detach them quietly first.
    for (const auto& c : std::as_const(m_modelConnections))
        disconnect(c);
    m_viewModel->disconnect(this);
    m_view->selectionModel()->disconnect(this);
    m_viewModel->setSourceModel(nullptr);
}

void DataGrid::setColumns(const QList<GridColumn>& columns) {
    m_columns = columns;
    m_footerTexts.clear();
    m_search.clear();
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
    for (int i = 0; i < m_columns.size(); ++i) {
        const int visual = header->visualIndex(i);
        if (visual != i)
            header->moveSection(visual, i);
    }
    for (int i = 0; i < m_columns.size(); ++i) {
        header->resizeSection(i, m_columns.at(i).width);
        m_view->setColumnHidden(i, !m_columns.at(i).visible);
    }
    setSortIndicator(-1, Qt::AscendingOrder);
    updateSummaries();
}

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
    m_viewModel->captionChanged(index);
}

QString DataGrid::displayCaption(int index) const {
    if (index < 0 || index >= m_columns.size())
        return {};
    const GridColumn& c = m_columns.at(index);
    return c.caption.isEmpty() ? c.field : c.caption;
}

void DataGrid::setBands(const QList<GridBand>& bands) {
    m_bands = bands;
    m_bandRow->setVisible(!m_bands.isEmpty());
    m_bandRow->update();
}

void DataGrid::setHeaderLines(int lines) {
    QHeaderView* header = m_view->horizontalHeader();
    lines = qMax(1, lines);
    header->setDefaultAlignment(lines > 1 ? Qt::Alignment(int(Qt::AlignCenter) | Qt::TextWordWrap)
                                          : Qt::Alignment(Qt::AlignCenter));
    header->setMinimumHeight(lines > 1 ? header->fontMetrics().lineSpacing() * lines + 8 : 0);
}

void DataGrid::setModel(GridModel* model) {
    GridModel* next = model ? model : m_empty.get();
    if (next == m_model)
        return;
    for (const auto& c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    m_model = next;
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
    if (row < 0 || row >= m_viewModel->rowCount())
        return;
    if (column < 0 || column >= m_columns.size() || m_view->isColumnHidden(column))
        column = firstVisibleColumn();
    if (column < 0)
        column = 0;
    const QModelIndex index = m_viewModel->index(row, column);
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

void DataGrid::setCurrentRow(int row) {
    const int column = currentColumn();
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
    if (!m_searchMoving && (row != m_lastRow || column != m_searchColumn))
        m_search.clear();
    if (column >= 0)
        m_lastColumn = column;
    m_view->viewport()->update();
    if (row != m_lastRow) {
        m_lastRow = row;
        Q_EMIT currentRowChanged(row);
    }
}

void DataGrid::setHeaderSorting(bool enabled) {
    m_headerSorting = enabled;
}

void DataGrid::setSortIndicator(int column, Qt::SortOrder order) {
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
    const Qt::SortOrder order = (column == m_sortColumn && m_sortOrder == Qt::AscendingOrder)
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    m_search.clear();
    setSortIndicator(column, order);
    Q_EMIT sortRequested(column, order);
}

void DataGrid::setIncrementalSearch(bool enabled) {
    m_searchEnabled = enabled;
    if (!enabled)
        clearSearch();
}

bool DataGrid::extendSearch(const QString& text) {
    if (!m_searchEnabled || text.isEmpty() || m_columns.isEmpty())
        return false;
    int column = currentColumn();
    if (column < 0)
        column = firstVisibleColumn();
    if (column < 0)
        return false;
    if (column != m_searchColumn) {
        m_search.clear();
        m_searchColumn = column;
    }
    const QString candidate = m_search + text;
    const int row = m_model->findPrefix(m_columns.at(column).field, candidate, qMax(0, currentRow()));
    if (row < 0)
        return false;
    m_search = candidate;
    m_searchMoving = true;
    moveTo(row, column);
    m_searchMoving = false;
    m_view->viewport()->update();
    return true;
}

void DataGrid::clearSearch() {
    if (m_search.isEmpty())
        return;
    m_search.clear();
    m_view->viewport()->update();
}

bool DataGrid::handleKey(int key, const QString& text, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers plain = modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain || currentRow() < 0)
            return false;
        Q_EMIT rowActivated(currentRow());
        return true;
    case Qt::Key_Backspace:
        if (m_search.isEmpty())
            return false;
        m_search.chop(1);
        m_view->viewport()->update();
        return true;
    case Qt::Key_Escape:
        if (m_search.isEmpty())
            return false;
        clearSearch();
        return true;
    default:
        break;
    }
    if (!m_searchEnabled || plain || text.isEmpty() || !text.at(0).isPrint())
        return false;
    extendSearch(text);
    return true;
}

void DataGrid::setRowStyleRule(RowStyleRule rule) {
    m_rule = std::move(rule);
    m_view->viewport()->update();
}

RowStyle DataGrid::rowStyle(int row) const {
    if (!m_rule || row < 0 || row >= m_model->rowCount())
        return {};
    return m_rule(GridRow(m_model, row), row == currentRow());
}

void DataGrid::setColumnVisible(int column, bool visible) {
    if (column < 0 || column >= m_columns.size())
        return;
    m_view->setColumnHidden(column, !visible);
    if (!visible && column == m_searchColumn)
        clearSearch();
    updateSummaries();
}

bool DataGrid::isColumnVisible(int column) const {
    return column >= 0 && column < m_columns.size() && !m_view->isColumnHidden(column);
}

void DataGrid::fillVisibleFieldsMenu(QMenu* menu, const QStringList& skipCaptions) {
    menu->clear();
    QHeaderView* header = m_view->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int column = header->logicalIndex(v);
        const QString caption = displayCaption(column);
        if (skipCaptions.contains(caption))
            continue;
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1Char('N') + columnName(column));
        action->setCheckable(true);
        action->setChecked(isColumnVisible(column));
        const QString name = columnName(column);
        connect(action, &QAction::triggered, this,
                [this, name](bool checked) { setColumnVisible(columnIndex(name), checked); });
    }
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
    if (auto it = m_footerTexts.constFind(column); it != m_footerTexts.constEnd())
        return *it;
    const GridColumn& c = m_columns.at(column);
    switch (c.summary) {
    case GridSummary::None:
        return {};
    case GridSummary::lineCount: {
        const qint64 n = m_model->totalCount();
        return n < 0 ? QString()
                     : formatDisplay(n, c.summaryFormat.isEmpty() ? QStringLiteral("0") : c.summaryFormat);
    }
    case GridSummary::Sum:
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

namespace {

// QHeaderView::restoreState refuses a state whose default alignment carries Qt::TextWordWrap (two-line
// headers), so the flag is kept out of every saved and restored state.
class PlainHeaderAlignment {
public:
    explicit PlainHeaderAlignment(QHeaderView* header)
        : m_header(header), m_alignment(header->defaultAlignment()) {
        m_header->setDefaultAlignment(m_alignment & ~Qt::Alignment(Qt::TextWordWrap));
    }
    ~PlainHeaderAlignment() { m_header->setDefaultAlignment(m_alignment); }
    PlainHeaderAlignment(const PlainHeaderAlignment&) = delete;
    PlainHeaderAlignment& operator=(const PlainHeaderAlignment&) = delete;

private:
    QHeaderView* m_header;
    Qt::Alignment m_alignment;
};

} // namespace

QByteArray DataGrid::saveLayout() const {
    PlainHeaderAlignment plain(m_view->horizontalHeader());
    return m_view->horizontalHeader()->saveState();
}

bool DataGrid::restoreLayout(const QByteArray& state) {
    PlainHeaderAlignment plain(m_view->horizontalHeader());
    const bool ok = !state.isEmpty() && m_view->horizontalHeader()->restoreState(state);
    setSortIndicator(-1, Qt::AscendingOrder);
    updateSummaries();
    return ok;
}

void DataGrid::saveLayout(IniStore& store, const QString& section, const QString& key) const {
    PlainHeaderAlignment plain(m_view->horizontalHeader());
    saveHeader(m_view->horizontalHeader(), store, section, key);
}

void DataGrid::restoreLayout(IniStore& store, const QString& section, const QString& key) {
    {
        PlainHeaderAlignment plain(m_view->horizontalHeader());
        restoreHeader(m_view->horizontalHeader(), store, section, key);
    }
    setSortIndicator(-1, Qt::AscendingOrder);
    updateSummaries();
}
