#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// velotrix-cli tables FILE: the file's tables, one a line.
int cliListTables(const QStringList& positional, QTextStream& out, QTextStream& err);
// velotrix-cli import KIND FILE [--table T]: runs an import into the home's catalogue and prints its
// counters and the log's path. Without --table a file of one table uses it.
int cliImport(const QString& home, const QStringList& positional, const QString& table, QTextStream& out,
              QTextStream& err);
