/*
 * Makes repeatable payloads, and writes and reads the files that FTP tests serve and fetch.
 */
#include "support/FtpTestFiles.h"

#include <QFile>

QByteArray testPattern(qint64 size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    // Byte i is (7i + i/251 + seed) mod 256. With seed 0 the first bytes are 0, 7, 14, and the
    // i/251 term shifts the run every 251 bytes.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251 + seed) & 0xff);
    return bytes;
}

bool writeTestFile(const QString& path, const QByteArray& bytes, const QDateTime& stamp) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    return !stamp.isValid() || file.setFileTime(stamp, QFileDevice::FileModificationTime);
}

QByteArray readTestFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
