#pragma once

#include <QString>

// The files that keep window layouts. home is the program's home folder.

// home/Settings.ini: grid layouts, window placements, the price window's splitters.
QString settingsFilePath(const QString& home);

// home/frm_settings.ini: placement of the branch remains window.
QString secondSettingsFilePath(const QString& home);

// The current user's store, kept apart from the home folder: an INI file under
// QStandardPaths::GenericConfigLocation, "velotrix/user.ini".
QString userStoreFilePath();

// Section of the user's store that keeps the price window's placement and its clipboard check box:
// the full path of the home's Settings.ini. Its '/' separators make it a nested group in the file.
QString priceWindowUserSection(const QString& home);

// Section of the user's store that keeps the basket window's grid layout.
QString basketGridUserSection();

// Whether typed part numbers are searched regardless of case, separators and look-alike letters (the search
// window's "Без учёта разделителей", which the price filter and find follow too); kept in Settings.ini,
// on unless turned off.
bool numberSearchIgnoresSeparators(const QString& home);
void setNumberSearchIgnoresSeparators(const QString& home, bool on);

// How text of Access 97 (Jet 3) files is encoded, an iconv name: Settings.ini [Import] Jet3Charset,
// Windows-1251 unless set.
QString jet3Charset(const QString& home);
