#pragma once

#include <QString>

// The program's home folder: --home DIR if given, else $VELOTRIX_HOME, else the executable's folder.
// Never the current directory.
QString resolveHomeFolder(const QString& fromCommandLine);

// DB/DataBase.db of a home folder.
QString databasePath(const QString& home);
