/*
 * Base of the grid's table models: maps the grid's named columns to result field indexes once per
 * column change, and serves display, header and prefix-search lookups on top of the subclass's
 * cell(). Prefix tests run the catalogue's LIKE matcher on an escaped pattern.
 */
#include "GridModel.h"

#include "platform/db/Collation.h"

void GridModel::setColumns(const QStringList& fields) {
    // An equal list skips the reset, so the view keeps its rows, current cell and scroll position.
    if (fields == m_columns)
        return;
    beginResetModel();
    m_columns = fields;
    // Caches each column's result index so that data() needs no name search per cell.
    mapColumns();
    endResetModel();
}

void GridModel::mapColumns() {
    m_columnFields.clear();
    m_columnFields.reserve(m_columns.size());
    for (const QString& f : m_columns)
        m_columnFields.append(resultFieldIndex(f));
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int field = columnField(index.column());
    return field < 0 ? QVariant() : cell(index.row(), field);
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns.at(section)) : QVariant();
    // Vertical headers number the rows from 1.
    return section + 1;
}

int GridModel::resultFieldIndex(const QString& field) const {
    // Each call walks the result's field names in turn; the first case-insensitive match wins.
    const QStringList fields = resultFields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant GridModel::value(int row, const QString& field) const {
    const int f = resultFieldIndex(field);
    return f < 0 ? QVariant() : cell(row, f);
}

void GridModel::setSumFields(const QStringList& fields) {
    m_sumFields = fields;
    Q_EMIT summariesChanged();
}

int GridModel::findPrefix(const QString& field, const QString& prefix, int from) const {
    const int f = resultFieldIndex(field);
    if (f < 0)
        return -1;
    // Built once per search, so each row only runs the matcher.
    const QByteArray pattern = prefixLikePattern(prefix);
    const int rows = rowCount();
    // A negative from starts at the top.
    for (int r = qMax(0, from); r < rows; ++r) {
        const QVariant v = cell(r, f);
        if (!v.isNull() && textHasPrefix(pattern, v.toString()))
            return r;
    }
    return -1;
}

QByteArray prefixLikePattern(const QString& prefix) {
    QByteArray out;
    const QByteArray utf8 = prefix.toUtf8();
    out.reserve(utf8.size() + 2);
    for (char c : utf8) {
        // Escaping works on UTF-8 bytes; '%', '_' and '\' are single ASCII bytes, so no multibyte
        // character is split. Example: "50%" becomes "50\%%".
        if (c == '%' || c == '_' || c == '\\')
            out.append('\\');
        out.append(c);
    }
    out.append('%');
    return out;
}

bool textHasPrefix(const QByteArray& likePattern, const QString& text) {
    const QByteArray t = text.toUtf8();
    return db::likeMatch(likePattern.constData(), int(likePattern.size()), t.constData(), int(t.size()),
                         U'\\');
}
