#pragma once

#include "Connection.h"

#include <QString>

#include <string_view>
#include <utility>
#include <vector>

struct sqlite3_stmt;

namespace db {

// One statement of the connection's cache held for as long as the object lives, with values bound by
// parameter name (":ID") straight from UTF-8 text. Used where a step runs the same statement for every
// line of a file. A statement that does not compile (a missing table or column) is not an error until it
// runs: every run of it then fails like a statement that ran.
class BoundStatement {
public:
    BoundStatement(Connection& conn, const QString& sql);
    ~BoundStatement();
    BoundStatement(const BoundStatement&) = delete;
    BoundStatement& operator=(const BoundStatement&) = delete;

    BoundStatement& text(const char* name, std::string_view utf8);
    BoundStatement& integer(const char* name, qint64 value);
    BoundStatement& real(const char* name, double value);
    BoundStatement& null(const char* name);

    // Runs the statement with the values bound since the last run. Returns false when it fails with an
    // error that concerns this statement alone (a constraint, a value, a missing table); throws db::Error
    // for a failure of the database itself (disk full, I/O, corruption, busy) and for one that rolled
    // back the transaction, either of which ends the step.
    bool run();
    // Runs the statement; every failure throws db::Error.
    void runOrThrow();
    // Rows changed by the last run.
    int changes() const;
    QString lastError() const { return m_lastError; }

private:
    int index(const char* name) const;
    void check(int rc);

    Connection& m_conn;
    sqlite3_stmt* m_stmt = nullptr;
    // Parameter indexes by the address of the name: callers pass literals.
    mutable std::vector<std::pair<const char*, int>> m_indexes;
    QString m_sql;
    QString m_lastError;
};

} // namespace db
