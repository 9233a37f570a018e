#pragma once

#include <QString>

class QTextStream;

// The ordering commands of velotrix-cli. Each prints its report to out, problems to err, and returns the
// exit code (0 success, 1 bad input or a failed operation).

// A bulk-entry file ("number;quantity[;producer]" per line) sent as an order, or saved as a draft.
int runOrderCommand(const QString& home, const QString& file, bool draft, QTextStream& out, QTextStream& err);
// The order journal: id, date, status, sum, invoice number, invoice sum.
int runOrdersCommand(const QString& home, bool tsv, QTextStream& out, QTextStream& err);
// Checks every sent order for a confirmation and applies what it finds.
int runConfirmationsCommand(const QString& home, QTextStream& out, QTextStream& err);
