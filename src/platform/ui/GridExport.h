#pragma once

#include "platform/AppError.h"
#include "platform/xlsx/Workbook.h"

#include <QList>
#include <QString>
#include <QVariantMap>

class DataGrid;
class GridModel;

// One workbook column taken from a grid column: the field it shows and how the workbook writes it.
struct ExportField {
    QString field{};
    xlsx::Column column{};
};

// Excel number format for a grid display format (DisplayFormat.h): "0.00," -> "#,##0.00",
// "0," -> "#,##0", "0,%" -> "#,##0\"%\"", prefixes and suffixes quoted; empty for an empty format.
QString excelNumberFormat(const QString& displayFormat);

// The visible columns of a grid in their shown order: caption (the field when empty), width, and a
// number cell with the column's format when the format shows numbers, or when the column is aligned right
// without a format (numbers kept as text; other texts stay text).
QList<ExportField> exportFields(const DataGrid& grid);

// Sets the book's columns, writes the captions in row 0 and every row of the model below them, in the
// model's order, on the calling thread. Returns the number of data rows. The book is not saved.
int writeModelRows(const QList<ExportField>& fields, const GridModel& model, xlsx::Workbook& book);

// Thrown by writeStatementRows when the user stopped the export; the book is then incomplete and must
// not be saved.
class ExportCancelled : public AppError {
public:
    ExportCancelled();
};

// How long an export runs before it shows its progress.
inline constexpr int kExportProgressDelayMs = 1000;

// The same with the rows of a select run on a worker thread over its own connection to dbFile (for
// results of up to millions of rows). The calling thread keeps repainting and running its timers, but
// takes no user input and closes no window, until the rows are written. An export that runs past
// kExportProgressDelayMs shows a modal dialog ("exportProgress") with the count of rows written and a
// button that stops it with ExportCancelled. Throws db::Error when the select fails and xlsx::Error when
// the book fails.
int writeStatementRows(const QList<ExportField>& fields, const QString& dbFile, const QString& sql,
                       const QVariantMap& params, xlsx::Workbook& book);
