/*
 * Builds the distributor's file set and its names, and supplies the byte-level tools the apply
 * pass runs on those files: reading a whole file into large-page memory with a span for each line,
 * chunked line counting, field splitting, Windows-1251 to UTF-8 conversion, strict number parsing,
 * retail price rounding and DOS date stamps of local files. readUpdateText hands its buffer to
 * UpdateText, which records the line spans once so lines are later returned as views into that
 * buffer. countLines applies the same line rule without keeping the text. The conversion table,
 * built on first use, is the only shared state.
 */
#include "UpdateFiles.h"

#include "platform/text/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Keys run 0..6 in download order, while applyOrder sets a different import order: DiscountGroups
// 1, the category tree 2, Goods 3, Prices 4, Promotions 5, SpecialPrices 6 and Remains 7. Remains
// and Promotions reuse the Prices error caption.
std::vector<UpdateFile> updateFileSet(const QString& customerFileStem, const QString& remainsFileStem) {
    const QString load = QStringLiteral("Загрузка с фтп-сервера: ");
    const QString apply = QStringLiteral("Обновление базы данных: ");
    const QString pricesError = QStringLiteral("Ошибка импорта таблицы Цен");
    return {
        {0, UpdateKind::Remains, remainsFileStem + QStringLiteral(".prm"), load + QStringLiteral("Остатки"),
         apply + QStringLiteral("Остатки"), pricesError, 7},
        {1, UpdateKind::Goods, QStringLiteral("GoodsBase.pdb"), load + QStringLiteral("Товары"),
         apply + QStringLiteral("Товары"), QStringLiteral("Ошибка импорта таблицы Товаров"), 3},
        {2, UpdateKind::Prices, QStringLiteral("GoodsBasePR.ppr"), load + QStringLiteral("Цены"),
         apply + QStringLiteral("Цены"), pricesError, 4},
        {3, UpdateKind::DiscountGroups, customerFileStem + QStringLiteral(".pgd"),
         load + QStringLiteral("Скидки"), apply + QStringLiteral("Группы скидок"),
         QStringLiteral("Ошибка импорта таблицы Скидок"), 1},
        {4, UpdateKind::SpecialPrices, customerFileStem + QStringLiteral(".psp"),
         load + QStringLiteral("Спец.цены"), apply + QStringLiteral("Спец.цены"),
         QStringLiteral("Ошибка импорта таблицы СпецЦен"), 6},
        {5, UpdateKind::categoryTree, QStringLiteral("Tree.pct"), load + QStringLiteral("Дерево категорий"),
         apply + QStringLiteral("Дерево категорий"),
         QStringLiteral("Ошибка импорта таблицы Дерево категорий"), 2},
        {6, UpdateKind::Promotions, QStringLiteral("Bonus.pbn"), load + QStringLiteral("Акции"),
         apply + QStringLiteral("Акции"), pricesError, 5},
    };
}

// Code "C1" with version "2" gives "C1_2". The separator is always added, so two empty parts leave
// "_" alone.
QString customerFileStemOf(const QString& customerCode, const QString& version) {
    return customerCode + QLatin1Char('_') + version;
}

QString remainsFileStem(const QString& branchCode) {
    return branchCode.isEmpty() ? QStringLiteral("KievCO") : branchCode;
}

// A home folder of /home/u gives /home/u/FTPUpdate/. The trailing slash lets callers append a file
// name directly, as decideDownloads does.
QString updateFolder(const QString& homeFolder) {
    return QDir(homeFolder).filePath(QStringLiteral("FTPUpdate")) + QLatin1Char('/');
}

// Runs splitFieldSpans over the QString's UTF-16 units and copies each reported span out with mid.
QStringList splitFields(const QString& line) {
    QStringList fields;
    splitFieldSpans(line.constData(), line.size(),
                    [&](qsizetype at, qsizetype length) { fields << line.mid(at, length); });
    return fields;
}

// The copy goes into large-page memory, so both constructors leave the same kind of buffer. memcpy
// is skipped for an empty view, whose data pointer may be null.
UpdateText::UpdateText(QByteArrayView bytes) {
    m_bytes.reset(static_cast<char*>(allocateLargePages(size_t(bytes.size()))));
    if (!bytes.isEmpty())
        std::memcpy(m_bytes.get(), bytes.data(), size_t(bytes.size()));
    findLines(bytes.size());
}

