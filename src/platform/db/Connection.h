#pragma once

#include "Error.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class Statement;

// One SQLite connection. Not thread-safe: each thread opens its own.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens (and creates when create is set) the file; sets WAL, foreign_keys=off, recursive triggers (rows
    // that REPLACE deletes then fire their delete triggers, which keep the number index) and registers our
    // collation and functions before any statement runs. Throws Error.
    void open(const QString& path, bool create = false);
    // Opens an existing file for reading only and never writes to it: no journal mode is set, and no
    // -wal or -shm file is created beside a file that has no -wal file. Throws Error.
    void openReadOnly(const QString& path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    // Runs one or more statements without parameters or result rows (schema scripts, pragmas).
    void execScript(const QString& sql);

    // One statement with named parameters; returns the rows changed.
    int execute(const QString& sql, const QVariantMap& params = {});

    // First column of the first row, or a null QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantMap& params = {});

    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    sqlite3* handle() const { return m_db; }

    // Prepared statements are cached by text; a statement in use by an open query is never handed
    // out twice.
    sqlite3_stmt* acquire(const QString& sql);
    void release(sqlite3_stmt* stmt);

    [[noreturn]] void fail(const QString& sql = {}) const;

private:
    void openHandle(const QByteArray& name, const QString& path, int flags, const QString& pragmas);
    void finalizeAll();

    sqlite3* m_db = nullptr;
    QString m_path;
    std::unordered_multimap<QString, sqlite3_stmt*> m_idle;
    std::vector<sqlite3_stmt*> m_busy;
};

// Gives an acquired statement back to its connection on scope exit.
class StatementLease {
public:
    StatementLease(Connection& conn, const QString& sql) : m_conn(conn), m_stmt(conn.acquire(sql)) {}
    ~StatementLease() { m_conn.release(m_stmt); }
    StatementLease(const StatementLease&) = delete;
    StatementLease& operator=(const StatementLease&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }

private:
    Connection& m_conn;
    sqlite3_stmt* m_stmt;
};

// Binds a value map to a statement's named parameters (":NAME", matched case-insensitively).
// A parameter of the statement absent from the map is bound to NULL.
void bindParams(Connection& conn, sqlite3_stmt* stmt, const QVariantMap& params, const QString& sql);

// Binds one value to the statement's parameter at index (from 1), as bindParams does.
void bindValue(Connection& conn, sqlite3_stmt* stmt, int index, const QVariant& value, const QString& sql);

QVariant columnValue(sqlite3_stmt* stmt, int column);

} // namespace db
