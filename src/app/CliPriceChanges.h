#pragma once

#include <QString>

class QTextStream;

// velotrix-cli price-changes [--since DATE] [--tsv]: the price changes of the last update, or of every
// update applied on or after DATE (ГГГГ-ММ-ДД or ДД.ММ.ГГГГ). Returns the exit code; a DATE that is no
// date is wrong usage (2).
int runPriceChangesCommand(const QString& home, const QString& since, bool tsv, QTextStream& out,
                           QTextStream& err);
