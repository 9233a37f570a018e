#pragma once

#include <QDataStream>
#include <QtGlobal>

// What the Access reading helper writes on its frame output, as a QDataStream: the magic and version, then
// either the table list (qint32 count, the names) or one table (any number of kScanMarker bytes while the
// data pages are counted, kColumnsMarker, then qint32 column count, the names, two qint64:
// the row count stored in the table's definition and the live rows its data pages hold; then each row as
// it is read: the marker 1 and one QVariant per column; then the end marker 0 and the qint64 rows read).
// The reading side decides whether the table was read whole. The helper exits with 0 only after writing the
// whole frame; on failure it writes a line to stderr and exits with kDumpFailed (kUnknownCharset for a
// text encoding iconv does not know).
namespace accessdump {
inline constexpr quint32 kMagic = 0x564D4442; // "VMDB"
inline constexpr quint32 kVersion = 2;
inline constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;
inline constexpr quint8 kRowMarker = 1;
inline constexpr quint8 kEndMarker = 0;
inline constexpr quint8 kScanMarker = 2;    // progress: the helper is counting pages, not stuck
inline constexpr quint8 kColumnsMarker = 3; // the page count is done; the columns follow
inline constexpr int kDumpFailed = 3;
inline constexpr int kUnknownCharset = 4;
} // namespace accessdump
