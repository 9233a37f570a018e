/*
 * Turns typed part numbers into search keys. numberKeyUtf8 walks the UTF-8 bytes, upper-cases
 * ASCII letters on a fast path and drops separators. Other code points are decoded, folded,
 * upper-cased, mapped from Cyrillic look-alikes to Latin and re-encoded. numberKey wraps it for
 * QString, and numberKeyFunction exposes it to SQL as number_key(), so keys built in SQL and in
 * C++ come from the same code.
 */
#include "NumberKey.h"

#include "Collation.h"
#include "Error.h"

#include <QChar>
#include <sqlite3.h>

namespace db {

namespace {

bool isSeparator(char32_t cp) {
    switch (cp) {
    case ' ':
    case '-':
    case '.':
    case '/':
    case '\\':
    case '_':
    case ',':
        return true;
    default:
        // tabs and the no-break spaces that formatted numbers carry count as blanks
        return QChar::isSpace(cp);
    }
}

// Upper case of a letter as foldLetter gives it.
char32_t upperOfFolded(char32_t cp) {
    // ASCII and the two lower-case Cyrillic blocks reach their capitals by fixed offsets. For
    // example 'р' 0x0440 minus 32 gives 0x0420, which latinLookAlike then turns into 'P'. Any
    // other non-ASCII letter goes to Qt's upper case.
    if (cp >= 'a' && cp <= 'z')
        return cp - 32;
    if (cp >= 0x0430 && cp <= 0x044F)
        return cp - 32;
    if (cp >= 0x0450 && cp <= 0x045F)
        return cp - 80;
    if (cp < 0x80)
        return cp;
    return QChar::toUpper(cp);
}

char32_t latinLookAlike(char32_t cp) {
    switch (cp) {
    case 0x0410:
        return 'A';
    case 0x0412:
        return 'B';
    case 0x0415:
        return 'E';
    case 0x041A:
        return 'K';
    case 0x041C:
        return 'M';
    case 0x041D:
        return 'H';
    case 0x041E:
        return 'O';
    case 0x0420:
        return 'P';
    case 0x0421:
        return 'C';
    case 0x0422:
        return 'T';
    case 0x0423:
        return 'Y';
    case 0x0425:
        return 'X';
    default:
        return cp;
    }
}

void appendUtf8(QByteArray& out, char32_t cp) {
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

void numberKeyFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // SQLite hands over the text as UTF-8 together with its byte count. SQLITE_TRANSIENT makes
    // SQLite copy the result, because the key array is destroyed when this function returns.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray key = numberKeyUtf8(p, sqlite3_value_bytes(argv[0]));
    sqlite3_result_text(ctx, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

} // namespace

QByteArray numberKeyUtf8(const char* utf8, int length) {
    QByteArray out;
    out.reserve(length);
    auto p = reinterpret_cast<const unsigned char*>(utf8);
    const auto end = p + length;
    // ASCII bytes take the fast path: a to z lose 32 to become capitals, separators are dropped
    // and anything else stays as it is, so "pt-4" gives "PT4".
    while (p < end) {
        if (*p < 0x80) {
            const char c = char(*p++);
            if (c >= 'a' && c <= 'z')
                out.append(char(c - 32));
            else if (!isSeparator(char32_t(c)))
                out.append(c);
            continue;
        }
        // Nothing else on this path moves p, so decodeUtf8 must step it past the sequence it
        // reads, or the loop never ends.
        const char32_t cp = decodeUtf8(p, end);
        if (isSeparator(cp))
            continue;
        appendUtf8(out, latinLookAlike(upperOfFolded(foldLetter(cp))));
    }
    return out;
}

QString numberKey(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return QString::fromUtf8(numberKeyUtf8(utf8.constData(), int(utf8.size())));
}

bool isSearchableKey(const QString& key) {
    qsizetype codePoints = 0;
    // A low surrogate ends a pair that its high surrogate already counted, so a character outside
    // the BMP counts once against the minimum of three.
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (!key.at(i).isLowSurrogate())
            ++codePoints;
    }
    return codePoints >= kNumberKeyMinLength;
}

QString numberKeyPhrase(const QString& key) {
    QString quoted = key;
    // Doubling inner quotes keeps the key one FTS5 string: AB"C becomes "AB""C".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void registerNumberKeyFunction(sqlite3* handle) {
    const int rc = sqlite3_create_function_v2(handle, kNumberKeyFunction, 1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                              numberKeyFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw Error(QString::fromUtf8(sqlite3_errmsg(handle)), rc);
}

} // namespace db
