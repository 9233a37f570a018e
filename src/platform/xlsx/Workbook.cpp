/*
 * Streams a spreadsheet through libxlsxwriter in constant-memory mode into a hidden temporary file
 * beside the target, which save() renames onto the target, so the target changes only once the
 * whole workbook is written. Callers number rows continuously. sheetRow maps each row through
 * placeOf to a sheet and a row on it, opening continuation sheets named after the first, with the
 * header captions repeated and frozen. A cell on a row before the last one written is dropped, and
 * each sheet's autofilter is set once its data rows are known. Failures throw xlsx::Error, and
 * discard() removes an unsaved workbook's temporary file.
 */
#include "Workbook.h"

#include "platform/text/RussianFormat.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace xlsx {

namespace {

constexpr int kMaxColumns = 16384;
constexpr qsizetype kMaxText = 32767;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(Error::Kind kind, const QString& path, const QString& reason) {
    switch (kind) {
    case Error::Kind::Locked:
        throw Error(kind, path,
                    QStringLiteral("Не удалось записать файл %1: он открыт в другой программе").arg(path));
    case Error::Kind::CannotCreate:
        throw Error(kind, path, QStringLiteral("Не удалось создать файл %1: %2").arg(path, reason));
    case Error::Kind::Write:
        break;
    }
    throw Error(kind, path, QStringLiteral("Не удалось записать файл %1: %2").arg(path, reason));
}

// A new empty file beside the target, created with the permissions a plain new file gets (the umask
// applies), so that the renamed workbook looks like any other file the user saves.
QString createTemporaryFile(const QString& dir, const QString& name, int* error) {
    // O_EXCL guarantees each candidate is a new file. An existing name (EEXIST) means another try,
    // and any other error ends the search. For report.xlsx a candidate looks like
    // .report.xlsx.3fa2c1.tmp.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = dir + QStringLiteral("/.") + name + QLatin1Char('.') +
                                  QString::number(QRandomGenerator::global()->generate() % 0x1000000, 16) +
                                  QStringLiteral(".tmp");
        const int fd =
            ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // The file is closed at once because only the name is needed: libxlsxwriter opens the path
        // itself in workbook_close().
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) {
            *error = errno;
            return {};
        }
    }
    *error = EEXIST;
    return {};
}

// Excel stores a column's width in characters of the default font, whose digits are 7 pixels wide
// with 5 pixels of padding; libxlsxwriter converts back the same way, so the file keeps the pixels.
double characterWidth(int pixels) {
    // Worked: 64 pixels give (64 - 5) / 7 ≈ 8.43 characters, and 6 pixels give 6 / 12 = 0.5.
    if (pixels <= 0)
        return 0;
    if (pixels <= 12)
        return pixels / 12.0;
    return (pixels - 5) / 7.0;
}

// The decimals of an Excel number format's first section; -1 when it has none.
int formatDecimals(const QString& code) {
    // Reads only the first section, which Excel applies to positive numbers. Quoted text is
    // skipped, and after the point each '0' or '#' counts until another character appears.
    // "#,##0.00" gives 2, "0" gives -1, and "0." also gives -1, since zero decimals leaves values
    // unrounded.
    const QString section = code.section(QLatin1Char(';'), 0, 0);
    int decimals = -1;
    bool quoted = false;
    bool afterPoint = false;
    for (const QChar c : section) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('.'))
            afterPoint = true, decimals = 0;
        else if (afterPoint && (c == QLatin1Char('0') || c == QLatin1Char('#')))
            ++decimals;
        else if (afterPoint)
            break;
    }
    return decimals > 0 ? decimals : -1;
}

double roundTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // For example, roundTo(12.3456, 2) = round(1234.56) / 100 = 12.35.
    return std::round(value * scale) / scale;
}

// A sum of prices carries binary noise in its last digits: it goes when it is all there is past kopecks.
double withoutNoise(double value) {
    const double kopecks = roundTo(value, 2);
    // 0.1 + 0.2 gives 0.30000000000000004, within the tolerance of 0.3, so 0.3 is written; 1.2345
    // lies 0.0045 from 1.23 and is kept. Above 1 the tolerance grows with the value.
    return std::abs(value - kopecks) <= 1e-9 * std::max(1.0, std::abs(value)) ? kopecks : value;
}

