#pragma once

#include <QString>

class QTextStream;

namespace cli {

// velotrix-cli's exit codes.
constexpr int kOk = 0;
constexpr int kFailed = 1; // bad input or a failed operation, message on stderr
constexpr int kUsage = 2;  // wrong usage

// The program's standard output and error; the commands flush them before they return.
QTextStream& out();
QTextStream& err();

// Prints the message on stderr; returns kFailed.
int failure(const QString& message);

} // namespace cli
