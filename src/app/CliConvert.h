#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// velotrix-cli convert: converts the home's delivered DB/DataBase.mdb into DB/DataBase.db, printing the rows
// copied per table; the progress goes to stderr.
int cliConvert(const QString& home, const QStringList& positional, QTextStream& out, QTextStream& err);
