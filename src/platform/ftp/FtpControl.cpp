/*
 * Runs the control connection of an FtpSession. It opens sockets directly or through an HTTP
 * proxy, writes command lines, reads coded replies, logs in through the configured proxy mode, and
 * switches to TLS with a decision on the certificate. command pairs send with readReply, while
 * expect and login judge the reply code. Every wait is cut into kSliceMs slices so a cancel is
 * noticed, and drop resets the socket, the unread bytes, the login state and the encryption state
 * together.
 */
#include "FtpSessionPrivate.h"

#include <QCryptographicHash>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>
#include <limits>

namespace ftp {

// Uppercase hex SHA-256 of the certificate, compared as is with the normalized pinned fingerprint
// in checkUnvouchedCertificate.
QString certificateDigest(const QSslCertificate& certificate) {
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex().toUpper());
}

// Turns each TLS error into a short reason, merging kinds that share a meaning and skipping
// repeats, so an unknown-issuer error and an unverifiable-first-certificate error give one phrase;
// the reasons are joined with '; '.
QString certificateProblemText(const QList<QSslError>& errors) {
    QStringList reasons;
    for (const QSslError& error : errors) {
        QString reason;
        switch (error.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
            reason = QStringLiteral("сертификат самоподписанный");
            break;
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
            reason = QStringLiteral("издатель сертификата неизвестен");
            break;
        case QSslError::CertificateExpired:
            reason = QStringLiteral("срок действия сертификата истёк");
            break;
        case QSslError::CertificateNotYetValid:
            reason = QStringLiteral("срок действия сертификата ещё не начался");
            break;
        case QSslError::HostNameMismatch:
            reason = QStringLiteral("сертификат выдан на другое имя");
            break;
        default:
            reason = error.errorString();
            break;
        }
        if (!reasons.contains(reason))
            reasons << reason;
    }
    return reasons.join(QStringLiteral("; "));
}

// Masks the account and proxy passwords in trace text. Secrets shorter than three characters are
// left alone, since replacing a one-letter password would star out that letter everywhere.
QString FtpSession::Private::scrub(QString text) const {
    for (const QString& secret : {ep.password, ep.proxy.password}) {
        if (secret.size() >= 3)
            text.replace(secret, QStringLiteral("***"));
    }
    return text;
}

// abort before reset discards unsent data at once. pending must be cleared too, or its leftover
// bytes would be parsed as the first reply of the next connection.
void FtpSession::Private::drop() {
    if (control)
        control->abort();
    control.reset();
    pending.clear();
    loggedIn = false;
    encrypted = false;
    acceptedDigest.clear();
}

void FtpSession::Private::failAndDrop(const QString& message) {
    drop();
    fail(message);
}

// A cancel drops the connection first, so loggedIn and encrypted are already false when Cancelled
// is thrown.
void FtpSession::Private::checkCancelled() {
    if (cancelled.load()) {
        drop();
        throw Cancelled();
    }
}

void FtpSession::Private::traceLine(const QString& line) const {
    if (trace)
        trace(scrub(line));
}

// A secure socket starts unencrypted, and startTls switches it on later. Port 0 for the HTTP proxy
// means kHttpProxyPort, and NoProxy is set explicitly so an application-wide proxy is not applied.
std::unique_ptr<QTcpSocket> FtpSession::Private::newSocket(bool secure) const {
    auto socket = secure ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
    if (httpProxy()) {
        socket->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, ep.proxy.host,
                                       ep.proxy.port ? ep.proxy.port : kHttpProxyPort, ep.proxy.user,
                                       ep.proxy.password));
    } else {
        socket->setProxy(QNetworkProxy::NoProxy);
    }
    return socket;
}

void FtpSession::Private::connectSocket(QTcpSocket& socket, const QString& host, quint16 port,
                                        const QDeadlineTimer& deadline, const QString& what) {
    checkCancelled();
    socket.connectToHost(host, port);
    // remainingTime is -1 for a deadline that never expires and 0 for one that has expired;
    // clamping to 1 ms keeps waitForConnected from either waiting forever or being given zero.
    const int ms = int(std::max<qint64>(1, deadline.remainingTime()));
    if (!socket.waitForConnected(ms) || socket.state() != QAbstractSocket::ConnectedState) {
        // A timeout is reported with the configured timeout rather than the socket's own text. The
        // checkCancelled after abort makes a cancel that interrupted the connect come out as
        // Cancelled instead of as a connect failure.
        const bool timedOut = socket.error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired();
        const QString reason = timedOut ? QStringLiteral("нет ответа за %1").arg(secondsText(ep.timeoutMs))
                                        : socketErrorText(socket);
        socket.abort();
        checkCancelled();
        fail(QStringLiteral("Не удалось подключиться к %1 %2: %3")
                 .arg(what, hostWithPort(host, port), reason));
    }
    checkCancelled();
}

