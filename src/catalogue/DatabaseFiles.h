#pragma once

#include <QString>
#include <QStringList>

// The files of a database on disk, for the steps that copy, replace or remove them.

// The journals SQLite may keep beside a database file, the -wal first: a -shm without its -wal is only a
// stale index.
const QStringList& databaseJournalSuffixes();

// Flushes the file (directory false) or the folder's entries (directory true) to the disk; false when it
// cannot be opened or flushed.
bool syncPath(const QString& path, bool directory);
