#include "ImportBatch.h"

#include "platform/db/Connection.h"

ImportBatch::ImportBatch(db::Connection& conn, int rowsPerBatch)
    : m_conn(conn), m_rowsPerBatch(rowsPerBatch) {
    m_conn.begin();
}

ImportBatch::~ImportBatch() {
    try {
        if (m_conn.inTransaction())
            m_conn.commit();
    } catch (...) {
    }
}

void ImportBatch::rowDone() {
    if (!m_conn.inTransaction()) {
        m_conn.begin();
        m_rows = 0;
    } else if (++m_rows >= m_rowsPerBatch) {
        m_conn.commit();
        m_conn.begin();
        m_rows = 0;
    }
}

void ImportBatch::finish() {
    if (m_conn.inTransaction())
        m_conn.commit();
}
