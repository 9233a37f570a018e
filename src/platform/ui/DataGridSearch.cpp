// Typing into a DataGrid: incremental search in the current column, Backspace and Esc on the search
// text, Enter for the current row.
#include "DataGrid.h"

#include <QTableView>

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
    // Moving to another column starts the search afresh, so earlier text never carries over to a
    // different field.
    if (column != m_searchColumn) {
        m_search.clear();
        m_searchColumn = column;
    }
    const QString candidate = m_search + text;
    // The lookup starts at the current row, or row 0 when there is none, and includes it. A row
    // that still matches the longer text stays current.
    const int row = m_model->findPrefix(m_columns.at(column).field, candidate, qMax(0, currentRow()));
    if (row < 0)
        return false;
    m_search = candidate;
    // The flag is raised only while moveTo runs, marking that move as caused by the search.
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
    // Shift and the keypad flag are ignored, so capitals and keypad digits search. Any other
    // modifier, such as Ctrl or Alt, lets the key go to the view.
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
        // Backspace only shortens the text and repaints the mark. The current row stays where it
        // is.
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
    // The key counts as handled even when no row matches, so typing never reaches the view's own
    // keyboard search.
    extendSearch(text);
    return true;
}
