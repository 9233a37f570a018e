#pragma once

#include <QString>
#include <QStringList>

// What one run of the real velotrix-cli executable gave.
struct CliResult {
    int code = -1; // -1 when the program crashed or did not finish
    QString out;
    QString err;
};

// The path of the velotrix-cli executable built with the tests.
QString cliProgram();

// Runs velotrix-cli with --home home (left out when empty) and the arguments, without $VELOTRIX_HOME.
CliResult runCli(const QString& home, const QStringList& args);
