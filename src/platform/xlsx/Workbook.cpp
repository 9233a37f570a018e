#include "Workbook.h"

#include "platform/text/RussianFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace xlsx {

namespace {

constexpr int kMaxRows = 1048576;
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
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = dir + QStringLiteral("/.") + name + QLatin1Char('.') +
                                  QString::number(QRandomGenerator::global()->generate() % 0x1000000, 16) +
                                  QStringLiteral(".tmp");
        const int fd =
            ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
    if (pixels <= 0)
        return 0;
    if (pixels <= 12)
        return pixels / 12.0;
    return (pixels - 5) / 7.0;
}

QByteArray cellText(const QString& text) {
    if (text.size() <= kMaxText)
        return text.toUtf8();
    QString cut = text.left(kMaxText);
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
    QHash<QString, lxw_format*> numberFormats;
    QList<lxw_format*> columnFormats; // by column; nullptr: General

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
    m_impl->tempPath = createTemporaryFile(dir, info.fileName(), &error);
    if (m_impl->tempPath.isEmpty())
        fail(Error::Kind::CannotCreate, path, systemReason(error));

    m_impl->tmpDir = QFile::encodeName(dir);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_impl->tmpDir.data();
    m_impl->book = workbook_new_opt(QFile::encodeName(m_impl->tempPath).constData(), &options);
    if (m_impl->book)
        m_impl->sheet = workbook_add_worksheet(m_impl->book, nullptr);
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

void Workbook::setColumns(const QList<Column>& columns) {
    m_columns = columns;
    m_impl->columnFormats.clear();
    if (!m_impl->sheet)
        return;
    for (int c = 0; c < m_columns.size() && c < kMaxColumns; ++c) {
        const Column& column = m_columns.at(c);
        m_impl->columnFormats << m_impl->numberFormat(column.numberFormat);
        worksheet_set_column(m_impl->sheet, lxw_col_t(c), lxw_col_t(c), characterWidth(column.widthPixels),
                             nullptr);
    }
}

void Workbook::writeHeader(int row) {
    for (int c = 0; c < m_columns.size(); ++c) {
        if (!checkCell(row, c))
            return;
        const QByteArray text = cellText(m_columns.at(c).caption);
        worksheet_write_string(m_impl->sheet, lxw_row_t(row), lxw_col_t(c), text.constData(), m_impl->bold);
        m_lastRow = row;
    }
}

void Workbook::writeRow(int row, const QVariantList& values) {
    for (int c = 0; c < values.size(); ++c) {
        const QVariant& value = values.at(c);
        if (value.isNull())
            continue;
        const CellKind kind = c < m_columns.size() ? m_columns.at(c).kind : CellKind::Auto;
        lxw_format* format = c < m_impl->columnFormats.size() ? m_impl->columnFormats.at(c) : nullptr;
        switch (kind) {
        case CellKind::Text:
            break;
        case CellKind::Auto:
            if (isNumericValue(value)) {
                writeNumberCell(row, c, value.toDouble(), format);
                continue;
            }
            break;
        case CellKind::Number: {
            double x = 0;
            if (isNumericValue(value)) {
                writeNumberCell(row, c, value.toDouble(), format);
                continue;
            }
            if (parseRussianNumber(value.toString(), &x)) {
                writeNumberCell(row, c, x, format);
                continue;
            }
            break;
        }
        }
        writeText(row, c, value.toString());
    }
}

void Workbook::writeText(int row, int column, const QString& text) {
    if (!checkCell(row, column))
        return;
    const QByteArray utf8 = cellText(text);
    worksheet_write_string(m_impl->sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), nullptr);
    m_lastRow = row;
}

void Workbook::writeNumber(int row, int column, double value, const QString& numberFormat) {
    if (!m_impl->sheet)
        return;
    writeNumberCell(row, column, value, m_impl->numberFormat(numberFormat));
}

void Workbook::writeNumberCell(int row, int column, double value, lxw_format* format) {
    if (!std::isfinite(value)) {
        // The file format has no NaN or infinity.
        writeText(row, column, formatNumber(value, 0));
        return;
    }
    if (!checkCell(row, column))
        return;
    worksheet_write_number(m_impl->sheet, lxw_row_t(row), lxw_col_t(column), value, format);
    m_lastRow = row;
}

bool Workbook::checkCell(int row, int column) const {
    if (!m_impl->sheet || row < 0 || column < 0 || row < m_lastRow)
        return false;
    if (row >= kMaxRows)
        fail(Error::Kind::Write, m_path, QStringLiteral("лист вмещает не больше 1 048 576 строк"));
    if (column >= kMaxColumns)
        fail(Error::Kind::Write, m_path, QStringLiteral("лист вмещает не больше 16 384 столбцов"));
    return true;
}

void Workbook::save() {
    if (m_saved)
        return;
    if (!m_impl->book)
        fail(Error::Kind::Write, m_path, QStringLiteral("книга уже закрыта после ошибки"));
    if (isHeldOpen(m_path)) {
        m_impl->discard();
        fail(Error::Kind::Locked, m_path, {});
    }
    lxw_workbook* book = m_impl->book;
    m_impl->book = nullptr;
    m_impl->sheet = nullptr;
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        const int error = errno;
        m_impl->discard();
        QString reason = QString::fromUtf8(lxw_strerror(rc));
        if (rc == LXW_ERROR_CREATING_XLSX_FILE || rc == LXW_ERROR_CREATING_TMPFILE)
            reason += QStringLiteral(" (") + systemReason(error) + QLatin1Char(')');
        fail(Error::Kind::Write, m_path, reason);
    }
    if (std::rename(QFile::encodeName(m_impl->tempPath).constData(), QFile::encodeName(m_path).constData()) !=
        0) {
        const int error = errno;
        m_impl->discard();
        fail(Error::Kind::Write, m_path, systemReason(error));
    }
    m_impl->tempPath.clear();
    m_saved = true;
}

} // namespace xlsx