UpdateText::UpdateText(LargePageArray<char> bytes, qsizetype size) : m_bytes(std::move(bytes)) {
    findLines(size);
}

// Example: "a\r\nb\rc\n" gives the spans (0,1), (3,1) and (5,1). The LF after the first CR is
// consumed with it, and the final LF ends the loop with no empty line after it. A size of 0 leaves
// no line.
void UpdateText::findLines(qsizetype size) {
    const char* const begin = m_bytes.get();
    const char* const end = begin + size;
    const char* start = begin;
    while (start < end) {
        // The next LF, then the first CR before it: whichever comes first ends the line.
        const auto* lf = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
        const char* stop = lf ? lf : end;
        const auto* cr = static_cast<const char*>(std::memchr(start, '\r', size_t(stop - start)));
        if (cr)
            stop = cr;
        if (stop == end) {
            m_lines.push_back({start - begin, end - start});
            break;
        }
        m_lines.push_back({start - begin, stop - start});
        start = stop + 1;
        if (*stop == '\r' && start < end && *start == '\n')
            ++start;
    }
}

QString UpdateText::lineText(int index) const {
    const std::string_view l = line(index);
    return fromAnsi(QByteArray(l.data(), qsizetype(l.size())));
}

namespace {

// Opens path for reading as a regular file; -1 with *error set otherwise. Opened without blocking and
// checked on the open file: a FIFO would wait for a writer forever and a device such as /dev/zero would
// never end.
int openRegularFile(const QString& path, qint64* size, QString* error) {
    // O_CLOEXEC keeps the descriptor out of any child process started while it is open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = qt_error_string(errno) + QStringLiteral(": ") + QDir::toNativeSeparators(path);
        return -1;
    }
    struct stat info {};
    // The type is taken from the open descriptor, so it describes the file that will actually be
    // read; directories are refused here as well.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = QStringLiteral("Не обычный файл: ") + QDir::toNativeSeparators(path);
        return -1;
    }
    *size = info.st_size;
    return fd;
}

// Reads up to length bytes at buffer; the count read, or -1 with errno set.
qint64 readFully(int fd, char* buffer, qint64 length) {
    // Keeps reading after short reads and EINTR. A count below length means the end of the file
    // was reached; a read error returns -1 and drops the bytes already counted.
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::read(fd, buffer + done, size_t(length - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

bool readUpdateText(const QString& path, UpdateText* text, QString* error) {
    qint64 size = 0;
    const int fd = openRegularFile(path, &size, error);
    if (fd < 0)
        return false;
    // Read into room for the size the file had when opened and a little more; a file that grew meanwhile
    // is read on to its end.
    qint64 capacity = size + 65536;
    LargePageArray<char> bytes(static_cast<char*>(allocateLargePages(size_t(capacity))));
    qint64 done = 0;
    // Example: a 100-byte file gets 65636 bytes of room, the first read returns 100, and the loop
    // stops. Only a read that fills the room completely doubles it, copies the bytes over and
    // reads on.
    for (;;) {
        const qint64 n = readFully(fd, bytes.get() + done, capacity - done);
        if (n < 0) {
            done = -1;
            break;
        }
        done += n;
        if (done < capacity)
            break;
        capacity *= 2;
        LargePageArray<char> larger(static_cast<char*>(allocateLargePages(size_t(capacity))));
        std::memcpy(larger.get(), bytes.get(), size_t(done));
        bytes = std::move(larger);
    }
    // errno is saved before close, which may change it; it is used only when done is -1.
    const int readErrno = errno;
    ::close(fd);
    if (done < 0) {
        *error = qt_error_string(readErrno) + QStringLiteral(": ") + QDir::toNativeSeparators(path);
        return false;
    }
    *text = UpdateText(std::move(bytes), qsizetype(done));
    return true;
}

// Also returns 0 for an empty file and for anything that is not a regular file. A read error ends
// the count at the lines seen so far.
int countLines(const QString& path) {
    qint64 size = 0;
    QString error;
    const int fd = openRegularFile(path, &size, &error);
    if (fd < 0)
        return 0;
    // Line ends are LF, CR and CR LF; a last line without an end counts too.
    std::vector<char> chunk(size_t(1) << 20);
    qint64 lines = 0;
    bool crBefore = false; // the previous chunk ended with CR
    bool openLine = false; // bytes since the last line end
    for (;;) {
        const qint64 n = readFully(fd, chunk.data(), qint64(chunk.size()));
        if (n <= 0)
            break;
        const char* p = chunk.data();
        const char* const end = p + n;
        // An LF right after a CR that ended the previous chunk completes that line end rather than
        // ending a new empty line.
        if (crBefore && *p == '\n')
            ++p;
        crBefore = false;
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* stop = lf ? lf : end;
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(stop - p)));
            if (cr)
                stop = cr;
            // With no line end in the rest of the chunk, the line stays open. It is counted when
            // its end arrives in a later chunk, or once after the last chunk.
            if (stop == end) {
                openLine = true;
                break;
            }
            ++lines;
            openLine = false;
            p = stop + 1;
            if (*stop == '\r') {
                if (p == end)
                    crBefore = true;
                else if (*p == '\n')
                    ++p;
            }
        }
    }
    ::close(fd);
    // Example: "a\nb" counts one ended line plus the open line "b", giving 2, while "a\n" gives 1.
    return int(lines + (openLine ? 1 : 0));
}

