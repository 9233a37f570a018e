#include "Query.h"

#include "Collation.h"

#include <sqlite3.h>

namespace db {

QString Field::asString() const {
    if (m_value.isNull())
        return {};
    if (m_value.typeId() == QMetaType::Double)
        return QString::number(m_value.toDouble(), 'g', 15);
    return m_value.toString();
}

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

int Field::asInt() const { return int(asLongLong()); }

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

Query::~Query() { close(); }

void Query::setSql(const QString& sql) {
    close();
    m_sql = sql;
}

void Query::setParam(const QString& name, const QVariant& value) { m_params.insert(name, value); }

void Query::open() {
    close();
    m_stmt = m_conn.acquire(m_sql);
    try {
        bindParams(m_conn, m_stmt, m_params, m_sql);
        const int n = sqlite3_column_count(m_stmt);
        m_names.reserve(n);
        for (int i = 0; i < n; ++i)
            m_names << QString::fromUtf8(sqlite3_column_name(m_stmt, i));
        m_open = true;
        m_exhausted = false;
        m_pos = 0;
        fetchRow();
    } catch (...) {
        close();
        throw;
    }
}

void Query::close() {
    if (m_stmt) {
        m_conn.release(m_stmt);
        m_stmt = nullptr;
    }
    m_open = false;
    m_exhausted = false;
    m_names.clear();
    m_cells.clear();
    m_pos = 0;
}

bool Query::fetchRow() {
    if (m_exhausted || !m_stmt)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        const int n = int(m_names.size());
        for (int i = 0; i < n; ++i)
            m_cells.push_back(columnValue(m_stmt, i));
        return true;
    }
    m_exhausted = true;
    // The statement is not needed any more; give it back so that it can serve others.
    sqlite3_stmt* done = m_stmt;
    m_stmt = nullptr;
    if (rc != SQLITE_DONE) {
        Error err(QString::fromUtf8(sqlite3_errmsg(m_conn.handle())), rc, m_sql);
        m_conn.release(done);
        throw err;
    }
    m_conn.release(done);
    return false;
}

void Query::requireOpen() const {
    if (!m_open)
        throw Error(QStringLiteral("query is closed"), SQLITE_MISUSE, m_sql);
}

static int rowsHeld(const std::vector<QVariant>& cells, int columns) {
    return columns == 0 ? 0 : int(cells.size() / size_t(columns));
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
    if (m_pos >= rowsHeld(m_cells, fieldCount()))
        fetchRow();
    return !eof();
}

bool Query::eof() const {
    if (!m_open)
        return true;
    return m_pos >= rowsHeld(m_cells, fieldCount());
}

bool Query::isEmpty() {
    requireOpen();
    return rowsHeld(m_cells, fieldCount()) == 0;
}

int Query::recordCount() {
    requireOpen();
    while (fetchRow()) {
    }
    return rowsHeld(m_cells, fieldCount());
}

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
    return Field(m_cells[size_t(m_pos) * size_t(fieldCount()) + size_t(index)]);
}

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

bool Query::locate(const QString& name, const QVariant& value) {
    requireOpen();
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("field '%1' not found").arg(name), SQLITE_MISUSE, m_sql);
    const int columns = fieldCount();
    for (int row = 0;; ++row) {
        if (row >= rowsHeld(m_cells, columns) && !fetchRow())
            return false;
        if (sameValue(m_cells[size_t(row) * size_t(columns) + size_t(index)], value)) {
            m_pos = row;
            return true;
        }
    }
}

} // namespace db
