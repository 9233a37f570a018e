/*
 * Case-insensitive text handling over UTF-8 for SQLite and for C++ callers. It provides a
 * collation and replacements for like, upper and lower, plus the same comparison and matching as
 * plain functions. Text is decoded to code points and folded to lower case, with fast paths for
 * ASCII and basic Cyrillic, then compared by weight. A like pattern is compiled into tokens,
 * reduced to a plain search where possible, and kept per statement through SQLite auxdata.
 * registerTextFunctions installs everything on a connection and throws if any registration fails.
 */
#include "Collation.h"
#include "Error.h"
#include "NumberKey.h"

#include <QChar>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace db {

namespace {

// Decodes one code point and advances p. For example, bytes D0 B4 give (0x10 << 6) | 0x34 = 0x434.
// A lead byte that is invalid, truncated or followed by a non-continuation byte comes back as its
// own value, and only that byte is consumed, so the decoder never reads past end.
inline char32_t decode(const unsigned char*& p, const unsigned char* end) {
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return c;
    }
    if (end - p < extra)
        return c;
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return c;
    }
    for (int i = 0; i < extra; ++i)
        cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

// Examples: 'Q' becomes 'q', 0x0416 becomes 0x0436, and 0x0401 plus 80 becomes 0x0451. Lower-case
// Cyrillic 0x0430–0x045F is returned as is; everything else goes through Qt's case folding.
inline char32_t fold(char32_t cp) {
    if (cp < 0x80)
        return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    if (cp >= 0x0410 && cp <= 0x042F)
        return cp + 32;
    if (cp >= 0x0430 && cp <= 0x045F)
        return cp;
    if (cp >= 0x0400 && cp <= 0x040F)
        return cp + 80;
    return QChar::toCaseFolded(cp);
}

// Sort weight of a folded letter: code point order, but ё sorts right after е.
inline char32_t weight(char32_t folded) {
    // Code points are doubled to leave a slot between neighbours: е 0x435 weighs 0x86A, ё weighs
    // 0x86B and ж 0x436 weighs 0x86C.
    if (folded == 0x0451)
        return 0x0435u * 2 + 1;
    return folded * 2;
}

// SQLite's collation callback; its user-data pointer is not used.
int collation(void*, int lenA, const void* a, int lenB, const void* b) {
    return compareText(static_cast<const char*>(a), lenA, static_cast<const char*>(b), lenB);
}

// Literal matches one folded code point, One stands for '_' and Run stands for '%'.
enum class TokenKind { Literal, One, Run };
struct Token {
    TokenKind kind;
    char32_t cp;
};

struct Pattern {
    std::vector<Token> tokens;
    // "%literal%" or "literal": matched by a plain search.
    bool simpleContains = false;
    bool simpleEquals = false;
    std::u32string literal;
};

// Consecutive '%' collapse into one Run, and an escape character at the very end is not treated as
// an escape. Examples: "%Ab%" becomes Run, a, b, Run and sets simpleContains with literal "ab".
// "a_b" sets neither flag and falls to matchTokens. The empty pattern sets simpleEquals with an
// empty literal, so it matches only empty text.
Pattern compilePattern(const unsigned char* p, const unsigned char* end, char32_t escape) {
    Pattern pat;
    while (p < end) {
        char32_t cp = decode(p, end);
        if (escape && cp == escape && p < end) {
            pat.tokens.push_back({TokenKind::Literal, fold(decode(p, end))});
        } else if (cp == '%') {
            if (pat.tokens.empty() || pat.tokens.back().kind != TokenKind::Run)
                pat.tokens.push_back({TokenKind::Run, 0});
        } else if (cp == '_') {
            pat.tokens.push_back({TokenKind::One, 0});
        } else {
            pat.tokens.push_back({TokenKind::Literal, fold(cp)});
        }
    }
    const auto& t = pat.tokens;
    auto literalsOnly = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (t[i].kind != TokenKind::Literal)
                return false;
        return true;
    };
    if (t.size() >= 2 && t.front().kind == TokenKind::Run && t.back().kind == TokenKind::Run &&
        literalsOnly(1, t.size() - 1)) {
        pat.simpleContains = true;
        for (size_t i = 1; i + 1 < t.size(); ++i)
            pat.literal.push_back(t[i].cp);
    } else if (literalsOnly(0, t.size())) {
        pat.simpleEquals = true;
        for (const auto& tok : t)
            pat.literal.push_back(tok.cp);
    }
    return pat;
}

