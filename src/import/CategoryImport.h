#pragma once

#include "ImportRun.h"

#include <QString>
#include <QStringList>

namespace db {
class Connection;
}
struct SourceTable;
class SourceDatabase;

// Which catalogue rows a category import files: items by part number or descriptions by their text.
enum class CategoryImportKind { Items, Descriptions };

// The fixed names and statements of one kind. Table and column names come only from here.
struct CategoryImportTraits {
    QString keyColumn;  // in the source and in the catalogue table
    QString checkSql;   // the key bound under its column's name, and :CID; gives cnt
    QString updateSql;  // the same parameters
    QString windowName; // the window's objectName
    QString windowTitle;
};
const CategoryImportTraits& categoryImportTraits(CategoryImportKind kind);

// "Неверная структура таблицы " with the table's name, the columns the kind needs and those found.
QString categoryStructureText(CategoryImportKind kind, const QString& table, const QStringList& found = {});

struct CategoryImportCounters {
    int applied = 0;
    int notApplied = 0;
    int processed = 0;
};

using CategoryImportObserver = ImportObserver<CategoryImportCounters>;
using CategoryImportReport = ImportReport<CategoryImportCounters>;

// Sets CID of the catalogue rows whose key matches a source row when the category exists in ITREE. The
// source needs the key column and CID (other columns are allowed); rows go in file order, so of rows with
// the same key the last one wins (as it does when they go in key order). A row whose statements fail, or
// whose CID is not a whole number, counts as not applied and the run goes on. Rows are written in
// transactions of up to ImportBatch::kDefaultRows rows; a cancelled run commits the rows handled so far.
class CategoryImport {
public:
    CategoryImport(db::Connection& catalogue, const SourceTable& source, CategoryImportKind kind);

    // Whether the source has the key column and CID.
    bool checkStructure() const;
    bool checkFormat() const { return checkStructure(); }
    ImportOutcome run(CategoryImportObserver* observer = nullptr, const CancelFlag* cancel = nullptr);
    // Applies the rows the source holds now, one batch of a streamed table whose layout was checked: first
    // rows came before it, all is the table's size.
    ImportOutcome runRows(int first, int all, CategoryImportObserver* observer, const CancelFlag* cancel);
    const CategoryImportCounters& counters() const { return m_counters; }

private:
    bool applyRow(const QVariant& key, const QVariant& category);

    db::Connection& m_conn;
    const SourceTable& m_source;
    const CategoryImportTraits& m_traits;
    CategoryImportCounters m_counters;
};

// A whole run on the calling thread with its own connection to catalogueFile; no log file.
CategoryImportReport runCategoryImport(const QString& catalogueFile, const SourceTable& source,
                                       CategoryImportKind kind, CategoryImportObserver* observer = nullptr,
                                       const CancelFlag* cancel = nullptr);

// The same run streamed from table of file in bounded memory: rows are read and applied batch by batch. A
// table the file holds only in part ends as Failed with the reader's message in error and readError, after
// the rows read were applied.
CategoryImportReport runStreamedCategoryImport(const QString& catalogueFile, SourceDatabase& file,
                                               const QString& table, CategoryImportKind kind,
                                               CategoryImportObserver* observer = nullptr,
                                               const CancelFlag* cancel = nullptr);