// These are Excel format codes, in which mm is the month in a date and the minute after hh, unlike
// the Qt pattern dd.MM.yyyy used below.
const QString kDateFormat = QStringLiteral("dd.mm.yyyy");
const QString kDateTimeFormat = QStringLiteral("dd.mm.yyyy hh:mm");

QDateTime dateValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QString: {
        const QString text = value.toString();
        // Only text shaped exactly as two digits, point, two digits, point, four digits is tried,
        // and it must name a real day; anything else is not a date and the caller writes it as
        // text.
        static const QRegularExpression shape(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d\\d\\d$"));
        if (!shape.match(text).hasMatch())
            return {};
        const QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
        return date.isValid() ? date.startOfDay() : QDateTime();
    }
    default:
        return {};
    }
}

void setWidths(lxw_worksheet* sheet, const QList<Column>& columns) {
    for (int c = 0; c < columns.size() && c < kMaxColumns; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), characterWidth(columns.at(c).widthPixels),
                             nullptr);
}

// "<first> (n)" within a sheet name's 31 characters, shortening the first sheet's name rather than the
// number, and unlike every name taken (Excel compares them without case).
QString continuationName(const QString& first, int number, const QStringList& taken) {
    // "Sales" with number 2 gives "Sales (2)"; a 31-character first name is cut to 27 characters
    // to fit " (2)".
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    QString base = first.left(31 - suffix.size());
    for (;;) {
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
        const QString name = base + suffix;
        // Each clash costs one more character of the base. An emptied base returns the bare
        // suffix, taken or not, so the loop ends.
        if (!taken.contains(name, Qt::CaseInsensitive) || base.isEmpty())
            return name;
        base.chop(1);
    }
}

QByteArray cellText(const QString& text) {
    if (text.size() <= kMaxText)
        return text.toUtf8();
    QString cut = text.left(kMaxText);
    // A trailing high surrogate is dropped so the cut does not split a surrogate pair, which UTF-8
    // cannot carry.
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut.toUtf8();
}

} // namespace

Error::Error(Kind kind, const QString& path, const QString& message)
    : AppError(message), m_kind(kind), m_path(path) {}

bool isHeldOpen(const QString& path) {
    const QFileInfo info(path);
    return QFileInfo::exists(info.absolutePath() + QStringLiteral("/.~lock.") + info.fileName() +
                             QLatin1Char('#'));
}

struct Workbook::Impl {
    QString tempPath;
    QByteArray tmpDir; // libxlsxwriter's scratch files for constant memory
    lxw_workbook* book = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* bold = nullptr;
    // One format per distinct code, shared by every cell and column that uses it.
    QHash<QString, lxw_format*> numberFormats;
    QList<lxw_format*> columnFormats; // by column; nullptr: General
    QList<int> columnDecimals;        // by column; -1: the value as it is
    QStringList sheetNames;
    QList<QByteArray> sheetNamesUtf8; // kept for the library while the book is open

    // Formats belong to the workbook and live until it closes.
    lxw_format* numberFormat(const QString& code) {
        if (code.isEmpty())
            return nullptr;
        auto it = numberFormats.constFind(code);
        if (it != numberFormats.constEnd())
            return *it;
        lxw_format* f = workbook_add_format(book);
        format_set_num_format(f, code.toUtf8().constData());
        numberFormats.insert(code, f);
        return f;
    }

    void discard() {
        if (book) {
            lxw_workbook_free(book);
            book = nullptr;
            sheet = nullptr;
        }
        // Both the book and the path are cleared, so a second call does nothing.
        if (!tempPath.isEmpty()) {
            QFile::remove(tempPath);
            tempPath.clear();
        }
    }
};

