#pragma once

#include <QString>

class QTextStream;

// The ordering commands of velotrix-cli. Each prints its report to out, problems to err, and returns the
// exit code (0 success, 1 bad input or a failed operation).

enum class OrderCommandMode { Send, Draft, Queue };

// A bulk-entry file ("number;quantity[;producer]" per line) sent as an order, saved as a draft or stored
// into the outbox. A failed send keeps nothing stored (exit 1), unless the file may already be on the
// server: then the order stays queued.
int runOrderCommand(const QString& home, const QString& file, OrderCommandMode mode, QTextStream& out,
                    QTextStream& err);
// Sends the outbox; 0 when every queued order went (or none waited), 1 otherwise.
int runSendQueuedCommand(const QString& home, QTextStream& out, QTextStream& err);
// The order journal: id, date, status, sum, invoice number, invoice sum.
int runOrdersCommand(const QString& home, bool tsv, QTextStream& out, QTextStream& err);
// Checks every sent order for a confirmation and applies what it finds.
int runConfirmationsCommand(const QString& home, QTextStream& out, QTextStream& err);
