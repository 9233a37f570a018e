#pragma once

#include "platform/AppError.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

struct lxw_format;

namespace xlsx {

// Why a workbook could not be written. what() is a Russian sentence with the path.
class Error : public AppError {
public:
    enum class Kind {
        Locked,       // a spreadsheet program holds the file open
        CannotCreate, // the folder is missing or not writable
        Write,        // writing or replacing the file failed
    };
    Error(Kind kind, const QString& path, const QString& message);
    Kind kind() const { return m_kind; }
    QString path() const { return m_path; }

private:
    Kind m_kind;
    QString m_path;
};

// Whether a spreadsheet program holds the file open: LibreOffice keeps ".~lock.<name>#" beside it.
bool isHeldOpen(const QString& path);

enum class CellKind {
    Auto,   // numbers as numbers, dates (QDate, QDateTime, or a text "dd.MM.yyyy") as dates, anything else as
            // text
    Text,   // always text
    Number, // numbers with the column's number format; a value that does not read as a number is text
};

struct Column {
    QString caption{};
    int widthPixels = 80;
    CellKind kind = CellKind::Auto;
    QString numberFormat{}; // Excel format code, e.g. "#,##0.00"; empty: General
};

// A list written top to bottom in constant memory: a row before the last written one cannot be written
// again (such writes are dropped). Rows are numbered through the whole list: one that does not fit on the
// sheet (sheetRows(), Excel's 1 048 576 rows) continues on a further sheet named "<name> (2)", "(3)" …,
// which repeats the rows' header (frozen and filtered like the first sheet's) and takes the following rows
// right below it. save() writes a temporary file beside the target and then
// replaces the target, so a failed save never leaves a half-written workbook. Text cells are always
// strings: a text beginning with "=", "+", "-" or "@" is never a formula. Numbers lose the binary noise
// of their last digits (8614.620000000001 is 8614.62), and a number format with decimals rounds the value
// to them. The first sheet is named after the file (its name without the extension); a header row is frozen
// and carries an autofilter over the rows written by writeRow on its sheet. Not thread-affine, but used by
// one thread at a time.
class Workbook {
public:
    // Throws Error(Locked) when the file is held open, Error(CannotCreate) when its folder cannot take it.
    explicit Workbook(const QString& path);

    // Excel's rows per sheet.
    static constexpr int kSheetRows = 1048576;

    // The sheet's name for a workbook file: its base name without the characters a sheet name may not
    // hold, at most 31 characters; "Лист1" when nothing is left.
    static QString sheetNameFor(const QString& path);
    ~Workbook(); // an unsaved workbook is discarded
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    QString path() const { return m_path; }

    // Widths and formats of the columns, left to right from column 0.
    void setColumns(const QList<Column>& columns);
    const QList<Column>& columns() const { return m_columns; }
    // Rows per sheet, at most kSheetRows and at least 2 (a header and a row); taken only before anything
    // is written.
    void setSheetRows(int rows);
    int sheetRows() const { return m_sheetRows; }
    // Sheets begun so far.
    int sheetCount() const { return m_sheetCount; }
    // The columns' captions in the given row, bold.
    void writeHeader(int row);
    // One value per column, by the column's kind; null values leave the cell empty.
    void writeRow(int row, const QVariantList& values);
    // Rows and columns from 0. A text cell whatever the text.
    void writeText(int row, int column, const QString& text);
    void writeNumber(int row, int column, double value, const QString& numberFormat = {});
    // The last row written, -1 before any.
    int lastRow() const { return m_lastRow; }

    // Throws Error(Locked) when the file was opened meanwhile, Error(Write) otherwise; either way the book
    // is discarded with its temporary file and the target is left as it was.
    void save();
    bool saved() const { return m_saved; }

private:
    struct Impl;
    // Where a row of the list lies: its sheet from 0 and its row there.
    struct Place {
        int sheet = 0;
        int row = 0;
    };
    Place placeOf(int row) const;
    // The row on the current sheet for a cell of the list, after beginning the sheets up to the row's;
    // -1 for a cell that can no longer be written. Throws Error(Write) past the columns' limit or when a
    // sheet cannot be added.
    int sheetRow(int row, int column);
    void beginNextSheet();
    void writeCaptions(int sheetRow);
    void writeNumberCell(int row, int column, double value, lxw_format* format, int decimals = -1);
    void setAutoFilter();
    void writeTextCell(int row, int column, const QString& text);
    // False when the value is not a date (nothing written).
    bool writeDateCell(int row, int column, const QVariant& value);

    std::unique_ptr<Impl> m_impl;
    QString m_path;
    QList<Column> m_columns;
    int m_sheetRows = kSheetRows;
    int m_sheetCount = 1;
    int m_lastRow = -1;
    int m_headerRow = -1;
    int m_lastDataRow = -1;
    bool m_filterSet = false;
    bool m_saved = false;
};

} // namespace xlsx
