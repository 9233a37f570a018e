#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace xlsx {
class Workbook;
}

// Fills a workbook just created; may throw xlsx::Error, db::Error or ExportCancelled.
using WorkbookWriter = std::function<void(xlsx::Workbook&)>;

// How a failed export names its failure: the reason below "Ошибка создания Excel-файла!" and a warning
// for a file held open, or that text alone whatever failed (the price list's category export).
enum class ExportFailureText { WithReason, Plain };

// Creates the workbook at path and lets write fill it, under the wait cursor. On failure shows the export's
// message and returns nullptr: "Закройте файл <path>" (a warning) when a spreadsheet program holds the
// file, else "Ошибка создания Excel-файла!" (an error); nothing when the user stopped the export. The
// book is not saved: a failed or stopped export leaves no file. User-interface thread.
std::unique_ptr<xlsx::Workbook> writeWorkbook(const QString& path, const WorkbookWriter& write,
                                              ExportFailureText text = ExportFailureText::WithReason);

// Shows "Ошибка создания Excel-файла!" with the reason on the next line.
void showWorkbookFailure(const QString& reason);

// writeWorkbook, then saves the book and opens its file with the desktop's program ("Не найдена
// программа, открывающая файл <path>" when there is none). True when the file was handed to the desktop.
bool exportWorkbook(const QString& path, const WorkbookWriter& write);
