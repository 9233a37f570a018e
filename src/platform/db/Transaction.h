#pragma once

#include "Connection.h"

namespace db {

// The one transaction type of the program, on one connection and its thread.
//
// Write (the default) begins at once with the write lock (BEGIN IMMEDIATE) and rolls back on destruction
// unless committed; begin throws Error when conn already has a transaction open.
//
// Read gives several statements one view of the database without taking the write lock (BEGIN
// DEFERRED). On a connection that already has a transaction open it joins that one and ends nothing.
// It never writes: destruction, commit() and rollback() all just end the view.
//
// A statement that failed badly may have made SQLite roll back on its own: then active() is false, and
// neither destruction nor rollback() does anything more.
class Transaction {
public:
    enum class Mode { Write, Read };

    explicit Transaction(Connection& conn, Mode mode = Mode::Write) : m_conn(conn), m_mode(mode) {
        if (mode == Mode::Write) {
            m_conn.begin();
        } else if (!m_conn.inTransaction()) {
            m_conn.execute(QStringLiteral("BEGIN DEFERRED"));
        } else {
            m_done = true; // the view belongs to the transaction already open
        }
    }
    ~Transaction() {
        if (m_done || !m_conn.inTransaction())
            return;
        try {
            m_conn.rollback();
        } catch (const Error&) {
            // Nothing to report to: the connection stays usable, and the next begin starts anew.
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Whether this object's transaction is still open on the connection.
    bool active() const { return !m_done && m_conn.inTransaction(); }

    // Write: commits; throws Error, and then the destruction rolls back. Read: ends the view.
    void commit() {
        if (m_done)
            return;
        if (m_mode == Mode::Write)
            m_conn.commit();
        else
            m_conn.rollback();
        m_done = true;
    }
    void rollback() {
        if (m_done)
            return;
        m_done = true;
        m_conn.rollback();
    }

private:
    Connection& m_conn;
    Mode m_mode;
    bool m_done = false;
};

} // namespace db
