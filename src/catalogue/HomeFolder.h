#pragma once

#include <QString>

// Where the program's home folder came from, in the order they are tried.
enum class HomeSource {
    Option,      // --home DIR
    Environment, // $VELOTRIX_HOME
    Portable,    // the executable's folder, when it holds the marker file (a copied program folder)
    Remembered,  // the catalogue folder the user chose in the welcome window
    UserData,    // the user's data folder: $XDG_DATA_HOME/velotrix, by default ~/.local/share/velotrix
};

struct HomeChoice {
    QString path; // absolute
    HomeSource source = HomeSource::UserData;
};

// The file whose presence beside the executable makes that folder the home: the home's own settings file,
// so that a program folder copied together with its data keeps working. An installed program has none,
// and its installation folders are never written.
inline constexpr char kPortableHomeMarker[] = "velotrix.ini";

// The home for this run: fromCommandLine if given, else $VELOTRIX_HOME, else executableFolder when it holds
// the marker, else the remembered folder, else the user's data folder. Never the current directory.
HomeChoice chooseHomeFolder(const QString& fromCommandLine, const QString& executableFolder);

// chooseHomeFolder for the running executable; the path only.
QString resolveHomeFolder(const QString& fromCommandLine);

// The folder chosen in the welcome window, kept in the user's store (userStoreFilePath(), [Home] Folder);
// an empty path forgets it. Returns false when the store cannot be written.
bool rememberHomeFolder(const QString& folder);

// DB/DataBase.db of a home folder.
QString databasePath(const QString& home);

// The path as one shell word, quoted only when it needs to be, so that advice naming it can be pasted.
QString shellQuoted(const QString& path);

// Whether name can be used as a file name inside a folder: not empty, no folder separator, no control
// character, not "." or "..". Names built from customer codes or server listings are checked with it.
bool isPlainFileName(const QString& name);
