#pragma once
// Reading FTP directory listings and reply values; no network here.

#include "platform/ftp/FtpSession.h"

#include <QByteArray>
#include <QDate>
#include <optional>

namespace ftp {

// One line of a LIST reply in the Unix ("-rw-r--r-- 1 owner group 1234 Jan 02 12:34 name", or a year in
// place of the time) or the MS-DOS ("01-02-24  12:34PM  1234 name", "<DIR>") format. A Unix date without
// a year falls in the year that keeps it at most a day after `today`. Times are taken as UTC. Symbolic
// links give their own name. nullopt for a line in neither format.
std::optional<ListEntry> parseListLine(const QByteArray& line, const QDate& today = QDate::currentDate());

// One line of an MLSD reply ("type=file;size=12;modify=20240102123456; name"); nullopt for a line that
// has no facts and a name.
std::optional<ListEntry> parseMlsdLine(const QByteArray& line);

// Whether an MLSD entry is the listed directory itself or its parent (type=cdir or pdir).
bool isMlsdSelfOrParent(const QByteArray& line);

// A "total 12" line that ls puts before the entries.
bool isListTotalLine(const QByteArray& line);

// YYYYMMDDhhmmss with optional fraction, as MDTM and the modify fact give it, read as UTC; an invalid
// date-time for anything else.
QDateTime parseFtpTime(const QByteArray& text);

// Whether name matches the wildcard mask: "*" any run of characters, "?" one character, case-sensitive.
// An empty mask and "*.*" match every name.
bool matchesMask(const QString& name, const QString& mask);

} // namespace ftp