namespace {

// UTF-8 of each Windows-1251 byte, taken once from the code page converter.
struct AnsiTable {
    struct Entry {
        char bytes[4];
        quint8 length;
    };
    std::array<Entry, 256> utf8{};
    // Decodes each byte alone through fromAnsi and re-encodes it as UTF-8. Lengths above 4 are cut
    // to 4, so an entry always fits its array.
    AnsiTable() {
        for (int b = 0; b < 256; ++b) {
            const QByteArray u = fromAnsi(QByteArray(1, char(b))).toUtf8();
            Entry& e = utf8[size_t(b)];
            e.length = quint8(std::min<qsizetype>(u.size(), 4));
            std::memcpy(e.bytes, u.constData(), e.length);
        }
    }
};

const AnsiTable& ansiTable() {
    // A function-local static is built once on first use, and C++ guarantees that initialization
    // is thread-safe.
    static const AnsiTable table;
    return table;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

void appendAnsiAsUtf8(std::string& out, std::string_view ansi) {
    const AnsiTable& table = ansiTable();
    const size_t start = out.size();
    // Reserves 4 output bytes per input byte, the most an entry holds, so the fixed 4-byte copy
    // below never runs past the end. The string is cut back to the bytes actually written at the
    // end.
    out.resize(start + ansi.size() * 4);
    char* at = out.data() + start;
    for (char c : ansi) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *at++ = c;
            continue;
        }
        const AnsiTable::Entry& e = table.utf8[b];
        std::memcpy(at, e.bytes, 4);
        at += e.length;
    }
    out.resize(size_t(at - out.data()));
}