// Returns false only when the socket has left the connected state, so the caller can still read
// what it buffered, and returns true once bytes arrive. Each round waits one slice at most.
bool FtpSession::Private::waitReadable(QTcpSocket& socket, const QDeadlineTimer& deadline,
                                       const QString& timeoutMessage) {
    for (;;) {
        checkCancelled();
        if (socket.state() != QAbstractSocket::ConnectedState)
            return false;
        if (deadline.hasExpired())
            failAndDrop(timeoutMessage);
        if (socket.waitForReadyRead(sliceUntil(deadline)))
            return true;
    }
}

QString FtpSession::Private::noAnswerMessage() const {
    return QStringLiteral("Сервер %1 не ответил за %2").arg(target(), secondsText(ep.timeoutMs));
}

Reply FtpSession::Private::readReply(const QDeadlineTimer& deadline) {
    Reply reply;
    qint64 replyBytes = 0;
    for (;;) {
        // Reads at most one line's limit plus CRLF per round, so pending stays bounded between the
        // length checks.
        if (control->bytesAvailable() > 0)
            pending += control->read(kMaxControlLineBytes + 2);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            if (end > kMaxControlLineBytes)
                failAndDrop(longLineMessage());
            // replyBytes sums every line of this reply with its newline, so a multi-line reply
            // that never ends is cut off at kMaxReplyBytes.
            replyBytes += end + 1;
            if (replyBytes > kMaxReplyBytes)
                failAndDrop(QStringLiteral("Сервер %1 прислал слишком длинный ответ (больше %2 КБ)")
                                .arg(target())
                                .arg(kMaxReplyBytes / 1024));
            QByteArray raw = pending.left(end);
            pending.remove(0, end + 1);
            if (raw.endsWith('\r'))
                raw.chop(1);
            const QString line = QString::fromUtf8(raw);
            traceLine(QStringLiteral("< ") + line);
            // A line is coded when it has three digits followed by nothing, a space or a hyphen:
            // '230 Logged in' and '211-Features' are coded, while ' MLST' and '2301' are not.
            const bool coded =
                line.size() >= 3 && line.at(0).isDigit() && line.at(1).isDigit() && line.at(2).isDigit() &&
                (line.size() == 3 || line.at(3) == QLatin1Char(' ') || line.at(3) == QLatin1Char('-'));
            // The first line must be coded and fixes the code. '331 Password' ends the reply at
            // once, while '211-Features' opens a multi-line one.
            if (reply.lines.isEmpty()) {
                if (!coded)
                    failAndDrop(
                        QStringLiteral("Сервер %1 ответил не по протоколу FTP: %2").arg(target(), line));
                reply.code = line.left(3).toInt();
                reply.lines << line;
                if (line.size() == 3 || line.at(3) == QLatin1Char(' '))
                    return reply;
            } else {
                reply.lines << line;
                // Inside a multi-line reply, only the same code without a hyphen ends it. After
                // '211-Features', a '211 End' line ends the reply, while '200 x' or '211-x' is
                // kept as text.
                if (coded && line.left(3).toInt() == reply.code && line.at(3) != QLatin1Char('-'))
                    return reply;
            }
        }
        // Bytes still waiting for a newline count against the line limit too, so a server that
        // never sends one is stopped.
        if (pending.size() > kMaxControlLineBytes)
            failAndDrop(longLineMessage());
        if (control->bytesAvailable() > 0)
            continue;
        // Closure is an error only once nothing is left to read, so a reply sent just before the
        // close is still parsed.
        if (!waitReadable(*control, deadline, noAnswerMessage()) && control->bytesAvailable() == 0)
            failAndDrop(QStringLiteral("Сервер %1 закрыл соединение").arg(target()));
    }
}

QString FtpSession::Private::longLineMessage() const {
    return QStringLiteral("Сервер %1 прислал слишком длинную строку ответа (больше %2 КБ)")
        .arg(target())
        .arg(kMaxControlLineBytes / 1024);
}

// Allows the base timeout plus the time the larger of done and expected takes at the minimum rate.
// Example: a timeout of 30000 ms, 10000 B/s and 1000000 bytes expected give 30000 + 100000 =
// 130000 ms. A rate of 0 counts as 1 B/s.
bool FtpSession::Private::withinTransferDeadline(const QElapsedTimer& started, qint64 done,
                                                 qint64 expected) const {
    const qint64 rate = std::max<qint64>(1, ep.minRateBytesPerSec);
    const qint64 allowedMs = ep.timeoutMs + std::max(done, expected) * 1000 / rate;
    return started.elapsed() <= allowedMs;
}

