/*
 * Query runs its statement through a StatementLease, binds the named parameters and copies every
 * row into one row-major vector of QVariant. The cursor is just the row number m_pos over that
 * copy, and Field turns one cell into text or numbers. first, next, field and locate all read the
 * copy, so the database is no longer touched once open returns.
 */
#include "Query.h"

#include "Collation.h"

#include <sqlite3.h>

namespace db {

QString Field::asString() const {
    if (m_value.isNull())
        return {};
    // Fifteen significant digits print 0.1 as "0.1" rather than with binary noise in the last
    // digits.
    if (m_value.typeId() == QMetaType::Double)
        return QString::number(m_value.toDouble(), 'g', 15);
    return m_value.toString();
}

// Text is tried as an integer first, then as a double truncated toward zero: " 12.7 " gives 12,
// and "abc" throws Error.
qint64 Field::asLongLong() const {
    if (m_value.isNull())
        return 0;
    switch (m_value.typeId()) {
    case QMetaType::LongLong:
        return m_value.toLongLong();
    case QMetaType::Double:
        return qint64(m_value.toDouble());
    default: {
        bool ok = false;
        const QString text = m_value.toString().trimmed();
        const qint64 v = text.toLongLong(&ok);
        if (ok)
            return v;
        const double d = text.toDouble(&ok);
        if (ok)
            return qint64(d);
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
    }
}

int Field::asInt() const {
    return int(asLongLong());
}

double Field::asDouble() const {
    if (m_value.isNull())
        return 0.0;
    if (m_value.typeId() == QMetaType::Double || m_value.typeId() == QMetaType::LongLong)
        return m_value.toDouble();
    bool ok = false;
    const QString text = m_value.toString().trimmed();
    const double d = text.toDouble(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return d;
}

Query::Query(Connection& conn, const QString& sql) : m_conn(conn), m_sql(sql) {}

Query::~Query() = default;

void Query::setSql(const QString& sql) {
    close();
    m_sql = sql;
}

void Query::setParam(const QString& name, const QVariant& value) {
    m_params.insert(name, value);
}

// close() runs first, and the new names and cells replace the old ones only after the step loop
// has finished.
void Query::open() {
    close();
    StatementLease lease(m_conn, m_sql);
    bindParams(m_conn, lease.get(), m_params, m_sql);
    const int n = sqlite3_column_count(lease.get());
    QStringList names;
    names.reserve(n);
    for (int i = 0; i < n; ++i)
        names << QString::fromUtf8(sqlite3_column_name(lease.get(), i));
    std::vector<QVariant> cells;
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(lease.get())) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i)
            cells.push_back(columnValue(lease.get(), i));
        ++rows;
    }
    if (rc != SQLITE_DONE)
        m_conn.fail(m_sql);
    m_names = std::move(names);
    m_cells = std::move(cells);
    m_rows = rows;
    m_pos = 0;
    m_open = true;
}

// Constructing the lease compiles the statement, and the lease is dropped straight away without
// binding or stepping.
void Query::prepare() {
    StatementLease lease(m_conn, m_sql);
}

void Query::close() {
    m_open = false;
    m_names.clear();
    m_cells.clear();
    m_rows = 0;
    m_pos = 0;
}

void Query::requireOpen() const {
    if (!m_open)
        throw Error(QStringLiteral("query is closed"), SQLITE_MISUSE, m_sql);
}

bool Query::first() {
    requireOpen();
    m_pos = 0;
    return !eof();
}

bool Query::next() {
    requireOpen();
    if (eof())
        return false;
    ++m_pos;
    return !eof();
}

// A closed query counts as past the end without throwing, unlike the accessors that call
// requireOpen.
bool Query::eof() const {
    return !m_open || m_pos >= m_rows;
}

bool Query::isEmpty() const {
    requireOpen();
    return m_rows == 0;
}

int Query::recordCount() const {
    requireOpen();
    return m_rows;
}

// Returns the first name that matches, ignoring case, or -1 when none does; a closed query has no
// names, so it also gives -1.
int Query::fieldIndex(const QString& name) const {
    for (int i = 0; i < m_names.size(); ++i) {
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

Field Query::field(const QString& name) const {
    requireOpen();
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("field '%1' not found").arg(name), SQLITE_MISUSE, m_sql);
    return field(index);
}

Field Query::field(int index) const {
    requireOpen();
    if (index < 0 || index >= fieldCount())
        throw Error(QStringLiteral("field index %1 out of range").arg(index), SQLITE_MISUSE, m_sql);
    if (eof())
        throw Error(QStringLiteral("no current record"), SQLITE_MISUSE, m_sql);
    // Cells are row-major: with 3 columns, row 2 and field 1 sit at 2*3+1 = 7.
    return Field(m_cells[size_t(m_pos) * size_t(fieldCount()) + size_t(index)]);
}

// NULL equals only NULL, and two texts compare by the catalogue's compareText. Two non-texts
// compare as doubles, so LongLong 5 equals Double 5.0. A text against a number compares their text
// forms, so 5 matches "5".
static bool sameValue(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const bool textA = a.typeId() == QMetaType::QString;
    const bool textB = b.typeId() == QMetaType::QString;
    if (textA && textB)
        return compareText(a.toString(), b.toString()) == 0;
    if (!textA && !textB)
        return a.toDouble() == b.toDouble();
    return compareText(a.toString(), b.toString()) == 0;
}

// The scan starts at the first row whatever the current one is, and stops at the first match.
bool Query::locate(const QString& name, const QVariant& value) {
    requireOpen();
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("field '%1' not found").arg(name), SQLITE_MISUSE, m_sql);
    const int columns = fieldCount();
    for (int row = 0; row < m_rows; ++row) {
        if (sameValue(m_cells[size_t(row) * size_t(columns) + size_t(index)], value)) {
            m_pos = row;
            return true;
        }
    }
    return false;
}

} // namespace db