Workbook::Workbook(const QString& path) : m_impl(std::make_unique<Impl>()), m_path(path) {
    if (isHeldOpen(path))
        fail(Error::Kind::Locked, path, {});
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    if (!QFileInfo(dir).isDir())
        fail(Error::Kind::CannotCreate, path, QStringLiteral("папка %1 не существует").arg(dir));
    if (info.isDir())
        fail(Error::Kind::CannotCreate, path, QStringLiteral("это папка"));
    int error = 0;
    // Reserving the temporary name first also shows the folder can be written before any rows are
    // produced.
    m_impl->tempPath = createTemporaryFile(dir, info.fileName(), &error);
    if (m_impl->tempPath.isEmpty())
        fail(Error::Kind::CannotCreate, path, systemReason(error));

    // Held in Impl because options.tmpdir points into its bytes while the book is open.
    m_impl->tmpDir = QFile::encodeName(dir);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_impl->tmpDir.data();
    m_impl->book = workbook_new_opt(QFile::encodeName(m_impl->tempPath).constData(), &options);
    if (m_impl->book) {
        m_impl->sheetNames << sheetNameFor(path);
        m_impl->sheetNamesUtf8 << m_impl->sheetNames.constLast().toUtf8();
        m_impl->sheet = workbook_add_worksheet(m_impl->book, m_impl->sheetNamesUtf8.constLast().constData());
    }
    if (!m_impl->sheet) {
        m_impl->discard();
        fail(Error::Kind::CannotCreate, path,
             QStringLiteral("нет места для временных данных в папке %1").arg(dir));
    }
    m_impl->bold = workbook_add_format(m_impl->book);
    format_set_bold(m_impl->bold);
}

Workbook::~Workbook() {
    m_impl->discard();
}

QString Workbook::sheetNameFor(const QString& path) {
    // For example, 'Q1: sales'.xlsx loses its colon and then both apostrophes, giving Q1 sales.
    // The removed characters are the ones Excel forbids in sheet names.
    QString name = QFileInfo(path).completeBaseName();
    static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\]"));
    name.remove(forbidden);
    name = name.trimmed();
    // Excel refuses a name that begins or ends with an apostrophe.
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    // Leading apostrophes go before the cut to 31 characters and trailing ones after it, so the
    // cut cannot leave one at the end.
    name = name.left(31);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    if (!name.isEmpty() && name.back().isHighSurrogate())
        name.chop(1);
    return name.isEmpty() ? QStringLiteral("Лист1") : name;
}

void Workbook::setColumns(const QList<Column>& columns) {
    m_columns = columns;
    // Formats and decimals are rebuilt from the new columns. Once save() has closed the book there
    // is no sheet, and only the columns are kept.
    m_impl->columnFormats.clear();
    m_impl->columnDecimals.clear();
    if (!m_impl->sheet)
        return;
    for (int c = 0; c < m_columns.size() && c < kMaxColumns; ++c) {
        const Column& column = m_columns.at(c);
        m_impl->columnFormats << m_impl->numberFormat(column.numberFormat);
        m_impl->columnDecimals << formatDecimals(column.numberFormat);
    }
    setWidths(m_impl->sheet, m_columns);
}

void Workbook::setSheetRows(int rows) {
    // Allowed only before anything is written and while on the first sheet, since the place of
    // rows already written depends on it. The lower bound of 2 leaves room for a header and one
    // row below it.
    if (m_lastRow < 0 && m_sheetCount == 1)
        m_sheetRows = std::clamp(rows, 2, kSheetRows);
}

void Workbook::writeHeader(int row) {
    for (int c = 0; c < m_columns.size(); ++c) {
        // sheetRow may open a continuation sheet, or return -1 when the row cannot be written,
        // which stops the captions.
        const int at = sheetRow(row, c);
        if (at < 0)
            return;
        const QByteArray text = cellText(m_columns.at(c).caption);
        worksheet_write_string(m_impl->sheet, lxw_row_t(at), lxw_col_t(c), text.constData(), m_impl->bold);
        m_lastRow = row;
    }
    // Only the first sheet's header is repeated: one written lower is a row like any other.
    if (m_columns.isEmpty() || m_lastRow != row || m_sheetCount > 1 || row >= m_sheetRows - 1)
        return;
    // Reached only when the captions landed on this row of the first sheet with at least one row
    // below it; a header on the last row would leave placeOf zero rows per sheet to divide by.
    m_headerRow = row;
    worksheet_freeze_panes(m_impl->sheet, lxw_row_t(row + 1), 0);
}

void Workbook::writeCaptions(int sheetRow) {
    for (int c = 0; c < m_columns.size() && c < kMaxColumns; ++c) {
        const QByteArray text = cellText(m_columns.at(c).caption);
        worksheet_write_string(m_impl->sheet, lxw_row_t(sheetRow), lxw_col_t(c), text.constData(),
                               m_impl->bold);
    }
    worksheet_freeze_panes(m_impl->sheet, lxw_row_t(sheetRow + 1), 0);
}

