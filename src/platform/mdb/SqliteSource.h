#pragma once

#include "SourceDatabase.h"

#include "platform/db/Connection.h"

// An SQLite file read as an import source; opened read-only, never written.
class SqliteSource : public SourceDatabase {
public:
    // Throws SourceError when the file is not a readable SQLite database.
    explicit SqliteSource(const QString& path);

    QStringList tables() override;
    void readRows(const QString& name, const SourceRowSink& sink) override;

private:
    [[noreturn]] void fail(const QString& detail) const;

    db::Connection m_conn;
    QStringList m_tables;
    bool m_listed = false;
};
