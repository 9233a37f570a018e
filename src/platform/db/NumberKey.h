#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace db {

// Name of the SQL function that gives the number key of a text (NULL for NULL).
inline constexpr const char* kNumberKeyFunction = "number_key";

// Texts with a shorter key are searched as typed: the index answers from three characters on.
inline constexpr int kNumberKeyMinLength = 3;

// The key a part number is found by however it is typed: letters upper-cased as the catalogue's
// collation folds them, Cyrillic letters that look like Latin ones (А В Е К М Н О Р С Т Х У) replaced by
// those Latin letters, and the separators (blanks, "-", ".", "/", "\", "_", ",") left out.
// "рт-45.12" and "PT 4512" have the key "PT4512".
QString numberKey(const QString& text);
QByteArray numberKeyUtf8(const char* utf8, int length);

// Whether the key is long enough for the index.
bool isSearchableKey(const QString& key);

// The full-text query that matches the keys containing key (a quoted phrase).
QString numberKeyPhrase(const QString& key);

// Registers number_key() on a fresh connection.
void registerNumberKeyFunction(sqlite3* handle);

} // namespace db