Workbook::Place Workbook::placeOf(int row) const {
    if (row < m_sheetRows)
        return {0, row};
    const int top = m_headerRow + 1; // 0 without a header
    const int perSheet = m_sheetRows - top;
    const int beyond = row - m_sheetRows;
    // With m_sheetRows 1000 and the header on row 0, perSheet is 999. Row 1000 lands on sheet 1,
    // row 1 (below the copied captions), and row 1999 on sheet 2, row 1.
    return {1 + beyond / perSheet, top + beyond % perSheet};
}

void Workbook::beginNextSheet() {
    setAutoFilter(); // the current sheet's rows are all written
    const QString name =
        continuationName(m_impl->sheetNames.constFirst(), m_sheetCount + 1, m_impl->sheetNames);
    m_impl->sheetNames << name;
    m_impl->sheetNamesUtf8 << name.toUtf8();
    lxw_worksheet* sheet =
        workbook_add_worksheet(m_impl->book, m_impl->sheetNamesUtf8.constLast().constData());
    if (!sheet)
        fail(Error::Kind::Write, m_path, QStringLiteral("не удалось добавить лист «%1»").arg(name));
    m_impl->sheet = sheet;
    ++m_sheetCount;
    m_filterSet = false;
    setWidths(sheet, m_columns);
    if (m_headerRow >= 0)
        writeCaptions(m_headerRow);
}

void Workbook::writeRow(int row, const QVariantList& values) {
    for (int c = 0; c < values.size(); ++c) {
        const QVariant& value = values.at(c);
        if (value.isNull())
            continue;
        const CellKind kind = c < m_columns.size() ? m_columns.at(c).kind : CellKind::Auto;
        lxw_format* format = c < m_impl->columnFormats.size() ? m_impl->columnFormats.at(c) : nullptr;
        const int decimals = c < m_impl->columnDecimals.size() ? m_impl->columnDecimals.at(c) : -1;
        switch (kind) {
        case CellKind::Text:
            break;
        case CellKind::Auto:
            if (isNumericValue(value)) {
                writeNumberCell(row, c, value.toDouble(), format, decimals);
                continue;
            }
            if (writeDateCell(row, c, value))
                continue;
            break;
        case CellKind::Number: {
            double x = 0;
            if (isNumericValue(value)) {
                writeNumberCell(row, c, value.toDouble(), format, decimals);
                continue;
            }
            if (parseRussianNumber(value.toString(), &x)) {
                writeNumberCell(row, c, x, format, decimals);
                continue;
            }
            break;
        }
        }
        writeTextCell(row, c, value.toString());
    }
    // A row counts as data for the autofilter only once a cell on it has been written.
    if (m_lastRow == row)
        m_lastDataRow = row;
}

bool Workbook::writeDateCell(int row, int column, const QVariant& value) {
    const QDateTime when = dateValue(value);
    if (!when.isValid() || !m_impl->sheet)
        return false;
    const int at = sheetRow(row, column);
    if (at < 0)
        return true;
    const QDate d = when.date();
    const QTime t = when.time();
    lxw_datetime cell{d.year(), d.month(), d.day(), t.hour(), t.minute(), double(t.second())};
    // Midnight means a plain date; any other time shows hours and minutes, and the seconds are
    // kept in the value only.
    lxw_format* format = m_impl->numberFormat(t == QTime(0, 0) ? kDateFormat : kDateTimeFormat);
    worksheet_write_datetime(m_impl->sheet, lxw_row_t(at), lxw_col_t(column), &cell, format);
    m_lastRow = row;
    return true;
}

// Once the data rows are written: in constant memory a range above the row being written is refused.
void Workbook::setAutoFilter() {
    if (m_filterSet || !m_impl->sheet || m_headerRow < 0 || m_lastDataRow <= m_headerRow ||
        m_columns.isEmpty())
        return;
    const Place last = placeOf(m_lastDataRow);
    // If the last data row lies on an earlier sheet, the current one has no data rows to filter.
    if (last.sheet != m_sheetCount - 1 || last.row <= m_headerRow)
        return;
    m_filterSet = true;
    worksheet_autofilter(m_impl->sheet, lxw_row_t(m_headerRow), 0, lxw_row_t(last.row),
                         lxw_col_t(std::min<qsizetype>(m_columns.size(), kMaxColumns) - 1));
}

