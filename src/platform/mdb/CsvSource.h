#pragma once

#include "SourceDatabase.h"

// A CSV file read as a source of one table named after the file. The first line names the columns;
// the separator is the one of ";", tab and "," found most often in it. Text is UTF-8 when it decodes
// as such, else Windows-1251. Fields may be quoted with '"' (doubled inside). Empty fields read as NULL.
// The file is read in chunks and parsed as it is read (two passes: the encoding, then the rows).
class CsvSource : public SourceDatabase {
public:
    explicit CsvSource(const QString& path);

    QStringList tables() override;
    void readRows(const QString& name, const SourceRowSink& sink) override;

    // Parses CSV text; throws SourceError (naming path) for a row with more fields than the header or
    // an unclosed quote.
    static SourceTable parse(const QString& text, const QString& tableName, const QString& path);
};