void FtpSession::Private::failTooSlow(const QString& remoteName, qint64 done, const QElapsedTimer& started) {
    failAndDrop(
        QStringLiteral("Сервер %1 передаёт %2 слишком медленно: %3 байт за %4, меньше %5 байт/с. "
                       "Передача прервана.")
            .arg(target(), remoteName)
            .arg(done)
            .arg(secondsText(int(std::min<qint64>(started.elapsed(), std::numeric_limits<int>::max()))))
            .arg(ep.minRateBytesPerSec));
}

bool FtpSession::Private::replyWaiting() {
    if (!control)
        return false;
    // waitForReadyRead(0) polls the socket without blocking, which catches bytes that arrived
    // since the last look.
    return pending.contains('\n') || control->bytesAvailable() > 0 || control->waitForReadyRead(0);
}

// shown is what goes to the trace, so PASS can appear as 'PASS ***' while the real line is sent.
// The call blocks until the whole line is written, checking cancel every kSliceMs, within one
// session timeout.
void FtpSession::Private::send(const QByteArray& line, const QString& shown) {
    checkCancelled();
    if (!control || control->state() != QAbstractSocket::ConnectedState)
        failAndDrop(QStringLiteral("Нет соединения с фтп-сервером %1").arg(target()));
    traceLine(QStringLiteral("> ") + shown);
    control->write(line + "\r\n");
    const QDeadlineTimer deadline(ep.timeoutMs);
    while (control->bytesToWrite() > 0) {
        checkCancelled();
        if (deadline.hasExpired())
            failAndDrop(noAnswerMessage());
        // A slice that times out is fine while the socket is still connected; only a change of
        // state ends the wait as a closed connection.
        if (!control->waitForBytesWritten(kSliceMs) && control->state() != QAbstractSocket::ConnectedState)
            failAndDrop(QStringLiteral("Сервер %1 закрыл соединение").arg(target()));
    }
}

Reply FtpSession::Private::command(const QString& verb, const QString& argument, bool secret) {
    const QString line = argument.isEmpty() ? verb : verb + QLatin1Char(' ') + argument;
    send(line.toUtf8(), secret ? verb + QStringLiteral(" ***") : line);
    Reply reply = readReply();
    return reply;
}

Reply FtpSession::Private::expect(const QString& verb, const QString& argument, const QString& lead) {
    const Reply reply = command(verb, argument);
    // Any reply other than 2xx fails with the reply code, and its text is prefixed by lead when
    // lead is given.
    if (reply.kind() != 2)
        fail(lead.isEmpty() ? reply.text() : lead + QStringLiteral(": ") + reply.text(), reply.code);
    return reply;
}

QString FtpSession::Private::checkedName(const QString& name) const {
    // CR, LF or NUL in a name sent as an argument would end the command line early and start
    // another one, so such names are refused, as are empty ones.
    if (name.isEmpty() || name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')) ||
        name.contains(QChar(0)))
        fail(QStringLiteral("Недопустимое имя на фтп-сервере: \"%1\"").arg(name));
    return name;
}

void FtpSession::Private::login(const QString& user, const QString& password) {
    Reply reply = command(QStringLiteral("USER"), user);
    // 331 and 332 ask for a password, which is sent with its argument hidden from the trace. 230
    // or 202 after USER alone means no password was needed.
    if (reply.code == 331 || reply.code == 332)
        reply = command(QStringLiteral("PASS"), password, true);
    if (reply.code != 230 && reply.code != 202)
        fail(QStringLiteral("Вход на сервер не выполнен: ") + reply.text(), reply.code);
}

void FtpSession::Private::logInByMode() {
    const Proxy& proxy = ep.proxy;
    const QString site = hostWithPort(ep.host, ep.port);
    // Proxy modes apply only when loginProxy() holds; otherwise the plain login runs. Example:
    // user u, host h and port 2121 in UserSite mode send USER u@h:2121, and on port 21 they send
    // USER u@h.
    switch (loginProxy() ? proxy.mode : ProxyMode::None) {
    case ProxyMode::UserSite:
        login(ep.user + QLatin1Char('@') + site, ep.password);
        break;
    case ProxyMode::UserPass:
        login(ep.user + QLatin1Char('@') + proxy.user + QLatin1Char('@') + site,
              ep.password + QLatin1Char('@') + proxy.password);
        break;
    case ProxyMode::Site:
        login(proxy.user, proxy.password);
        expect(QStringLiteral("SITE"), site, QStringLiteral("Прокси-сервер не подключился к %1").arg(site));
        login(ep.user, ep.password);
        break;
    case ProxyMode::Transparent:
        login(proxy.user, proxy.password);
        login(ep.user, ep.password);
        break;
    case ProxyMode::Open:
        expect(QStringLiteral("OPEN"), site, QStringLiteral("Прокси-сервер не подключился к %1").arg(site));
        login(ep.user, ep.password);
        break;
    default:
        login(ep.user, ep.password);
        break;
    }
}

