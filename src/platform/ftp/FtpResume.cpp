/*
 * Keeps a broken download resumable: the bytes sit in localPath + ".part" and a stamp file beside
 * them records the size and time of the server file they came from. resumableBytes compares the
 * stamp file byte for byte with the text a fresh stamp would give. Any change in size or time, or
 * a part larger than the file, therefore yields 0.
 */
#include "FtpResume.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ftp {

namespace {

// "size time": the time in UTC with milliseconds, so that a stamp read back compares equal.
QByteArray stampText(const RemoteStamp& stamp) {
    // The time is converted to UTC before printing, so the same instant stored with another offset
    // still gives the same text.
    return QByteArray::number(stamp.size) + ' ' +
           stamp.modified.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n';
}

} // namespace

QString partPath(const QString& localPath) {
    return localPath + QStringLiteral(".part");
}

QString partStampPath(const QString& localPath) {
    return localPath + QStringLiteral(".part.stamp");
}

qint64 resumableBytes(const QString& localPath, const RemoteStamp& stamp) {
    if (!stamp.canResume())
        return 0;
    QFile file(partStampPath(localPath));
    // A missing stamp, a different stamp, or one longer than 256 bytes (truncated, so unequal) all
    // count as nothing to keep.
    if (!file.open(QIODevice::ReadOnly) || file.read(256) != stampText(stamp))
        return 0;
    const QFileInfo part(partPath(localPath));
    // A part longer than the server file cannot be a beginning of it. A part exactly stamp.size
    // long is kept whole.
    if (!part.isFile() || part.size() > stamp.size)
        return 0;
    return part.size();
}

bool writePartStamp(const QString& localPath, const RemoteStamp& stamp) {
    QSaveFile file(partStampPath(localPath));
    // QSaveFile writes a temporary file and renames it on commit(), so a crash never leaves a
    // half-written stamp.
    return file.open(QIODevice::WriteOnly) && file.write(stampText(stamp)) >= 0 && file.commit();
}

void dropPart(const QString& localPath) {
    QFile::remove(partStampPath(localPath));
    QFile::remove(partPath(localPath));
}

} // namespace ftp
