#pragma once

#include "NumberIndex.h"

#include <QString>

namespace db {

class Connection;

inline constexpr int kSchemaVersion = 8;

// The text of schema.sql: an empty catalogue of the current version.
QString schemaSql();

// Creates the empty catalogue in one transaction on a connection to an empty file.
void createSchema(Connection& conn);

// The version stored in meta; 0 when the file has no meta table.
int schemaVersion(Connection& conn);

// Makes sure conn holds a catalogue this program can work on: one of an older version is upgraded in one
// transaction, reporting its progress (percent) when given. Throws Error with a message for the user for a
// file without the version table or of a newer version.
void requireCurrentSchema(Connection& conn, const ProgressCallback& progress = {});

} // namespace db