bool FtpSession::Private::serverTakesTls() {
    const Reply reply = command(QStringLiteral("AUTH"), QStringLiteral("TLS"));
    if (reply.code != 234) {
        // 234 means the server agreed. A 5xx refusal is tolerated only when TLS is not required
        // and was never spoken with this server before, and then plain text is kept. Any other
        // reply fails instead of falling back.
        if (reply.kind() == 5 && ep.tls == TlsMode::Required)
            fail(QStringLiteral("Сервер %1 не поддерживает защищённое соединение (TLS): %2\n"
                                "Настройка [Ftp] Tls=required в velotrix.ini не позволяет работать без "
                                "шифрования; пароль не отправлен.")
                     .arg(target(), reply.text()),
                 reply.code);
        if (reply.kind() == 5 && ep.tlsSpokenBefore)
            fail(QStringLiteral("Сервер %1 раньше работал по защищённому соединению (TLS), а теперь "
                                "отказался от него: %2\nСоединение прервано, пароль не отправлен: "
                                "возможно, соединение перехвачено. Если дистрибьютор действительно "
                                "отключил шифрование, укажите [Ftp] Tls=off в velotrix.ini.")
                     .arg(target(), reply.text()),
                 reply.code);
        if (reply.kind() == 5)
            return false;
        fail(QStringLiteral("Сервер %1 не перешёл на защищённое соединение: %2").arg(target(), reply.text()),
             reply.code);
    }
    return true;
}

