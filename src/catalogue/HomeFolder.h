#pragma once

#include <QString>

// The program's home folder: --home DIR if given, else $VELOTRIX_HOME, else the executable's folder.
// Never the current directory.
QString resolveHomeFolder(const QString& fromCommandLine);

// DB/DataBase.db of a home folder.
QString databasePath(const QString& home);

// Whether name can be used as a file name inside a folder: not empty, no folder separator, no control
// character, not "." or "..". Names built from customer codes or server listings are checked with it.
bool isPlainFileName(const QString& name);
