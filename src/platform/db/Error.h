#pragma once

#include <QString>
#include <stdexcept>

namespace db {

// A failed database operation: SQLite's message, its result code and the statement text.
class Error : public std::runtime_error {
public:
    Error(const QString& message, int code = 0, const QString& sql = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code), m_sql(sql) {}

    QString message() const { return m_message; }
    int code() const { return m_code; }
    QString sql() const { return m_sql; }

private:
    QString m_message;
    int m_code;
    QString m_sql;
};

} // namespace db
