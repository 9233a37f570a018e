#pragma once

#include <QByteArray>
#include <QString>

// Conversion between Unicode and the single-byte Windows-1251 code page of the catalogue's files.
// Whole texts are converted, whatever their length. Characters without a Windows-1251 code become '?'
// (a lone surrogate counts as one such character); default-ignorable ones (BOM, zero-width space) are
// dropped by the converter. Every byte 0x00-0xFF decodes to a character and encodes back to itself.
// Thread-safe: each thread keeps its own converters.

// False when the Qt build has no Windows-1251 converter; checked once at start-up.
bool ansiCodecAvailable();

QByteArray toAnsi(const QString& text);
QString fromAnsi(const QByteArray& ansi);

// UTF-8 bytes to Windows-1251 bytes; invalid UTF-8 sequences become '?'.
QByteArray toCp1251(const QByteArray& utf8);
// Windows-1251 bytes to UTF-8 bytes.
QByteArray fromCp1251(const QByteArray& ansi);
