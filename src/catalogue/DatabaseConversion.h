#pragma once

#include "platform/AppError.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class SourceDatabase;

namespace db {
class Connection;
}

// DB/DataBase.mdb: a catalogue delivered as an Access file.
QString deliveredAccessDatabasePath(const QString& home);

// Whether DB/DataBase.mdb is there and DB/DataBase.db is not: the delivered catalogue still waits for its
// conversion.
bool deliveredDatabaseAwaitsConversion(const QString& home);

// The catalogue's tables, as the conversion copies them.
const QStringList& catalogueTableNames();

// The tables without which a file is not a catalogue: its items (parameters and the category tree may be
// left to their defaults).
const QStringList& requiredCatalogueTableNames();

// A conversion that failed; the message is ready to show.
class ConversionError : public AppError {
public:
    explicit ConversionError(const QString& message) : AppError(message) {}
};

// Where a conversion stands: the table being read (done and total 0) or written (rows written of its rows),
// then the number index being built (numberIndexStep(), percent of 100).
using ConversionProgress = std::function<void(const QString& table, qint64 done, qint64 total)>;

// The name the progress gives the last step, the number index.
QString numberIndexStep();
// A progress report as one line: "Таблица ITEMS: 1 000 из 5 000", "Таблица ITEMS: чтение" or
// "Построение индекса номеров: 40%".
QString conversionStepText(const QString& table, qint64 done, qint64 total);

// Rows copied into one table.
struct ConvertedTable {
    QString name;
    qint64 rows = 0;
};

// Copies every catalogue table that source holds (names and columns matched case-insensitively) into the
// empty catalogue of our schema on target, in one transaction, the rows as they are read: columns the
// source lacks stay NULL, other source tables and columns are left out. A delivered PARAMETR with rows
// replaces the default row. A source without requiredCatalogueTableNames(), or with a table not read
// whole, is refused. The number index is rebuilt once at the end. Throws ConversionError (the transaction is
// then rolled back).
std::vector<ConvertedTable> copyCatalogueTables(SourceDatabase& source, db::Connection& target,
                                                const ConversionProgress& progress = {});

// Converts the database file sourcePath (Access or SQLite) into a new catalogue at targetPath: written into
// targetPath + ".converting" and renamed to targetPath only when complete, so a failed or killed run leaves
// no targetPath; a leftover of a killed run is replaced. The source is only read. Throws ConversionError
// with a Russian message; an existing targetPath is refused.
std::vector<ConvertedTable> convertDatabase(const QString& sourcePath, const QString& targetPath,
                                            const ConversionProgress& progress = {});

// Converts DB/DataBase.mdb of home into DB/DataBase.db (see convertDatabase).
std::vector<ConvertedTable> convertDeliveredDatabase(const QString& home,
                                                     const ConversionProgress& progress = {});
