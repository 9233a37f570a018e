/*
 * Wraps one cached statement of Connection with binding by name and failure handling per
 * statement. A compile error that concerns the statement alone is kept as the message with a null
 * handle: every bind is then skipped and every run returns false. Binds look each name's index up
 * once. run steps to the end and either returns false or throws db::Error, depending on whether
 * the failure stayed with this statement.
 */
#include "BoundStatement.h"

#include <sqlite3.h>

namespace {

// Failures that concern one statement and leave the transaction usable.
bool isStatementFailure(int code) {
    // An extended code keeps its primary code in the low byte, so masking maps
    // SQLITE_CONSTRAINT_UNIQUE to SQLITE_CONSTRAINT.
    switch (code & 0xFF) {
    case SQLITE_ERROR:
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace db {

BoundStatement::BoundStatement(Connection& conn, const QString& sql) : m_conn(conn), m_sql(sql) {
    try {
        m_stmt = conn.acquire(sql);
    } catch (const Error& e) {
        // Any other acquire failure, such as busy or I/O, ends the construction.
        if (!isStatementFailure(e.code()))
            throw;
        m_lastError = e.message();
    }
}

BoundStatement::~BoundStatement() {
    // m_stmt is null here when acquire failed.
    m_conn.release(m_stmt);
}

int BoundStatement::index(const char* name) const {
    // Names are compared by pointer, not by text, so the same name from two different buffers gets
    // two entries with the same index.
    for (const auto& [known, i] : m_indexes)
        if (known == name)
            return i;
    const int i = sqlite3_bind_parameter_index(m_stmt, name);
    // An unknown name throws rather than binding to index 0.
    if (i == 0)
        throw Error(QStringLiteral("no parameter %1").arg(QString::fromLatin1(name)), SQLITE_RANGE, m_sql);
    m_indexes.emplace_back(name, i);
    return i;
}

void BoundStatement::check(int rc) {
    if (rc != SQLITE_OK)
        m_conn.fail(m_sql);
}

BoundStatement& BoundStatement::text(const char* name, std::string_view utf8) {
    if (m_stmt)
        check(sqlite3_bind_text(m_stmt, index(name), utf8.data(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

BoundStatement& BoundStatement::integer(const char* name, qint64 value) {
    if (m_stmt)
        check(sqlite3_bind_int64(m_stmt, index(name), value));
    return *this;
}

BoundStatement& BoundStatement::real(const char* name, double value) {
    if (m_stmt)
        check(sqlite3_bind_double(m_stmt, index(name), value));
    return *this;
}

BoundStatement& BoundStatement::null(const char* name) {
    if (m_stmt)
        check(sqlite3_bind_null(m_stmt, index(name)));
    return *this;
}

bool BoundStatement::run() {
    if (!m_stmt)
        return false;
    sqlite3* handle = m_conn.handle();
    // Recorded before stepping, so that a rollback caused by the step can be seen afterwards.
    const bool inTransaction = !sqlite3_get_autocommit(handle);
    int rc;
    // Any rows the statement returns are stepped past and dropped.
    while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) {
        sqlite3_reset(m_stmt);
        return true;
    }
    const int code = sqlite3_extended_errcode(handle);
    m_lastError = QString::fromUtf8(sqlite3_errmsg(handle));
    sqlite3_reset(m_stmt);
    // A failure that took the transaction with it is no longer one statement's.
    if (isStatementFailure(code) && (!inTransaction || !sqlite3_get_autocommit(handle)))
        return false;
    throw Error(m_lastError, code, m_sql);
}

void BoundStatement::runOrThrow() {
    if (!run())
        throw Error(m_lastError, SQLITE_ERROR, m_sql);
}

int BoundStatement::changes() const {
    // Read from the connection, so it belongs to this statement only if nothing else ran on the
    // connection in between.
    return sqlite3_changes(m_conn.handle());
}

} // namespace db