// Folds the whole text once per match, reusing out's storage.
void foldInto(std::u32string& out, const unsigned char* p, const unsigned char* end) {
    out.clear();
    while (p < end)
        out.push_back(fold(decode(p, end)));
}

// Greedy matcher with backtracking to the last '%': linear for one run, correct for any pattern.
bool matchTokens(const std::vector<Token>& tokens, const std::u32string& text) {
    // On a mismatch after a '%', that Run takes one more character and matching resumes just after
    // it. Trailing Runs match empty text, so "%" matches "".
    size_t ti = 0, si = 0;
    size_t starT = std::u32string::npos, starS = 0;
    while (si < text.size()) {
        if (ti < tokens.size() && tokens[ti].kind == TokenKind::Run) {
            starT = ti++;
            starS = si;
        } else if (ti < tokens.size() && (tokens[ti].kind == TokenKind::One || tokens[ti].cp == text[si])) {
            ++ti;
            ++si;
        } else if (starT != std::u32string::npos) {
            ti = starT + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    while (ti < tokens.size() && tokens[ti].kind == TokenKind::Run)
        ++ti;
    return ti == tokens.size();
}

bool matchPattern(const Pattern& pat, const unsigned char* t, const unsigned char* tEnd) {
    // thread_local keeps one reusable buffer per thread, so calls on different threads never share
    // it.
    thread_local std::u32string text;
    foldInto(text, t, tEnd);
    if (pat.simpleContains)
        return text.find(pat.literal) != std::u32string::npos;
    if (pat.simpleEquals)
        return text == pat.literal;
    return matchTokens(pat.tokens, text);
}

char32_t escapeOf(sqlite3_context* ctx, sqlite3_value* v, bool* ok) {
    const auto* e = sqlite3_value_text(v);
    const int n = sqlite3_value_bytes(v);
    const unsigned char* p = e;
    const unsigned char* end = e + n;
    char32_t cp = p < end ? decode(p, end) : 0;
    // The escape must decode to exactly one code point. An empty value, or one holding more than
    // one character such as "ab", sets the SQL error.
    if (n == 0 || p != end) {
        sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
        *ok = false;
        return 0;
    }
    *ok = true;
    return cp;
}

// SQLite passes X LIKE Y as like(Y, X), so argv[0] is the pattern and argv[1] the text. Any NULL
// argument gives NULL.
void likeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    char32_t escape = 0;
    if (argc == 3) {
        bool ok = false;
        escape = escapeOf(ctx, argv[2], &ok);
        if (!ok)
            return;
    }
    // The compiled pattern is attached to argument 0, so a constant pattern is compiled once per
    // statement rather than once per row.
    auto* pat = static_cast<Pattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!pat) {
        const auto* p = sqlite3_value_text(argv[0]);
        const int n = sqlite3_value_bytes(argv[0]);
        pat = new Pattern(compilePattern(p, p + n, escape));
        sqlite3_set_auxdata(ctx, 0, pat, [](void* d) { delete static_cast<Pattern*>(d); });
        // set_auxdata may have freed it already when the argument is not constant
        pat = static_cast<Pattern*>(sqlite3_get_auxdata(ctx, 0));
        // The pattern was not retained, so it is compiled into a local and used for this row only.
        if (!pat) {
            Pattern local = compilePattern(p, p + n, escape);
            const auto* t = sqlite3_value_text(argv[1]);
            sqlite3_result_int(ctx, matchPattern(local, t, t + sqlite3_value_bytes(argv[1])) ? 1 : 0);
            return;
        }
    }
    const auto* t = sqlite3_value_text(argv[1]);
    const int tn = sqlite3_value_bytes(argv[1]);
    sqlite3_result_int(ctx, matchPattern(*pat, t, t + tn) ? 1 : 0);
}

