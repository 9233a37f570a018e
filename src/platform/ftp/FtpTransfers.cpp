/*
 * Data connections and transfers. openData finds a passive port and connects to the control
 * connection's peer, starting TLS on the data socket when the control one is encrypted.
 * beginTransfer then sends the transfer command. receive pumps data bytes into a sink while
 * watching the control connection for an early reply, and finishTransfer takes that reply or waits
 * for it. list, get, getResuming and put each call openData before their transfer command.
 * getResuming sends REST between the two. Downloads write into the .part file and rename it over
 * the target only when complete.
 */
#include "FtpListing.h"
#include "FtpResume.h"
#include "FtpSessionPrivate.h"

#include <QFile>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>

#include <filesystem>
#include <sys/file.h>

namespace ftp {

std::unique_ptr<QTcpSocket> FtpSession::Private::openData() {
    quint16 port = 0;
    // Once EPSV is refused, every later data connection of this session goes straight to PASV
    // until connectToServer resets the flag.
    if (!epsvRefused) {
        const Reply reply = command(QStringLiteral("EPSV"));
        // Matches "(|||50000|)": any delimiter character three times, the port, then the delimiter
        // again.
        static const QRegularExpression epsvPort(QStringLiteral("\\((.)\\1\\1(\\d{1,5})\\1\\)"));
        const QRegularExpressionMatch m = epsvPort.match(reply.text());
        // The unsigned subtraction turns port 0 into a huge number, so only 1..65535 pass. A 5xx,
        // or a 229 without a usable port, marks EPSV refused and falls through to PASV. Any other
        // reply fails.
        if (reply.code == 229 && m.hasMatch() && m.captured(2).toUInt() - 1 < 65535)
            port = quint16(m.captured(2).toUInt());
        else if (reply.kind() == 5 || reply.code == 229)
            epsvRefused = true;
        else
            fail(QStringLiteral("Сервер не открыл канал данных: ") + reply.text(), reply.code);
    }
    if (port == 0) {
        const Reply reply = command(QStringLiteral("PASV"));
        static const QRegularExpression pasvPort(
            QStringLiteral("(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3})"));
        const QRegularExpressionMatch m = pasvPort.match(reply.text());
        // Only the last two numbers are used: "h1,h2,h3,h4,195,80" gives 195*256+80 = 50000. The
        // address in the reply is ignored.
        const uint value = m.hasMatch() ? m.captured(5).toUInt() * 256 + m.captured(6).toUInt() : 0;
        if (reply.code != 227 || value == 0 || value > 65535)
            fail(QStringLiteral("Сервер не открыл канал данных: ") + reply.text(), reply.code);
        port = quint16(value);
    }
    // Through an HTTP proxy the endpoint's host name is dialled. Otherwise the control
    // connection's peer address is used.
    QString host = ep.host;
    if (!httpProxy() && !control->peerAddress().isNull())
        host = control->peerAddress().toString();
    auto data = newSocket(encrypted);
    // Kept apart from error(): a wait that times out after the close overwrites it.
    dataPeerClosed = false;
    // receive() reads this flag to see that the server closed the data connection.
    QObject::connect(data.get(), &QAbstractSocket::errorOccurred, data.get(),
                     [this](QAbstractSocket::SocketError error) {
                         if (error == QAbstractSocket::RemoteHostClosedError)
                             dataPeerClosed = true;
                     });
    connectSocket(*data, host, port, QDeadlineTimer(ep.timeoutMs), QStringLiteral("каналу данных"));
    // Called without waiting for the handshake to finish; requireDataEncrypted() checks later that
    // it completed.
    if (encrypted)
        startDataEncryption(static_cast<QSslSocket&>(*data));
    return data;
}

void FtpSession::Private::startDataEncryption(QSslSocket& data) {
    // The control socket's configuration carries its settings and session over to the data socket.
    data.setSslConfiguration(static_cast<QSslSocket&>(*control).sslConfiguration());
    data.setPeerVerifyName(tlsPeerName);
    dataEncrypted = false;
    QObject::connect(&data, &QSslSocket::encrypted, &data, [this] { dataEncrypted = true; });
    // The digest is copied into the handler. Certificate errors are ignored only for the
    // certificate the control connection showed; any other certificate makes the handshake fail.
    QObject::connect(&data, &QSslSocket::sslErrors, &data, [&data, digest = acceptedDigest] {
        if (certificateDigest(data.peerCertificate()) == digest)
            data.ignoreSslErrors();
    });
    data.startClientEncryption();
}

void FtpSession::Private::requireDataEncrypted(QTcpSocket& data, const QDeadlineTimer& deadline) {
    if (!encrypted)
        return;
    auto& ssl = static_cast<QSslSocket&>(data);
    // Waits in slices so cancel() is seen. With an already expired deadline, an unfinished
    // handshake fails on the first pass.
    while (!dataEncrypted) {
        checkCancelled();
        if (ssl.state() != QAbstractSocket::ConnectedState || deadline.hasExpired()) {
            const QString reason =
                ssl.state() != QAbstractSocket::ConnectedState ? ssl.errorString() : noAnswerMessage();
            ssl.abort();
            fail(QStringLiteral("Не удалось защитить канал данных с сервером %1: %2").arg(target(), reason));
        }
        ssl.waitForEncrypted(sliceUntil(deadline));
    }
}

std::optional<Reply> FtpSession::Private::beginTransfer(const QString& verb, const QString& argument,
                                                        const QString& lead) {
    const Reply reply = command(verb, argument);
    // A 1xx reply means data will follow: nullopt tells receive() and finishTransfer() that the
    // final reply is still to come. An immediate 2xx is kept as that final reply.
    if (reply.kind() == 1)
        return std::nullopt;
    if (reply.kind() == 2)
        return reply;
    fail(lead + QStringLiteral(": ") + reply.text(), reply.code);
}

void FtpSession::Private::receive(QTcpSocket& data, std::optional<Reply>& final, const QString& what,
                                  qint64 expected, const std::function<void(const char*, qint64)>& sink) {
    QByteArray buffer(kChunk, Qt::Uninitialized);
    // idle restarts after each read and limits silence. The overall limit comes from
    // withinTransferDeadline() with the bytes done so far.
    QDeadlineTimer idle(ep.timeoutMs);
    QElapsedTimer started;
    started.start();
    qint64 done = 0;
    for (;;) {
        checkCancelled();
        if (!withinTransferDeadline(started, done, expected)) {
            data.abort();
            failTooSlow(what, done, started);
        }
        // Buffered bytes are drained before the close is checked, so data that arrived just before
        // the server closed is not lost.
        if (data.bytesAvailable() > 0) {
            const qint64 n = data.read(buffer.data(), buffer.size());
            if (n > 0) {
                done += n;
                sink(buffer.constData(), n);
            }
            idle.setRemainingTime(ep.timeoutMs);
            continue;
        }
        // A TLS peer's close_notify leaves the socket connected: vsftpd waits for the TCP close before
        // its final reply.
        if (data.state() != QAbstractSocket::ConnectedState || dataPeerClosed) {
            // A zero deadline: an encrypted connection that closed before its handshake finished
            // fails now instead of passing off an empty transfer as complete.
            requireDataEncrypted(data, QDeadlineTimer(0));
            return;
        }
        if (data.waitForReadyRead(kSliceMs))
            continue;
        // The control connection is polled only while no final reply is held. A 1xx is discarded.
        // A refusal aborts the data connection and returns with the refusal in final, for the
        // caller to report.
        if (!final && replyWaiting()) {
            final = readReply();
            if (final->kind() != 1 && final->kind() != 2) {
                data.abort();
                return;
            }
            if (final->kind() == 1)
                final.reset();
        }
        // Silence on both connections for timeoutMs drops the control connection too, since its
        // dialogue can no longer be trusted.
        if (idle.hasExpired()) {
            data.abort();
            failAndDrop(
                QStringLiteral("Сервер %1 не передавал данные %2").arg(target(), secondsText(ep.timeoutMs)));
        }
    }
}

Reply FtpSession::Private::finishTransfer(std::optional<Reply>& final) {
    // Blocks for the transfer's closing reply unless receive() or beginTransfer() already stored
    // it.
    if (!final)
        final = readReply();
    return *final;
}

QList<ListEntry> FtpSession::Private::list(const QString& mask) {
    requireConnected();
    auto data = openData();
    const QString verb = useMlsd ? QStringLiteral("MLSD") : QStringLiteral("LIST");
    std::optional<Reply> final = beginTransfer(verb, {}, QStringLiteral("Сервер не выдал список файлов"));
    QByteArray listing;
    // The size is unknown (-1), so the overall deadline grows with the bytes received.
    receive(*data, final, QStringLiteral("список файлов"), -1, [&](const char* bytes, qint64 n) {
        // A listing that would pass 64 MB is cut off before it is appended. The control connection
        // is dropped because its final reply is still pending.
        if (listing.size() + n > kMaxListingBytes) {
            data->abort();
            failAndDrop(QStringLiteral("Список файлов сервера %1 больше %2 МБ: получение прервано")
                            .arg(target())
                            .arg(kMaxListingBytes / (1024 * 1024)));
        }
        listing.append(bytes, n);
    });
    // The server has already closed its side, so abort() only frees the socket before the final
    // reply is read.
    data->abort();
    const Reply done = finishTransfer(final);
    if (done.kind() != 2)
        fail(QStringLiteral("Список файлов получен не полностью: ") + done.text(), done.code);

    QList<ListEntry> entries;
    for (const QByteArray& raw : listing.split('\n')) {
        // Lines end in CRLF or in LF alone; a trailing CR is removed before parsing.
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (line.trimmed().isEmpty())
            continue;
        std::optional<ListEntry> entry;
        if (useMlsd) {
            if (isMlsdSelfOrParent(line))
                continue;
            entry = parseMlsdLine(line);
        } else {
            if (isListTotalLine(line))
                continue;
            entry = parseListLine(line);
        }
        // A single unreadable line fails the whole listing rather than silently leaving entries
        // out.
        if (!entry)
            fail(QStringLiteral("Список файлов сервера в неизвестном формате: \"%1\"")
                     .arg(QString::fromUtf8(line)));
        // LIST output can also contain "." and ".."; they are skipped like MLSD's cdir and pdir.
        if (entry->name == QLatin1String(".") || entry->name == QLatin1String(".."))
            continue;
        if (matchesMask(entry->name, mask))
            entries << *entry;
    }
    return entries;
}

qint64 FtpSession::Private::retrieve(QTcpSocket& data, const QString& remoteName, QFile& part, qint64 offset,
                                     qint64 expectedSize, bool* tooLong) {
    const QString partName = part.fileName();
    std::optional<Reply> final = beginTransfer(QStringLiteral("RETR"), remoteName,
                                               QStringLiteral("Не удалось получить файл %1").arg(remoteName));
    // done counts from offset, so progress reports the whole file. receive() gets only the bytes
    // still to come for its deadline: size 1000 with offset 400 gives 600.
    qint64 done = offset;
    const qint64 remaining = expectedSize >= 0 ? expectedSize - offset : -1;
    receive(data, final, QStringLiteral("файл ") + remoteName, remaining, [&](const char* bytes, qint64 n) {
        // A failed write throws out of the sink and through receive(), leaving the data socket to
        // the caller's cleanup.
        if (part.write(bytes, n) != n)
            fail(QStringLiteral("Не удалось записать файл %1: %2").arg(partName, part.errorString()));
        done += n;
        if (progress)
            progress(done, expectedSize);
    });
    data.abort();
    const QString received = expectedSize >= 0
                                 ? QStringLiteral("получено %1 из %2 байт").arg(done).arg(expectedSize)
                                 : QStringLiteral("получено %1 байт").arg(done);
    const Reply reply = finishTransfer(final);
    // The checks run in order: a refusal first, then a short file, then a long one. tooLong is set
    // before throwing, so getResuming() drops the part.
    if (reply.kind() != 2)
        fail(QStringLiteral("Передача файла %1 прервана: %2 (%3)").arg(remoteName, received, reply.text()),
             reply.code);
    if (expectedSize >= 0 && done < expectedSize)
        fail(QStringLiteral("Передача файла %1 прервана: %2").arg(remoteName, received));
    if (expectedSize >= 0 && done > expectedSize) {
        *tooLong = true;
        fail(QStringLiteral("Файл %1 больше, чем указано в списке сервера: %2").arg(remoteName, received));
    }
    return done;
}

void FtpSession::Private::replaceWithPart(QFile& part, const QString& localPath) {
    const QString partName = part.fileName();
    // The buffer is flushed before closing so that a failed write is reported here instead of
    // being lost in close().
    if (!part.flush())
        fail(QStringLiteral("Не удалось записать файл %1: %2").arg(partName, part.errorString()));
    part.close();
    std::error_code error;
    // std::filesystem::rename replaces an existing localPath in one step.
    std::filesystem::rename(QFile::encodeName(partName).toStdString(),
                            QFile::encodeName(localPath).toStdString(), error);
    if (error)
        fail(QStringLiteral("Не удалось заменить файл %1: %2")
                 .arg(localPath, QString::fromLocal8Bit(error.message().c_str())));
}

void FtpSession::Private::get(const QString& remoteName, const QString& localPath, qint64 expectedSize) {
    requireConnected();
    checkedName(remoteName);
    // Shares the .part name with getResuming(). Truncate throws away any earlier partial bytes,
    // and the catch removes the part on every failure.
    QFile part(partPath(localPath));
    if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Не удалось создать файл %1: %2").arg(part.fileName(), part.errorString()));
    try {
        auto data = openData();
        bool tooLong = false;
        retrieve(*data, remoteName, part, 0, expectedSize, &tooLong);
        replaceWithPart(part, localPath);
    } catch (...) {
        part.close();
        QFile::remove(part.fileName());
        throw;
    }
}

qint64 FtpSession::Private::getResuming(const QString& remoteName, const QString& localPath,
                                        const RemoteStamp& stamp) {
    requireConnected();
    checkedName(remoteName);
    QFile part(partPath(localPath));
    // Opened without truncating, so bytes from an earlier broken call survive until
    // resumableBytes() judges them.
    if (!part.open(QIODevice::ReadWrite))
        fail(QStringLiteral("Не удалось создать файл %1: %2").arg(part.fileName(), part.errorString()));
    // One writer per part: a second session or process fetching the same file must not mix its bytes
    // in. The lock goes with the descriptor, also when the process is killed.
    if (::flock(part.handle(), LOCK_EX | LOCK_NB) != 0)
        fail(QStringLiteral("Файл %1 уже загружается другой программой").arg(localPath));
    const qint64 held = resumableBytes(localPath, stamp);
    // The stamp is on disk before the first byte, so that a part left by a kill can be resumed.
    if (held == 0 && (!part.resize(0) || (stamp.canResume() && !writePartStamp(localPath, stamp))))
        fail(QStringLiteral("Не удалось записать файл %1: %2").arg(part.fileName(), part.errorString()));
    bool tooLong = false;
    qint64 offset = 0;
    try {
        // Example with stamp.size 1000: held 400 fetches the rest, held 0 fetches everything, and
        // held 1000 skips the network. A stamp of size -1 with held 0 still takes the first
        // branch.
        if (held < stamp.size || held == 0) {
            auto data = openData();
            if (held > 0) {
                // REST must come after EPSV/PASV and before RETR. Any reply other than 350 empties
                // the part and the download restarts from 0.
                const Reply reply = command(QStringLiteral("REST"), QString::number(held));
                if (reply.code == 350)
                    offset = held;
                else if (!part.resize(0))
                    fail(QStringLiteral("Не удалось записать файл %1: %2")
                             .arg(part.fileName(), part.errorString()));
            }
            // Positions writing right after the held bytes, or at the start when offset is 0.
            if (!part.seek(offset))
                fail(QStringLiteral("Не удалось записать файл %1: %2")
                         .arg(part.fileName(), part.errorString()));
            retrieve(*data, remoteName, part, offset, stamp.size, &tooLong);
        } else {
            offset = held; // every byte arrived before; only the rename was missing
        }
        replaceWithPart(part, localPath);
        // The part itself is gone with the rename; only its stamp is left to remove.
        QFile::remove(partStampPath(localPath));
    } catch (...) {
        part.close();
        // What arrived stays for the next call, unless it cannot be trusted to be a beginning of the
        // file.
        if (tooLong || !stamp.canResume())
            dropPart(localPath);
        throw;
    }
    return offset;
}

void FtpSession::Private::put(const QString& localPath, const QString& remoteName) {
    // The file is opened before any data connection is requested, so a missing local file costs no
    // server round trip.
    requireConnected();
    checkedName(remoteName);
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Не удалось открыть файл %1: %2").arg(localPath, file.errorString()));
    // Taken once up front for progress and for the overall deadline.
    const qint64 total = file.size();
    auto data = openData();
    std::optional<Reply> final = beginTransfer(QStringLiteral("STOR"), remoteName,
                                               QStringLiteral("Не удалось передать файл %1").arg(remoteName));
    const QString lost = QStringLiteral("Сервер закрыл канал данных при передаче файла %1").arg(remoteName);
    qint64 done = 0;
    QElapsedTimer started;
    started.start();
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kChunk);
        // An empty read at end of file is normal. Only an empty read with an error fails.
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            fail(QStringLiteral("Не удалось прочитать файл %1: %2").arg(localPath, file.errorString()));
        data->write(chunk);
        // The whole chunk out before the next one: a proxied socket must not be closed with bytes queued.
        QDeadlineTimer idle(ep.timeoutMs);
        while (data->bytesToWrite() > 0) {
            checkCancelled();
            if (data->state() != QAbstractSocket::ConnectedState)
                fail(lost);
            if (idle.hasExpired())
                failAndDrop(noAnswerMessage());
            if (!withinTransferDeadline(started, done, total)) {
                data->abort();
                failTooSlow(QStringLiteral("файл ") + remoteName, done, started);
            }
            if (data->waitForBytesWritten(kSliceMs))
                idle.setRemainingTime(ep.timeoutMs);
        }
        // Counted only after the whole chunk left the socket, so progress never runs ahead of the
        // bytes actually sent.
        done += chunk.size();
        if (progress)
            progress(done, total);
    }
    // A TLS data connection whose handshake never completed fails here instead of reporting
    // success.
    requireDataEncrypted(*data, QDeadlineTimer(ep.timeoutMs));
    // The close tells the server the file has ended. Its final reply is read only after that.
    closeGently(*data);
    const Reply reply = finishTransfer(final);
    if (reply.kind() != 2)
        fail(QStringLiteral("Передача файла %1 не завершена: %2").arg(remoteName, reply.text()), reply.code);
}
} // namespace ftp
