#pragma once

#include <QDataStream>
#include <QtGlobal>

// What the Access reading helper writes on stdout, as a QDataStream: the magic and version, then either
// the table list (qint32 count, the names) or one table (qint32 column count, the names, then each row
// as the marker 1 and one QVariant per column, then the end marker 0). It exits with 0 only after
// writing the whole frame; on failure it writes a line to stderr and exits with kDumpFailed.
namespace accessdump {
inline constexpr quint32 kMagic = 0x564D4442; // "VMDB"
inline constexpr quint32 kVersion = 1;
inline constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;
inline constexpr quint8 kRowMarker = 1;
inline constexpr quint8 kEndMarker = 0;
inline constexpr int kDumpFailed = 3;
} // namespace accessdump
