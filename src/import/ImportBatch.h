#pragma once

#include "platform/db/Transaction.h"

#include <optional>

// Keeps a transaction open over a batch of rows so that an import does not commit row by row; commits
// every rowsPerBatch rows, on finish() and when it goes away (a cancelled or failed run keeps the rows
// handled so far). A failed statement that made SQLite roll back by itself starts a new transaction.
class ImportBatch {
public:
    static constexpr int kDefaultRows = 2000;

    explicit ImportBatch(db::Connection& conn, int rowsPerBatch = kDefaultRows);
    ~ImportBatch();
    ImportBatch(const ImportBatch&) = delete;
    ImportBatch& operator=(const ImportBatch&) = delete;

    void rowDone();
    void finish();

private:
    void commitBatch();

    db::Connection& m_conn;
    int m_rowsPerBatch;
    int m_rows = 0;
    std::optional<db::Transaction> m_transaction;
};
