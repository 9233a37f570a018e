#pragma once

#include "platform/ftp/FtpSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What the FTP tests share: their payloads, the files they serve and fetch, and the errors they expect.

// size bytes that do not repeat within a few hundred; another seed gives other bytes.
QByteArray testPattern(qint64 size, int seed = 0);

// Writes the file whole; with a valid stamp, sets its modification time. False on any failure.
bool writeTestFile(const QString& path, const QByteArray& bytes, const QDateTime& stamp = {});

// The file's bytes, or "<missing>" when it cannot be read.
QByteArray readTestFile(const QString& path);

// The message of the ftp::Error that call throws, or "<no error>".
template <typename Call> QString ftpErrorOf(Call call) {
    try {
        call();
    } catch (const ftp::Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}
