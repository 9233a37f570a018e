#pragma once

#include "LargePages.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

// The distributor's seven update files: names, captions, the text form of their lines and the local
// file helpers shared by the download and the apply pass. Everything here is reentrant.

enum class UpdateKind { Remains, Goods, Prices, DiscountGroups, SpecialPrices, categoryTree, Promotions };

// One file of the set. key is the file map's key (0..6, the download order); applyOrder runs 1..7.
struct UpdateFile {
    int key = 0;
    UpdateKind kind = UpdateKind::Remains;
    QString fileName;
    QString downloadCaption;
    QString applyCaption;
    QString errorCaption;
    int applyOrder = 0;
};

// The seven files in key order, named with the customer's stem (discount and special-price files) and
// the remains stem.
std::vector<UpdateFile> updateFileSet(const QString& customerFileStem, const QString& remainsFileStem);

// customerCode, "_" and version joined; "_" alone when both are empty.
QString customerFileStemOf(const QString& customerCode, const QString& version);

// The branch code, or "KievCO" when it is empty.
QString remainsFileStem(const QString& branchCode);

// "FTPUpdate/" in the home folder, with the trailing separator; the folder is not created.
QString updateFolder(const QString& homeFolder);

// Splits one line at ";" (CR and LF also end a field), skipping blanks at the start of each field.
// A single or double quote opens a stretch closed by the same character in which separators do not
// split; the quotes stay in the field. Empty fields produce no entry; trailing blanks stay.
QStringList splitFields(const QString& line);

// The same rule over raw single-byte text: calls onField(offset, length) for every field, in order.
// Separators, quotes and blanks are ASCII, so the spans are the same as those of the decoded text.
template <typename Ch, typename OnField> void splitFieldSpans(const Ch* s, qsizetype n, OnField&& onField) {
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (s[i] == Ch(' ') || s[i] == Ch('\r') || s[i] == Ch('\n')))
            ++i;
        const qsizetype head = i;
        Ch quote = Ch(0);
        for (; i < n; ++i) {
            const Ch c = s[i];
            if (quote != Ch(0)) {
                if (c == quote)
                    quote = Ch(0);
            } else if (c == Ch('\'') || c == Ch('"')) {
                quote = c;
            } else if (c == Ch(';') || c == Ch('\r') || c == Ch('\n')) {
                break;
            }
        }
        if (i > head)
            onField(head, i - head);
        ++i;
    }
}

// A whole update file in memory: its Windows-1251 bytes and the spans of its lines. Lines end in CR LF,
// a lone CR or a lone LF; a last line without an end counts, an empty text has no line. Any byte is
// accepted.
class UpdateText {
public:
    struct Line {
        qsizetype offset = 0;
        qsizetype length = 0;
    };

    UpdateText() = default;
    // A copy of bytes.
    explicit UpdateText(QByteArrayView bytes);
    // Takes the first size bytes of a buffer of allocateLargePages().
    UpdateText(LargePageArray<char> bytes, qsizetype size);

    int lineCount() const { return int(m_lines.size()); }
    std::string_view line(int index) const {
        const Line& l = m_lines[size_t(index)];
        return {m_bytes.get() + l.offset, size_t(l.length)};
    }
    // The line decoded from Windows-1251.
    QString lineText(int index) const;

private:
    void findLines(qsizetype size);

    LargePageArray<char> m_bytes;
    std::vector<Line, LargePageAllocator<Line>> m_lines;
};

// Reads the whole file; false with *error set when it cannot be read or is not a regular file.
bool readUpdateText(const QString& path, UpdateText* text, QString* error);

// Number of lines of the file by the rule of UpdateText; 0 when it cannot be read.
int countLines(const QString& path);

// Appends the UTF-8 form of Windows-1251 bytes to out.
void appendAnsiAsUtf8(std::string& out, std::string_view ansi);

// Numbers in the files: optional blanks, an optional sign, digits with "." as the decimal point and an
// optional exponent. False for anything else, including a decimal comma, and for values out of range.
bool parseFileNumber(std::string_view text, double* value);
// A whole number in the same form without a decimal point or exponent, within the 32-bit range.
bool parseFileInteger(std::string_view text, qint64* value);

// The retail price rounding: x × 100 is raised until its whole part is divisible by 6, then taken back
// to two decimals rounded half up. 12.31 gives 12.36, 100.00 gives 100.02.
double roundRetailPrice(double x);

// The 32-bit DOS packing of a local date-time (seconds in steps of 2); -1 outside the years 1980-2107.
qint32 dosDateTime(const QDateTime& local);
// The local date-time of a DOS-packed stamp; invalid for a stamp that packs no date.
QDateTime fromDosDateTime(qint32 stamp);

// The DOS-packed modification stamp of a local file, a year outside 1980-2107 taken to the nearest of them;
// -1 when there is no such file.
qint32 localFileDate(const QString& path);
// Sets the file's modification time to the DOS packing of dateTime; false when the file cannot be
// opened for writing or the time cannot be set.
bool setLocalFileDate(const QString& path, const QDateTime& dateTime);
// Size in bytes; 0 when there is no such file.
qint64 localFileSize(const QString& path);