void Workbook::writeText(int row, int column, const QString& text) {
    // A row beyond the data rows ends them, so the current sheet's filter is fixed before it is
    // written. Text written this way never counts as data.
    if (row > m_lastDataRow)
        setAutoFilter();
    writeTextCell(row, column, text);
}

void Workbook::writeTextCell(int row, int column, const QString& text) {
    const int at = sheetRow(row, column);
    if (at < 0)
        return;
    const QByteArray utf8 = cellText(text);
    worksheet_write_string(m_impl->sheet, lxw_row_t(at), lxw_col_t(column), utf8.constData(), nullptr);
    m_lastRow = row;
}

void Workbook::writeNumber(int row, int column, double value, const QString& numberFormat) {
    if (!m_impl->sheet)
        return;
    if (row > m_lastDataRow)
        setAutoFilter();
    writeNumberCell(row, column, value, m_impl->numberFormat(numberFormat));
}

void Workbook::writeNumberCell(int row, int column, double value, lxw_format* format, int decimals) {
    if (!std::isfinite(value)) {
        // The file format has no NaN or infinity.
        writeTextCell(row, column, formatNumber(value, 0));
        return;
    }
    const int at = sheetRow(row, column);
    if (at < 0)
        return;
    // With column decimals the value is rounded to what the cell shows, so 12.3456 under 0.00 is
    // stored as 12.35. Without them, only binary noise past kopecks is removed.
    value = decimals > 0 ? roundTo(value, decimals) : withoutNoise(value);
    worksheet_write_number(m_impl->sheet, lxw_row_t(at), lxw_col_t(column), value, format);
    m_lastRow = row;
}

int Workbook::sheetRow(int row, int column) {
    // -1 makes the caller drop the cell. That happens with no open sheet, a negative row or
    // column, or a row above the last one written, which the row-by-row writing of constant memory
    // mode cannot go back to. The same row is still allowed.
    if (!m_impl->sheet || row < 0 || column < 0 || row < m_lastRow)
        return -1;
    if (column >= kMaxColumns)
        fail(Error::Kind::Write, m_path, QStringLiteral("лист вмещает не больше 16 384 столбцов"));
    const Place place = placeOf(row);
    // Jumping several sheets ahead creates each sheet in between, empty apart from widths and
    // captions.
    while (m_sheetCount <= place.sheet)
        beginNextSheet();
    return place.row;
}

void Workbook::save() {
    // Saving twice does nothing; after a failed save the book is gone and the next check throws
    // instead.
    if (m_saved)
        return;
    if (!m_impl->book)
        fail(Error::Kind::Write, m_path, QStringLiteral("книга уже закрыта после ошибки"));
    // Checked again because the file may have been opened since construction, and the rename would
    // otherwise replace it.
    if (isHeldOpen(m_path)) {
        m_impl->discard();
        fail(Error::Kind::Locked, m_path, {});
    }
    // The last sheet's filter is set here, as no further row will end its data.
    setAutoFilter();
    lxw_workbook* book = m_impl->book;
    // workbook_close frees the book, so the pointers are cleared first and discard() after a
    // failure removes only the temporary file.
    m_impl->book = nullptr;
    m_impl->sheet = nullptr;
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        // errno is read at once, before discard() can change it.
        const int error = errno;
        m_impl->discard();
        QString reason = QString::fromUtf8(lxw_strerror(rc));
        if (rc == LXW_ERROR_CREATING_XLSX_FILE || rc == LXW_ERROR_CREATING_TMPFILE)
            reason += QStringLiteral(" (") + systemReason(error) + QLatin1Char(')');
        fail(Error::Kind::Write, m_path, reason);
    }
    // The temporary file sits in the target's folder, so on POSIX rename replaces any existing
    // target in one step.
    if (std::rename(QFile::encodeName(m_impl->tempPath).constData(), QFile::encodeName(m_path).constData()) !=
        0) {
        const int error = errno;
        m_impl->discard();
        fail(Error::Kind::Write, m_path, systemReason(error));
    }
    // Cleared so the destructor's discard() does not remove the saved workbook.
    m_impl->tempPath.clear();
    m_saved = true;
}

} // namespace xlsx
