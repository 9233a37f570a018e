#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// What both programs share in reading their options. Read before any application object exists, so that
// --help and --version work without a display.

// The arguments as the program got them, decoded from the locale's encoding; the program name first.
QStringList argumentList(int argc, char** argv);

// A Russian account of why QCommandLineParser::parse failed: the unknown option or the option missing its
// value, with its dashes as typed.
QString commandLineProblem(const QCommandLineParser& parser);

// "PROGRAM VERSION" for --version.
QString versionLine(const QString& program);
