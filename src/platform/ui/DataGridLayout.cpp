// A DataGrid's column layout: visibility, the column chooser menu, and order, widths and visibility
// saved and restored.
#include "DataGrid.h"

#include "Placement.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>

void DataGrid::setColumnVisible(int column, bool visible) {
    if (column < 0 || column >= m_columns.size())
        return;
    // The view's hidden flag is the only record of visibility, and saveLayout stores it through
    // the header state.
    m_view->setColumnHidden(column, !visible);
    // A search in a column that becomes hidden would mark a cell nobody sees, so the search text
    // is dropped.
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
    // Walking visual positions makes the menu follow the columns' current order. logicalIndex
    // turns each position into a grid column index.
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
        // The lambda keeps the column's name and resolves it when triggered. If no column has that
        // name by then, columnIndex gives -1 and setColumnVisible does nothing.
        connect(action, &QAction::triggered, this,
                [this, name](bool checked) { setColumnVisible(columnIndex(name), checked); });
    }
}

namespace {

// QHeaderView::restoreState refuses a state whose default alignment carries Qt::TextWordWrap (two-line
// headers), so the flag is kept out of every saved and restored state.
class PlainHeaderAlignment {
public:
    // The wrap flag is stripped for the lifetime of this object and put back by its destructor,
    // including on early return.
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
    // An empty state returns false without touching the header, but the stretch, the sort mark and
    // the repaint below still run.
    const bool ok = !state.isEmpty() && m_view->horizontalHeader()->restoreState(state);
    applyStretch(); // states of older versions did not stretch
    // A restored header may carry a sort arrow that the current rows no longer match, so the mark
    // is cleared without emitting sortRequested.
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
        // The inner block puts the wrap flag back before the stretch and the repaint run, so they
        // see the real header alignment.
        PlainHeaderAlignment plain(m_view->horizontalHeader());
        restoreHeader(m_view->horizontalHeader(), store, section, key);
    }
    applyStretch(); // states of older versions did not stretch
    setSortIndicator(-1, Qt::AscendingOrder);
    updateSummaries();
}
