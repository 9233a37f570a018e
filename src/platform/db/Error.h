#pragma once

#include "platform/AppError.h"

#include <QString>

namespace db {

// A failed database operation: SQLite's message (or ours for a file this program cannot use), its result
// code and the statement text. Where the user reads it with its Russian account, db::userMessage() gives
// the text.
class Error : public AppError {
public:
    Error(const QString& message, int code = 0, const QString& sql = {})
        : AppError(message), m_code(code), m_sql(sql) {}

    int code() const { return m_code; }
    QString sql() const { return m_sql; }

private:
    int m_code;
    QString m_sql;
};

} // namespace db
