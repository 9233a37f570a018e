/*
 * Builds the SQL texts a LazySelect runs, by joining strings. fromStatement splits a select at its
 * top-level FROM into columns and from. The other methods reassemble columns, from, where, orderBy
 * and key into key, row, total and match queries. Values never enter the text; they stay named
 * parameters.
 */
#include "LazySelect.h"

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Index of the first FROM keyword outside brackets and quotes; -1 when there is none.
qsizetype topLevelFrom(const QString& sql) {
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // Inside a quote, only its closing character matters, so brackets and FROM in names or
        // strings are skipped; a doubled '' closes the quote and opens it again.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            quote = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && sql.mid(i, 4).compare(QLatin1String("from"), Qt::CaseInsensitive) == 0 &&
                   (i == 0 || !isWordChar(sql[i - 1])) && (i + 4 >= sql.size() || !isWordChar(sql[i + 4]))) {
            return i;
        }
    }
    return -1;
}

QString quoteName(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

const QString LazySelect::kPrefixParam = QStringLiteral("GRID_PREFIX");

LazySelect LazySelect::fromStatement(const QString& select, const QString& key, const QString& keyField) {
    LazySelect s;
    s.key = key;
    s.keyField = keyField;
    QString text = select.trimmed();
    // Dropping the six letters of the keyword leaves the select list at the start of the text.
    if (text.startsWith(QLatin1String("select"), Qt::CaseInsensitive))
        text = text.mid(6);
    const qsizetype from = topLevelFrom(text);
    // Without a FROM, the whole text becomes the select list and from stays empty.
    if (from < 0) {
        s.columns = text.trimmed();
        return s;
    }
    s.columns = text.left(from).trimmed();
    // The four letters of FROM are skipped.
    s.from = text.mid(from + 4).trimmed();
    return s;
}

QString LazySelect::orderedSql(const QString& selectList) const {
    QString sql = QStringLiteral("select ") + selectList + QStringLiteral(" from ") + from;
    if (!where.trimmed().isEmpty())
        sql += QStringLiteral(" where ") + where;
    sql += QStringLiteral(" order by ");
    if (!orderBy.trimmed().isEmpty())
        sql += orderBy + QStringLiteral(", ");
    // The key always closes the order as a tiebreak: orderBy "NAME" and key "OI.ID" give "order by
    // NAME, OI.ID".
    return sql + key;
}

QString LazySelect::keySql() const {
    return orderedSql(key);
}

QString LazySelect::rowsSql() const {
    return orderedSql(columns);
}

// No order is given; the keys are spliced in as text, so "3,7,9" gives "where OI.ID in (3,7,9)".
QString LazySelect::rowSql(const QString& idList) const {
    return QStringLiteral("select ") + columns + QStringLiteral(" from ") + from + QStringLiteral(" where ") +
           key + QStringLiteral(" in (") + idList + QLatin1Char(')');
}

// The filtered rows without ORDER BY, wrapped by aggregateSql and matchSql so they can name result
// columns by their output names.
static QString innerSelect(const LazySelect& s) {
    QString sql = QStringLiteral("select ") + s.columns + QStringLiteral(" from ") + s.from;
    if (!s.where.trimmed().isEmpty())
        sql += QStringLiteral(" where ") + s.where;
    return sql;
}

QString LazySelect::aggregateSql(const QStringList& fields) const {
    QStringList sums;
    // total() gives 0.0 rather than NULL over no rows; quoteName doubles inner quotes, so a"b
    // becomes "a""b".
    for (const QString& f : fields)
        sums << QStringLiteral("total(") + quoteName(f) + QLatin1Char(')');
    return QStringLiteral("select ") + sums.join(QStringLiteral(", ")) + QStringLiteral(" from (") +
           innerSelect(*this) + QLatin1Char(')');
}

QString LazySelect::matchSql(const QString& field) const {
    // The C++ text '\\' puts one backslash into the SQL as the LIKE escape character.
    return QStringLiteral("select ") + quoteName(keyField) + QStringLiteral(" from (") + innerSelect(*this) +
           QStringLiteral(") where ") + quoteName(field) + QStringLiteral(" like :") +
           LazySelect::kPrefixParam + QStringLiteral(" escape '\\'");
}