// Qt's full upper and lower casing replaces SQLite's ASCII-only built-ins, so Cyrillic text
// changes case too.
void caseFunction(sqlite3_context* ctx, int, sqlite3_value** argv, bool upper) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QString s = QString::fromUtf8(p, sqlite3_value_bytes(argv[0]));
    const QByteArray out = (upper ? s.toUpper() : s.toLower()).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void upperFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    caseFunction(ctx, argc, argv, true);
}
void lowerFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    caseFunction(ctx, argc, argv, false);
}

} // namespace

char32_t decodeUtf8(const unsigned char*& p, const unsigned char* end) {
    return decode(p, end);
}

char32_t foldLetter(char32_t cp) {
    return fold(cp);
}

// Pairs of ASCII bytes are compared directly after ASCII folding; otherwise each side decodes one
// code point and weights are compared. A text that is a prefix of the other sorts first. Example:
// "Ёж" against "ежа" compares 0x86B with 0x86A and returns 1.
int compareText(const char* a, int lenA, const char* b, int lenB) {
    auto pa = reinterpret_cast<const unsigned char*>(a);
    auto pb = reinterpret_cast<const unsigned char*>(b);
    const auto ea = pa + lenA;
    const auto eb = pb + lenB;
    while (pa < ea && pb < eb) {
        if (*pa < 0x80 && *pb < 0x80) {
            const unsigned ca = (*pa >= 'A' && *pa <= 'Z') ? *pa + 32 : *pa;
            const unsigned cb = (*pb >= 'A' && *pb <= 'Z') ? *pb + 32 : *pb;
            if (ca != cb)
                return ca < cb ? -1 : 1;
            ++pa;
            ++pb;
            continue;
        }
        const char32_t wa = weight(fold(decode(pa, ea)));
        const char32_t wb = weight(fold(decode(pb, eb)));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    if (pa < ea)
        return 1;
    if (pb < eb)
        return -1;
    return 0;
}

int compareText(const QString& a, const QString& b) {
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    return compareText(ua.constData(), int(ua.size()), ub.constData(), int(ub.size()));
}

// Compiles the pattern on every call; nothing is cached here.
bool likeMatch(const char* pattern, int lenP, const char* text, int lenT, char32_t escape) {
    auto p = reinterpret_cast<const unsigned char*>(pattern);
    auto t = reinterpret_cast<const unsigned char*>(text);
    return matchPattern(compilePattern(p, p + lenP, escape), t, t + lenT);
}

bool likeMatch(const QString& pattern, const QString& text) {
    const QByteArray up = pattern.toUtf8(), ut = text.toUtf8();
    return likeMatch(up.constData(), int(up.size()), ut.constData(), int(ut.size()));
}

// The result is folded but not weighted, so ё stays distinct from е.
QByteArray foldCase(const QByteArray& utf8) {
    std::u32string folded;
    auto p = reinterpret_cast<const unsigned char*>(utf8.constData());
    foldInto(folded, p, p + utf8.size());
    return QString::fromUcs4(folded.data(), qsizetype(folded.size())).toUtf8();
}

// Registrations run in order, and the first failure throws with SQLite's message.
// registerNumberKeyFunction is reached only after all of them succeed.
void registerTextFunctions(sqlite3* handle) {
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_collation_v2(handle, kCollationName, SQLITE_UTF8, nullptr, collation, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(handle, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr,
                                        nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(handle, "like", 3, flags, nullptr, likeFunction, nullptr, nullptr,
                                        nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(handle, "upper", 1, flags, nullptr, upperFunction, nullptr, nullptr,
                                        nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(handle, "lower", 1, flags, nullptr, lowerFunction, nullptr, nullptr,
                                        nullptr);
    if (rc != SQLITE_OK)
        throw Error(QString::fromUtf8(sqlite3_errmsg(handle)), rc);
    registerNumberKeyFunction(handle);
}

} // namespace db
