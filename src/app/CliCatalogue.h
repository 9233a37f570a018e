#pragma once

#include <QString>
#include <memory>

class Catalogue;

namespace cli {

struct Arguments;

// "База данных не найдена: ..." with the init command that creates it.
QString missingDatabaseText(const Arguments& a);
// Progress of a schema upgrade on stderr, so that the output of the command stays clean.
void upgradeProgress(int percent);
// Opens the data module; a missing or unreadable catalogue is bad input: null, and the problem set.
std::unique_ptr<Catalogue> openCatalogue(const Arguments& a, QString* problem);

// The catalogue's own commands; each returns the exit code.
// init [--demo [--scale N]]: an empty database, or a demo catalogue and its update files.
int runInit(const Arguments& a);
// stats: the counts of the cross-references and the price list.
int runStats(const Arguments& a);
// sql "QUERY": runs one statement and prints its rows as TSV.
int runSql(const Arguments& a);

} // namespace cli