// The grammar is checked by hand before from_chars, which would also accept forms such as "inf"
// and "nan". Examples: " 12.5 " gives 12.5; ".5" and "5." are accepted because digits on either
// side of the point count; "1,5" and "1e" are refused.
bool parseFileNumber(std::string_view text, double* value) {
    text = trimBlanks(text);
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-'))
        body.remove_prefix(1);
    size_t i = 0;
    size_t digits = 0;
    while (i < body.size() && isDigit(body[i]))
        ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && isDigit(body[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-'))
            ++i;
        const size_t from = i;
        while (i < body.size() && isDigit(body[i]))
            ++i;
        if (i == from)
            return false;
    }
    if (i != body.size())
        return false;
    // from_chars takes no '+'.
    const std::string_view number = text.front() == '+' ? text.substr(1) : text;
    double v = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    // A value beyond double's range, such as "1e400", fails in from_chars with
    // result_out_of_range.
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// Examples: " +42 " gives 42 and "-7" gives -7, while "+-7", "12.0" and "2147483648" are all
// refused.
bool parseFileInteger(std::string_view text, qint64* value) {
    text = trimBlanks(text);
    if (text.empty())
        return false;
    const std::string_view number = text.front() == '+' ? text.substr(1) : text;
    if (number.empty() || !(isDigit(number.front()) || (number.front() == '-' && text.front() != '+')))
        return false;
    qint64 v = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    if (ec != std::errc() || end != number.data() + number.size() || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = v;
    return true;
}

double roundRetailPrice(double x) {
    if (!std::isfinite(x))
        return x;
    // Example: 12.31 makes a = 1231, whose remainder by 6 is 1, so five increments reach 1236 and
    // the result is 12.36. A fractional part of a is carried through the increments and rounded
    // half up only in the last step.
    double a = x * 100;
    // Below 1e15 the whole part fits a 64-bit integer exactly and % is used; larger magnitudes go
    // through fmod. Because % keeps the sign, a negative a that is not divisible also steps
    // upward, toward zero.
    auto divisible = [](double v) {
        const double whole = std::trunc(v);
        if (std::fabs(whole) < 1e15)
            return qint64(whole) % 6 == 0;
        return std::fmod(whole, 6.0) == 0;
    };
    // Exact arithmetic ends within five steps; the bound also ends it where a + 1 no longer changes a.
    for (int step = 0; step < 6 && !divisible(a); ++step)
        a = a + 1;
    return std::floor(a * 0.01 * 100 + 0.5) / 100;
}

// Fields from bit 25 down: year-1980 (7 bits), month (4), day (5), hour (5), minute (6) and
// seconds/2 (5). A time of 14:30:07 packs a seconds field of 3, so the odd second is lost. Years
// from 2044 on set the top bit and give a negative qint32, but never -1, whose month field would
// be 15.
qint32 dosDateTime(const QDateTime& local) {
    if (!local.isValid())
        return -1;
    // The value is converted to local time first, so a UTC input is packed by its local clock
    // reading.
    const QDateTime t = local.toLocalTime();
    const QDate d = t.date();
    const QTime tm = t.time();
    if (d.year() < 1980 || d.year() > 2107)
        return -1;
    const quint32 packed = (quint32(d.year() - 1980) << 25) | (quint32(d.month()) << 21) |
                           (quint32(d.day()) << 16) | (quint32(tm.hour()) << 11) |
                           (quint32(tm.minute()) << 5) | quint32(tm.second() / 2);
    return qint32(packed);
}

// Unpacks the same fields. A month or day of 0, or a field above its range as in -1, makes the
// date or time invalid, and an invalid QDateTime is returned.
QDateTime fromDosDateTime(qint32 stamp) {
    const quint32 v = quint32(stamp);
    const QDate d(int(v >> 25) + 1980, int((v >> 21) & 0x0F), int((v >> 16) & 0x1F));
    const QTime t(int((v >> 11) & 0x1F), int((v >> 5) & 0x3F), int(v & 0x1F) * 2);
    if (!d.isValid() || !t.isValid())
        return {};
    return QDateTime(d, t);
}

qint32 localFileDate(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return -1;
    QDateTime modified = info.lastModified();
    const QDate date = modified.date();
    if (date.year() < 1980 || date.year() > 2107) {
        // The nearest year a DOS stamp holds, with the same day and time: a file whose time changes still
        // gets a new stamp.
        const int year = std::clamp(date.year(), 1980, 2107);
        // Example: a file dated 2108-02-29 becomes 2107-02-28, since 2107 has no 29 February, and
        // 1975-06-10 becomes 1980-06-10.
        const int day = std::min(date.day(), QDate(year, date.month(), 1).daysInMonth());
        modified = QDateTime(QDate(year, date.month(), day), modified.time());
    }
    return dosDateTime(modified);
}

bool setLocalFileDate(const QString& path, const QDateTime& dateTime) {
    // Packs and unpacks the time so the file gets a time the DOS packing represents exactly, with
    // odd seconds dropped to the even second below. A date outside 1980-2107 packs to -1, unpacks
    // to an invalid stamp and returns false.
    const QDateTime stamp = fromDosDateTime(dosDateTime(dateTime));
    if (!stamp.isValid())
        return false;
    QFile file(path);
    // ExistingOnly stops the open from creating a missing file; setFileTime works on an open file.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    return file.setFileTime(stamp, QFileDevice::FileModificationTime);
}

qint64 localFileSize(const QString& path) {
    const QFileInfo info(path);
    // A directory or a missing path gives 0, the same as an empty file.
    return info.exists() && info.isFile() ? info.size() : 0;
}
