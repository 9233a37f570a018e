#pragma once

#include "Connection.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace db {

// The value of one column of the current row.
class Field {
public:
    Field() = default;
    explicit Field(QVariant value) : m_value(std::move(value)) {}

    const QVariant& value() const { return m_value; }
    bool isNull() const { return m_value.isNull(); }
    // NULL reads as the empty text and as 0.
    QString asString() const;
    int asInt() const;
    qint64 asLongLong() const;
    double asDouble() const;

private:
    QVariant m_value;
};

// A select statement with named parameters and a static cursor: open() reads every row and finishes the
// statement at once, so no statement stays pending on the connection (a pending one would hold its
// transaction open). Results of unbounded size belong in a model that reads its rows in chunks.
class Query {
public:
    explicit Query(Connection& conn, const QString& sql = {});
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Connection& connection() const { return m_conn; }

    // Changing the text closes the query; parameters stay.
    void setSql(const QString& sql);
    QString sql() const { return m_sql; }
    void setParam(const QString& name, const QVariant& value);
    void clearParams() { m_params.clear(); }
    const QVariantMap& params() const { return m_params; }

    // Runs the statement and stands on the first row. Throws Error.
    void open();
    // Compiles the statement without running it; throws Error when it names a missing table or column.
    void prepare();
    void close();
    bool isOpen() const { return m_open; }

    bool first();
    bool next();
    bool eof() const;
    bool isEmpty() const;
    int recNo() const { return m_pos; }
    int recordCount() const;

    int fieldCount() const { return int(m_names.size()); }
    QString fieldName(int index) const { return m_names.at(index); }
    int fieldIndex(const QString& name) const;
    // Case-insensitive by name; throws Error for an unknown field or when there is no current row.
    Field field(const QString& name) const;
    Field field(int index) const;

    // Moves to the first row whose field equals value (text by the catalogue's comparison);
    // stays put and returns false when there is none.
    bool locate(const QString& fieldName, const QVariant& value);

private:
    void requireOpen() const;

    Connection& m_conn;
    QString m_sql;
    QVariantMap m_params;
    bool m_open = false;
    QStringList m_names;
    std::vector<QVariant> m_cells; // row-major
    int m_rows = 0;
    int m_pos = 0;
};

// A statement that returns no rows, with named parameters.
class Command {
public:
    explicit Command(Connection& conn, const QString& sql = {}) : m_conn(conn), m_sql(sql) {}

    void setSql(const QString& sql) { m_sql = sql; }
    QString sql() const { return m_sql; }
    void setParam(const QString& name, const QVariant& value) { m_params.insert(name, value); }
    void clearParams() { m_params.clear(); }
    // Returns the rows changed. Throws Error.
    int execute() { return m_conn.execute(m_sql, m_params); }

private:
    Connection& m_conn;
    QString m_sql;
    QVariantMap m_params;
};

} // namespace db
