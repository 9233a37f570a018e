/*
 * Turns lines of FTP directory listings into ListEntry values. LIST lines are tried as Unix ls
 * format and then as DOS format, while MLSD lines are split into facts. Further helpers spot
 * 'total' lines, self and parent MLSD entries and FTP timestamps, and matchesMask filters names
 * with * and ?. Each parser returns nullopt for a line it cannot read, and all times are built as
 * UTC.
 */
#include "FtpListing.h"

#include <QRegularExpression>

namespace ftp {

namespace {

QString lineText(const QByteArray& line) {
    QByteArray trimmed = line;
    while (trimmed.endsWith('\n') || trimmed.endsWith('\r'))
        trimmed.chop(1);
    return QString::fromUtf8(trimmed);
}

int monthNumber(const QString& name) {
    static const QStringList months = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                       QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                       QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                       QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    // indexOf gives -1 for an unknown name, so the result is 0 then, and 1 to 12 otherwise.
    return int(months.indexOf(name.toLower())) + 1;
}

std::optional<ListEntry> parseUnixLine(const QString& text, const QDate& today) {
    // Groups: 1 is the type, 2 the size (the last number before the month), 3 the month, 4 the
    // day, 5–6 the time or 7 the year, and 8 the name after exactly one space, so leading spaces
    // in a name survive. Example: '-rw-r--r-- 1 ftp ftp 1024 Mar 5 14:30 a.txt' gives a 1024-byte
    // file named a.txt.
    static const QRegularExpression re(
        QStringLiteral("^([-dlcbpsD])[-rwxsStTlL]{9}[.+@]?\\s+\\d+\\s+(?:.*?\\s)?(\\d+)\\s+"
                       "(jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)\\s+(\\d{1,2})\\s+"
                       "(?:(\\d{1,2}):(\\d{2})|(\\d{4}))\\s(.+)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    ListEntry entry;
    const QChar type = m.captured(1).at(0);
    entry.isDirectory = type == QLatin1Char('d') || type == QLatin1Char('D');
    entry.size = m.captured(2).toLongLong();
    const int month = monthNumber(m.captured(3));
    const int day = m.captured(4).toInt();
    QTime time(0, 0);
    QDate date;
    // A year column has no time, so the time is midnight. A time column has no year, so this year
    // is assumed and moved back one when that date is invalid or more than a day ahead. Example:
    // on 10 Jan, 'Dec 20 10:00' becomes 20 Dec of last year.
    if (m.capturedLength(7) > 0) {
        date = QDate(m.captured(7).toInt(), month, day);
    } else {
        time = QTime(m.captured(5).toInt(), m.captured(6).toInt());
        date = QDate(today.year(), month, day);
        if (!date.isValid() || date > today.addDays(1))
            date = QDate(today.year() - 1, month, day);
    }
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    entry.modified = QDateTime(date, time, Qt::UTC);
    entry.name = m.captured(8);
    // For a symlink, only the part before ' -> ' is kept as the name.
    if (type == QLatin1Char('l')) {
        const qsizetype arrow = entry.name.indexOf(QStringLiteral(" -> "));
        if (arrow > 0)
            entry.name.truncate(arrow);
    }
    return entry;
}

std::optional<ListEntry> parseDosLine(const QString& text) {
    // Dates are in month-day-year order. Example: '03-15-24 02:05PM <DIR> Reports' is a directory
    // dated 15 Mar 2024, 14:05.
    static const QRegularExpression re(
        QStringLiteral(
            "^(\\d{2})-(\\d{2})-(\\d{4}|\\d{2})\\s+(\\d{1,2}):(\\d{2})\\s*([AP]M)?\\s+(<DIR>|\\d+)\\s+(.+)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    int year = m.captured(3).toInt();
    if (m.capturedLength(3) == 2)
        year += year < 70 ? 2000 : 1900;
    int hour = m.captured(4).toInt();
    const QString half = m.captured(6).toUpper();
    if (!half.isEmpty()) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // 12AM becomes 0 and 12PM stays 12.
        hour = hour % 12 + (half == QLatin1String("PM") ? 12 : 0);
    }
    const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
    const QTime time(hour, m.captured(5).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    ListEntry entry;
    entry.modified = QDateTime(date, time, Qt::UTC);
    entry.isDirectory = m.captured(7).compare(QLatin1String("<DIR>"), Qt::CaseInsensitive) == 0;
    entry.size = entry.isDirectory ? 0 : m.captured(7).toLongLong();
    entry.name = m.captured(8);
    return entry;
}

// The facts of an MLSD line by lower-case name, and the name after them.
bool splitMlsd(const QByteArray& line, QHash<QByteArray, QByteArray>& facts, QByteArray& name) {
    QByteArray trimmed = line;
    while (trimmed.endsWith('\n') || trimmed.endsWith('\r'))
        trimmed.chop(1);
    const qsizetype space = trimmed.indexOf(' ');
    if (space <= 0 || space == trimmed.size() - 1)
        return false;
    name = trimmed.mid(space + 1);
    for (const QByteArray& fact : trimmed.left(space).split(';')) {
        if (fact.isEmpty())
            continue;
        const qsizetype eq = fact.indexOf('=');
        if (eq <= 0)
            return false;
        facts.insert(fact.left(eq).toLower(), fact.mid(eq + 1));
    }
    return !facts.isEmpty();
}

} // namespace

std::optional<ListEntry> parseListLine(const QByteArray& line, const QDate& today) {
    const QString text = lineText(line);
    if (std::optional<ListEntry> unixEntry = parseUnixLine(text, today))
        return unixEntry;
    return parseDosLine(text);
}

std::optional<ListEntry> parseMlsdLine(const QByteArray& line) {
    QHash<QByteArray, QByteArray> facts;
    QByteArray name;
    if (!splitMlsd(line, facts, name))
        return std::nullopt;
    ListEntry entry;
    entry.name = QString::fromUtf8(name);
    // cdir and pdir count as directories too, and isMlsdSelfOrParent lets callers leave them out.
    const QByteArray type = facts.value("type").toLower();
    entry.isDirectory = type == "dir" || type == "cdir" || type == "pdir";
    bool ok = true;
    // size wins over sizd. A value that is not a non-negative number rejects the line, while a
    // missing one leaves the default size.
    const QByteArray size = facts.value("size", facts.value("sizd"));
    if (!size.isEmpty()) {
        entry.size = size.toLongLong(&ok);
        if (!ok || entry.size < 0)
            return std::nullopt;
    }
    // An unreadable modify fact leaves modified invalid instead of rejecting the line.
    if (facts.contains("modify"))
        entry.modified = parseFtpTime(facts.value("modify"));
    return entry;
}

bool isMlsdSelfOrParent(const QByteArray& line) {
    QHash<QByteArray, QByteArray> facts;
    QByteArray name;
    if (!splitMlsd(line, facts, name))
        return false;
    const QByteArray type = facts.value("type").toLower();
    return type == "cdir" || type == "pdir";
}

bool isListTotalLine(const QByteArray& line) {
    static const QRegularExpression re(QStringLiteral("^total\\s+\\d+\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(lineText(line)).hasMatch();
}

// A fraction of one to six digits becomes milliseconds from its first three digits, padded on the
// right: '.5' gives 500, '.123456' gives 123. Any other shape or an impossible date gives a null
// QDateTime.
QDateTime parseFtpTime(const QByteArray& text) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(?:\\.(\\d{1,6}))?$"));
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(text.trimmed()));
    if (!m.hasMatch())
        return {};
    const int ms =
        m.capturedLength(7) > 0 ? m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt() : 0;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

bool matchesMask(const QString& name, const QString& mask) {
    // Matching is case-sensitive, and '*.*' also matches names without a dot.
    if (mask.isEmpty() || mask == QLatin1String("*.*"))
        return true;
    // Greedy matching with one backtrack point: the last "*" seen.
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask.at(m) == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask.at(m) == QLatin1Char('?') || mask.at(m) == name.at(n))) {
            ++n;
            ++m;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so 'abc' with 'abc*' succeeds.
    while (m < mask.size() && mask.at(m) == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

} // namespace ftp
