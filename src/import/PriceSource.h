#pragma once

#include "platform/mdb/SourceDatabase.h"

#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <vector>

// The file a price import reads, with the tables read so far. Tables are found by name as the file's
// own engine does (case-insensitively); each is read once. Used by one thread at a time: closeFile()
// before another thread takes it over.
class PriceSource {
public:
    // jet3Charset: see openSourceDatabase.
    explicit PriceSource(const QString& path, const QString& jet3Charset = QString())
        : m_path(path), m_jet3Charset(jet3Charset) {}

    QString path() const { return m_path; }
    // The table named so, read on first use. Throws SourceError.
    const SourceTable& table(const QString& name);
    // Whether the file has a table of exactly this name. Throws SourceError.
    bool hasExactTable(const QString& name);
    // The file's tables. Throws SourceError.
    QStringList tableNames();
    // Lets go of the open file (an Access file's helper); the tables read stay.
    void closeFile() { m_file.reset(); }

private:
    SourceDatabase& file();

    QString m_path;
    QString m_jet3Charset;
    std::unique_ptr<SourceDatabase> m_file;
    std::map<QString, SourceTable> m_tables; // by the name asked for, folded to lower case
};

// The source row counts taken when the import is set up.
struct PriceSourceCounts {
    int total = 0;          // rows of the three tables that could be read
    QString openError;      // the file cannot be read, or holds none of the three tables with their columns:
                            // the one message, and no run
    QStringList readErrors; // the tables that could not be read or lack columns, a line each; the run goes
                            // on without them
};
// Reads and counts gr_discounts, our_items and SPEC_PRICES, checking the columns the import uses.
PriceSourceCounts countPriceSource(PriceSource& source);

// One row of the price list as the source gives it: our_items left-joined with the discount group of
// its GR_DESCR and the special price of its ITEM_NUM.
struct JoinedPriceRow {
    const QVariantList* item = nullptr; // the our_items row
    QVariant discount;                  // DISC_VAL, NULL without a group
    QVariant specialPrice;              // SPEC_PRICE, NULL without one
};

// Joins inside the source as its engine would: text compared without case, NULL matching nothing, a
// key found twice giving a row per match; ordered by ITEM_NUM. Throws SourceError for a missing column.
std::vector<JoinedPriceRow> joinPriceRows(const SourceTable& items, const SourceTable& groups,
                                          const SourceTable& specials);

// The rows' order by the text of one column, as "order by" of the source: NULL first, then the catalogue's
// text order; equal keys keep the file's order. Throws SourceError for a missing column.
std::vector<const QVariantList*> sortedRows(const SourceTable& table, const QString& column);

// The column's position; throws SourceError naming the table and column when it is missing.
int requireColumn(const SourceTable& table, const QString& column);
