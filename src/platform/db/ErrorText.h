#pragma once

#include "platform/db/Error.h"

#include <QString>

namespace db {

// The error as a user reads it: a Russian account of the cause where SQLite's result code or message
// tells it, with SQLite's own text on a second line; otherwise SQLite's text alone.
QString userMessage(const Error& error);

// The one answer to a write into a catalogue opened read-only.
QString readOnlyDatabaseText();

} // namespace db
