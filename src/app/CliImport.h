#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// velotrix-cli tables FILE [--charset NAME]: the file's tables, one a line. jet3Charset: how Access 97 text
// is encoded (--charset, else the home's setting).
int cliListTables(const QStringList& positional, const QString& jet3Charset, QTextStream& out,
                  QTextStream& err);

struct CliImportOptions {
    QString table;          // --table: the source table of a one-table import
    bool noRemains = false; // --no-remains: the price import answers No to the remains question
    QString jet3Charset;    // --charset, else the home's setting: how Access 97 text is encoded
};

// velotrix-cli import KIND FILE [options]: runs an import into the home's catalogue and prints its
// counters and the log's path. Without --table a file of one table uses it.
int cliImport(const QString& home, const QStringList& positional, const CliImportOptions& options,
              QTextStream& out, QTextStream& err);
