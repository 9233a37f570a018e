#pragma once

#include "Connection.h"

namespace db {

// Begins on construction; rolls back on destruction unless committed.
class Transaction {
public:
    explicit Transaction(Connection& conn) : m_conn(conn) { m_conn.begin(); }
    ~Transaction() {
        if (!m_done) {
            try {
                m_conn.rollback();
            } catch (...) {
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit() {
        m_conn.commit();
        m_done = true;
    }
    void rollback() {
        m_done = true;
        m_conn.rollback();
    }

private:
    Connection& m_conn;
    bool m_done = false;
};

} // namespace db
