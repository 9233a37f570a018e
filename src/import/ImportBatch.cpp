/*
 * Groups an import's row writes into transactions of rowsPerBatch rows. The constructor opens the
 * first one, rowDone commits and reopens it when the count is reached, and finish or the
 * destructor commits whatever is left.
 */
#include "ImportBatch.h"

#include <QDebug>

ImportBatch::ImportBatch(db::Connection& conn, int rowsPerBatch)
    : m_conn(conn), m_rowsPerBatch(rowsPerBatch) {
    m_transaction.emplace(m_conn);
}

ImportBatch::~ImportBatch() {
    try {
        commitBatch();
    } catch (const db::Error& e) {
        // A destructor cannot throw: the rows of the last batch are lost, and the log says why.
        qWarning().noquote() << "import batch not committed:" << e.message();
    }
}

void ImportBatch::commitBatch() {
    if (m_transaction && m_transaction->active())
        m_transaction->commit();
    m_transaction.reset();
}

// A transaction that is no longer active is replaced without a commit, and the count starts again.
void ImportBatch::rowDone() {
    if (!m_transaction || !m_transaction->active()) {
        m_transaction.reset();
        m_transaction.emplace(m_conn);
        m_rows = 0;
    } else if (++m_rows >= m_rowsPerBatch) {
        commitBatch();
        m_transaction.emplace(m_conn);
        m_rows = 0;
    }
}

void ImportBatch::finish() {
    commitBatch();
}
