#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace db {

// Name under which the catalogue's text collation is registered; schema.sql declares text columns with it.
inline constexpr const char* kCollationName = "RU_NOCASE";

// Case-insensitive comparison of UTF-8 text for Latin and Cyrillic letters in Russian alphabetical
// order (Ё between Е and Ж). Returns <0, 0 or >0.
int compareText(const char* a, int lenA, const char* b, int lenB);
int compareText(const QString& a, const QString& b);

// The LIKE of the catalogue: '%' any run, '_' one character, case-insensitive as compareText;
// escape is 0 when there is none.
bool likeMatch(const char* pattern, int lenP, const char* text, int lenT, char32_t escape = 0);
bool likeMatch(const QString& pattern, const QString& text);

// UTF-8 text with every letter folded to the lower case the comparison uses (same byte length).
QByteArray foldCase(const QByteArray& utf8);

// One code point decoded from UTF-8 at p (end excluded); p moves past it. A malformed byte stands for itself.
char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end);

// The lower case a letter folds to in compareText and likeMatch; anything else is returned unchanged.
char32_t foldLetter(char32_t cp);

// Registers the collation and the functions like(), upper(), lower() on a fresh connection.
void registerTextFunctions(sqlite3* handle);

} // namespace db
