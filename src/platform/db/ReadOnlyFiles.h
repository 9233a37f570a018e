#pragma once

#include <QString>

// Catalogues opened read-only. Connection::open opens an existing file that opensReadOnly names with
// SQLite's mode=ro, and every write through that connection then fails with SQLITE_READONLY, which
// userMessage answers with readOnlyDatabaseText().

namespace db {

class Connection;

// Every connection of this process opens the file read-only from now on (--read-only): the program's
// worker threads open their own connections to it.
void keepReadOnly(const QString& path);

// Whether Connection::open opens the file read-only: kept so, or it exists and this user may not write it
// or its folder (SQLite writes its journal files beside it).
bool opensReadOnly(const QString& path);

// Whether this user may create files in the folder that holds path.
bool folderWritable(const QString& path);

// Whether the connection's main database is open read-only.
bool isReadOnly(const Connection& connection);

} // namespace db