QList<QSslError> FtpSession::Private::handshake(QSslSocket& ssl, const QString& peerName) {
    QList<QSslError> problems;
    // Errors are recorded and ignored so the handshake can finish, and the caller judges them
    // afterwards. The lambda holds references to locals, so it is disconnected before they go out
    // of scope.
    QObject::connect(&ssl, &QSslSocket::sslErrors, &ssl, [&ssl, &problems](const QList<QSslError>& errors) {
        // Decided after the handshake, before anything of the login is sent.
        problems = errors;
        ssl.ignoreSslErrors();
    });
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The session is kept so that data connections can resume it (vsftpd's require_ssl_reuse).
    config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    ssl.setSslConfiguration(config);
    ssl.setPeerVerifyName(peerName);
    tlsPeerName = peerName;
    ssl.startClientEncryption();
    const QDeadlineTimer deadline(ep.timeoutMs);
    while (!ssl.isEncrypted()) {
        checkCancelled();
        if (ssl.state() != QAbstractSocket::ConnectedState)
            failAndDrop(QStringLiteral("Не удалось установить защищённое соединение с сервером %1: %2")
                            .arg(target(), ssl.errorString()));
        if (deadline.hasExpired())
            failAndDrop(noAnswerMessage());
        ssl.waitForEncrypted(sliceUntil(deadline));
    }
    QObject::disconnect(&ssl, &QSslSocket::sslErrors, &ssl, nullptr);
    return problems;
}

// The steps run in order, each only after the previous one succeeded: AUTH TLS, a check for stray
// bytes, the handshake, the certificate decision, then PBSZ 0 and PROT P. With TLS off the call
// returns at once.
void FtpSession::Private::startTls(const QString& peerName) {
    if (ep.tls == TlsMode::Off)
        return;
    // A login-style proxy learns the server only from the login, so TLS could reach the proxy at
    // most; the user chose that hop, an attacker on the way cannot.
    if (loginProxy()) {
        if (ep.tls == TlsMode::Required)
            fail(QStringLiteral("Через фтп-прокси-сервер (%1) защищённое соединение (TLS) с сервером %2 "
                                "невозможно, а настройка [Ftp] Tls=required в velotrix.ini его требует.")
                     .arg(proxyModeName(ep.proxy.mode), target()));
        return;
    }
    auto* ssl = qobject_cast<QSslSocket*>(control.get());
    if (!ssl) {
        // control is not a QSslSocket here. That is fatal when TLS is required or was used with
        // this server before; otherwise the session stays unencrypted.
        if (ep.tls == TlsMode::Required || ep.tlsSpokenBefore)
            fail(QStringLiteral("Защищённое соединение (TLS) с сервером %1 невозможно: в системе нет "
                                "библиотеки OpenSSL")
                     .arg(target()));
        return;
    }
    if (!serverTakesTls())
        return;
    // Anything the server sent before the handshake could be an attacker's, planted to be read as
    // if it came encrypted.
    if (!pending.isEmpty() || control->bytesAvailable() > 0)
        fail(QStringLiteral("Сервер %1 прислал лишние данные перед началом шифрования").arg(target()));

    const QList<QSslError> problems = handshake(*ssl, peerName);
    const QString digest = certificateDigest(ssl->peerCertificate());
    // Without verification problems the certificate is taken as is. With problems,
    // checkUnvouchedCertificate must accept it or the session ends.
    if (!problems.isEmpty())
        checkUnvouchedCertificate(digest, certificateProblemText(problems));
    acceptedDigest = digest;
    encrypted = true;

    expect(QStringLiteral("PBSZ"), QStringLiteral("0"),
           QStringLiteral("Сервер %1 не принял защищённое соединение (PBSZ)").arg(target()));
    expect(QStringLiteral("PROT"), QStringLiteral("P"),
           QStringLiteral("Сервер %1 не защищает канал данных (PROT P)").arg(target()));
    // Recorded once, so a later refusal of AUTH TLS by this server fails in serverTakesTls.
    if (!ep.tlsSpokenBefore && ep.rememberTlsSpoken)
        ep.rememberTlsSpoken();
}

// Reached only when verification found problems, and decides in this order. A fingerprint setting
// that does not normalize fails, and a pinned value that differs fails. A matching one accepts.
// Otherwise acceptCertificate, when set, may accept the shown fingerprint, and anything else
// fails.
void FtpSession::Private::checkUnvouchedCertificate(const QString& digest, const QString& problem) {
    const QString shown = fingerprintText(digest);
    const QString pinned = normalizedFingerprint(ep.fingerprint);
    if (!ep.fingerprint.trimmed().isEmpty() && pinned.isEmpty())
        failAndDrop(QStringLiteral("Сертификат сервера %1 не подтверждён (%2), а ключ [Ftp] Fingerprint в "
                                   "velotrix.ini не похож на отпечаток SHA-256.\nОтпечаток сертификата "
                                   "сервера: %3")
                        .arg(target(), problem, shown));
    if (!pinned.isEmpty() && pinned != digest)
        failAndDrop(QStringLiteral("Сертификат сервера %1 изменился: его отпечаток SHA-256\n%2\nне совпадает "
                                   "с принятым ранее\n%3\nСоединение прервано, пароль не отправлен: "
                                   "возможно, кто-то выдаёт себя за сервер. Если дистрибьютор сменил "
                                   "сертификат, сверьте с ним новый отпечаток и запишите его в "
                                   "[Ftp] Fingerprint файла velotrix.ini.")
                        .arg(target(), shown, fingerprintText(pinned)));
    if (pinned == digest)
        return;
    if (ep.acceptCertificate && ep.acceptCertificate(shown))
        return;
    failAndDrop(QStringLiteral("Сертификат сервера %1 не подтверждён: %2.\nОтпечаток SHA-256: %3\n"
                               "Если он совпадает с отпечатком, который сообщил дистрибьютор, примите "
                               "сертификат или запишите отпечаток в velotrix.ini: [Ftp] Fingerprint=%3")
                    .arg(target(), problem, shown));
}

void FtpSession::Private::readFeatures() {
    const Reply feat = command(QStringLiteral("FEAT"));
    if (feat.kind() != 2)
        return;
    bool utf8 = false;
    // The first and last lines are the code lines, so only the ones between are scanned, each by
    // its first word in upper case. Example: '211-Features', ' MLST type*;size*;', ' UTF8', '211
    // End' set useMlsd and send OPTS UTF8 ON.
    for (qsizetype i = 1; i + 1 < feat.lines.size(); ++i) {
        const QString name = feat.lines.at(i).trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
        useMlsd = useMlsd || name == QLatin1String("MLST");
        utf8 = utf8 || name == QLatin1String("UTF8");
    }
    // Names go as UTF-8 either way; a server that refuses the option is not an error.
    if (utf8)
        command(QStringLiteral("OPTS"), QStringLiteral("UTF8 ON"));
}

void FtpSession::Private::requireConnected() {
    checkCancelled();
    if (!control || !loggedIn)
        fail(QStringLiteral("Нет соединения с фтп-сервером %1").arg(target()));
}
} // namespace ftp
