/*
 * The public FtpSession calls, plus helpers that read the TLS mode and certificate fingerprints
 * from settings. Transfers and listings forward to Private. Single-command calls check the
 * connection and send one command through expect() or command(), which throw Error on a refusal.
 * connectToServer must come first: it resets the per-connection flags, connects, reads the
 * greeting, starts TLS, logs in and sets binary type, and only then marks the session logged in.
 * cancel() only raises an atomic flag, which the blocking calls check between waits.
 */
#include "FtpSession.h"

#include "FtpListing.h"
#include "FtpResume.h"
#include "FtpSessionPrivate.h"
#include "platform/worker/Worker.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSslSocket>
#include <QThread>

#include <algorithm>

namespace ftp {
TlsMode tlsModeFromName(const QString& name) {
    // Examples: " AUTO " and "" give Auto, "Off" gives Off, and a typo such as "requird" gives
    // Required.
    const QString mode = name.trimmed().toLower();
    if (mode.isEmpty() || mode == QLatin1String("auto"))
        return TlsMode::Auto;
    if (mode == QLatin1String("off"))
        return TlsMode::Off;
    return TlsMode::Required;
}

QString normalizedFingerprint(const QString& text) {
    QString hex = text.trimmed();
    // With no '=' in the text, lastIndexOf gives -1, so mid(0) keeps the whole text. With the
    // openssl lead, only the hex after it remains.
    hex = hex.mid(hex.lastIndexOf(QLatin1Char('=')) + 1);
    hex.remove(QLatin1Char(':'));
    hex.remove(QLatin1Char(' '));
    hex = hex.toUpper();
    static const QRegularExpression sha256(QStringLiteral("^[0-9A-F]{64}$"));
    // Exactly 64 hex digits must remain after colons and blanks are removed. A SHA-1 fingerprint
    // of 40 digits gives an empty string.
    return sha256.match(hex).hasMatch() ? hex : QString();
}

QString fingerprintText(const QString& normalized) {
    QStringList pairs;
    // Cuts the text into two-digit pairs: 64 digits become 32 pairs joined by 31 colons.
    for (qsizetype i = 0; i < normalized.size(); i += 2)
        pairs << normalized.mid(i, 2);
    return pairs.join(QLatin1Char(':'));
}

Endpoint questionsThrough(WorkerContext& context, Endpoint endpoint) {
    if (endpoint.acceptCertificate) {
        // The context is captured by reference, so it must outlive every session that uses the
        // returned endpoint. The original callback is copied into the wrapper.
        endpoint.acceptCertificate = [&context,
                                      ask = endpoint.acceptCertificate](const QString& fingerprint) {
            // If the question is dropped, ask() returns the given default false, so the
            // certificate is refused.
            return context.ask<bool>([ask, fingerprint] { return ask(fingerprint); }, false);
        };
    }
    return endpoint;
}

FtpSession::FtpSession(Endpoint endpoint) : d(std::make_unique<Private>(std::move(endpoint))) {}

FtpSession::~FtpSession() {
    // The callbacks may capture things that are gone by now.
    d->trace = nullptr;
    d->progress = nullptr;
    try {
        // quit() may throw from closing or dropping the connection. A destructor must not let that
        // escape.
        quit();
    } catch (const Error&) {
        // A session that cannot say goodbye is dropped all the same.
    }
}

void FtpSession::connectToServer() {
    // Any earlier connection is dropped first. EPSV and MLSD are learned anew for each server, so
    // their flags are reset.
    d->drop();
    d->checkCancelled();
    d->useMlsd = false;
    d->epsvRefused = false;
    const QDeadlineTimer deadline(d->ep.timeoutMs);
    const bool viaProxy = d->loginProxy();
    const QString host = viaProxy ? d->ep.proxy.host : d->ep.host;
    // A login proxy with port 0 means the standard FTP port. A direct connection uses the
    // endpoint's port as given.
    const quint16 port = viaProxy ? (d->ep.proxy.port ? d->ep.proxy.port : kFtpPort) : d->ep.port;
    if (host.trimmed().isEmpty())
        d->fail(QStringLiteral("Не задан адрес фтп-сервера"));
    try {
        // Through a login proxy the control socket is plain, and it is plain too when the TLS
        // backend is missing.
        d->control = d->newSocket(d->ep.tls != TlsMode::Off && !viaProxy && QSslSocket::supportsSsl());
        d->connectSocket(*d->control, host, port, deadline,
                         viaProxy ? QStringLiteral("прокси-серверу") : QStringLiteral("серверу"));
        Reply greeting = d->readReply(deadline);
        // Preliminary 1xx greetings (such as 120, "ready soon") are skipped until the real answer
        // arrives.
        while (greeting.kind() == 1)
            greeting = d->readReply(deadline);
        if (greeting.kind() != 2)
            d->fail(QStringLiteral("Сервер %1 отказал в подключении: %2")
                        .arg(hostWithPort(host, port), greeting.text()),
                    greeting.code);
        d->startTls(d->httpProxy() ? d->ep.host : host);
        d->logInByMode();
        d->expect(QStringLiteral("TYPE"), QStringLiteral("I"),
                  QStringLiteral("Сервер не перешёл в двоичный режим"));
        d->readFeatures();
        // Set last, so isConnected() stays false for any connection that failed part way.
        d->loggedIn = true;
    } catch (...) {
        // A half-done dialogue is discarded and the same exception goes on to the caller.
        d->drop();
        throw;
    }
}

bool FtpSession::isEncrypted() const {
    return d->encrypted;
}

bool FtpSession::isConnected() const {
    // All three must hold: a socket, a completed login, and a connection the server has not
    // closed.
    return d->control && d->loggedIn && d->control->state() == QAbstractSocket::ConnectedState;
}

QList<ListEntry> FtpSession::list(const QString& mask) {
    return d->list(mask);
}

void FtpSession::get(const QString& remoteName, const QString& localPath, qint64 expectedSize) {
    d->get(remoteName, localPath, expectedSize);
}

qint64 FtpSession::getResuming(const QString& remoteName, const QString& localPath,
                               const RemoteStamp& stamp) {
    return d->getResuming(remoteName, localPath, stamp);
}

void FtpSession::put(const QString& localPath, const QString& remoteName) {
    d->put(localPath, remoteName);
}

void FtpSession::cwd(const QString& directory) {
    d->requireConnected();
    d->expect(QStringLiteral("CWD"), d->checkedName(directory),
              QStringLiteral("Не удалось перейти в папку %1 на сервере").arg(directory));
}

void FtpSession::dele(const QString& remoteName) {
    d->requireConnected();
    d->expect(QStringLiteral("DELE"), d->checkedName(remoteName),
              QStringLiteral("Не удалось удалить файл %1 на сервере").arg(remoteName));
}

void FtpSession::rename(const QString& from, const QString& to) {
    d->requireConnected();
    const QString lead = QStringLiteral("Не удалось переименовать файл %1 на сервере").arg(from);
    const Reply reply = d->command(QStringLiteral("RNFR"), d->checkedName(from));
    // RNTO is sent only after RNFR's 3xx (350) reply; any other reply fails before the rename.
    if (reply.kind() != 3)
        d->fail(lead + QStringLiteral(": ") + reply.text(), reply.code);
    d->expect(QStringLiteral("RNTO"), d->checkedName(to), lead);
}

void FtpSession::noop() {
    d->requireConnected();
    d->expect(QStringLiteral("NOOP"), {}, {});
}

void FtpSession::pause(int ms) {
    // A negative ms is treated as 0. The wait sleeps in slices so that cancel() is noticed within
    // one slice.
    const QDeadlineTimer deadline(std::max(0, ms));
    for (;;) {
        d->checkCancelled();
        if (deadline.hasExpired())
            return;
        QThread::msleep(ulong(sliceUntil(deadline)));
    }
}

QDateTime FtpSession::mdtm(const QString& remoteName) {
    d->requireConnected();
    const Reply reply = d->expect(QStringLiteral("MDTM"), d->checkedName(remoteName),
                                  QStringLiteral("Не удалось узнать время файла %1").arg(remoteName));
    // mid(4) drops the "213 " code and blank. A 2xx reply other than 213 still fails even when its
    // text parses.
    const QDateTime stamp = parseFtpTime(reply.lines.value(0).mid(4).toLatin1());
    if (reply.code != 213 || !stamp.isValid())
        d->fail(QStringLiteral("Сервер дал непонятное время файла %1: %2").arg(remoteName, reply.text()),
                reply.code);
    return stamp;
}

void FtpSession::quit() {
    if (!d->control)
        return;
    // QUIT is skipped after a cancel because the dialogue may be out of step. A failed QUIT is
    // ignored because the socket is closed anyway.
    if (d->control->state() == QAbstractSocket::ConnectedState && !d->cancelled.load()) {
        try {
            d->command(QStringLiteral("QUIT"));
        } catch (const Error&) {
        }
    }
    if (d->control)
        closeGently(*d->control);
    d->drop();
}

void FtpSession::setProgressCallback(ProgressCallback callback) {
    d->progress = std::move(callback);
}

void FtpSession::setTraceCallback(std::function<void(const QString&)> callback) {
    d->trace = std::move(callback);
}

void FtpSession::cancel() {
    // Only the flag is set here. The operation running on the session's thread throws Cancelled at
    // its next check.
    d->cancelled.store(true);
}

} // namespace ftp
