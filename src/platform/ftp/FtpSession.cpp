#include "FtpSession.h"

#include "FtpHelpers.h"
#include "FtpListing.h"
#include "FtpResume.h"
#include "platform/worker/Worker.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <sys/file.h>

namespace ftp {

namespace {

constexpr qint64 kChunk = 256 * 1024; // bytes read or written at a time
constexpr quint16 kFtpPort = 21;
constexpr quint16 kHttpProxyPort = 8080;

struct Reply {
    int code = 0;
    QStringList lines;
    int kind() const { return code / 100; }
    QString text() const { return lines.join(QLatin1Char(' ')); }
};

QString certificateDigest(const QSslCertificate& certificate) {
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex().toUpper());
}

// Why the system's authorities do not vouch for a certificate, in Russian for the usual cases.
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

} // namespace

TlsMode tlsModeFromName(const QString& name) {
    const QString mode = name.trimmed().toLower();
    if (mode.isEmpty() || mode == QLatin1String("auto"))
        return TlsMode::Auto;
    if (mode == QLatin1String("off"))
        return TlsMode::Off;
    return TlsMode::Required;
}

QString normalizedFingerprint(const QString& text) {
    QString hex = text.trimmed();
    hex = hex.mid(hex.lastIndexOf(QLatin1Char('=')) + 1);
    hex.remove(QLatin1Char(':'));
    hex.remove(QLatin1Char(' '));
    hex = hex.toUpper();
    static const QRegularExpression sha256(QStringLiteral("^[0-9A-F]{64}$"));
    return sha256.match(hex).hasMatch() ? hex : QString();
}

QString fingerprintText(const QString& normalized) {
    QStringList pairs;
    for (qsizetype i = 0; i < normalized.size(); i += 2)
        pairs << normalized.mid(i, 2);
    return pairs.join(QLatin1Char(':'));
}

Endpoint questionsThrough(WorkerContext& context, Endpoint endpoint) {
    if (endpoint.acceptCertificate) {
        endpoint.acceptCertificate = [&context,
                                      ask = endpoint.acceptCertificate](const QString& fingerprint) {
            return context.ask<bool>([ask, fingerprint] { return ask(fingerprint); }, false);
        };
    }
    return endpoint;
}

class FtpSession::Private {
public:
    explicit Private(Endpoint endpoint) : ep(std::move(endpoint)) {}

    Endpoint ep;
    std::unique_ptr<QTcpSocket> control;
    QByteArray pending; // control bytes read but not yet taken as reply lines
    std::atomic<bool> cancelled{false};
    ProgressCallback progress;
    std::function<void(const QString&)> trace;
    bool loggedIn = false;
    bool useMlsd = false;
    bool epsvRefused = false;
    bool encrypted = false;     // the control connection is; data connections are then protected too
    QString tlsPeerName;        // the name certificates are checked against
    QString acceptedDigest;     // the control connection's certificate, which data connections must show
    bool dataEncrypted = false; // the current data connection finished its handshake
    bool dataPeerClosed = false; // the server closed the current data connection (close_notify or TCP)

    bool httpProxy() const { return ep.proxy.inUse() && ep.proxy.mode == ProxyMode::HttpProxyWithFtp; }
    bool loginProxy() const { return ep.proxy.inUse() && !httpProxy(); }
    QString target() const { return hostWithPort(ep.host, ep.port); }

    // Passwords out of any text that leaves the session.
    QString scrub(QString text) const {
        for (const QString& secret : {ep.password, ep.proxy.password}) {
            if (secret.size() >= 3)
                text.replace(secret, QStringLiteral("***"));
        }
        return text;
    }

    [[noreturn]] void fail(const QString& message, int code = 0) const { throw Error(scrub(message), code); }

    // Drops the control connection: after a time-out or a cancel the dialogue is out of step.
    void drop() {
        if (control)
            control->abort();
        control.reset();
        pending.clear();
        loggedIn = false;
        encrypted = false;
        acceptedDigest.clear();
    }

    [[noreturn]] void failAndDrop(const QString& message) {
        drop();
        fail(message);
    }

    void checkCancelled() {
        if (cancelled.load()) {
            drop();
            throw Cancelled();
        }
    }

    void traceLine(const QString& line) const {
        if (trace)
            trace(scrub(line));
    }

    // secure: a QSslSocket, which talks plain until its encryption is started.
    std::unique_ptr<QTcpSocket> newSocket(bool secure) const {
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

    // Connects socket within the deadline; what names the peer in messages.
    // Connects socket within the deadline; what names the peer in messages. One wait, not slices: a
    // waitForConnected() that runs out abandons the attempt, and a proxy's CONNECT takes several round
    // trips. So cancel() is seen when the connect ended or timed out.
    void connectSocket(QTcpSocket& socket, const QString& host, quint16 port, const QDeadlineTimer& deadline,
                       const QString& what) {
        checkCancelled();
        socket.connectToHost(host, port);
        const int ms = int(std::max<qint64>(1, deadline.remainingTime()));
        if (!socket.waitForConnected(ms) || socket.state() != QAbstractSocket::ConnectedState) {
            const bool timedOut =
                socket.error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired();
            const QString reason = timedOut
                                       ? QStringLiteral("нет ответа за %1").arg(secondsText(ep.timeoutMs))
                                       : socketErrorText(socket);
            socket.abort();
            checkCancelled();
            fail(QStringLiteral("Не удалось подключиться к %1 %2: %3")
                     .arg(what, hostWithPort(host, port), reason));
        }
        checkCancelled();
    }

    // Waits for more bytes on socket; false when the peer closed it. Throws on cancel or the deadline.
    bool waitReadable(QTcpSocket& socket, const QDeadlineTimer& deadline, const QString& timeoutMessage) {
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

    QString noAnswerMessage() const {
        return QStringLiteral("Сервер %1 не ответил за %2").arg(target(), secondsText(ep.timeoutMs));
    }

    // One reply, multi-line ones ("123-" ... "123 ") whole.
    Reply readReply(const QDeadlineTimer& deadline) {
        Reply reply;
        qint64 replyBytes = 0;
        for (;;) {
            if (control->bytesAvailable() > 0)
                pending += control->read(kMaxControlLineBytes + 2);
            qsizetype end;
            while ((end = pending.indexOf('\n')) >= 0) {
                if (end > kMaxControlLineBytes)
                    failAndDrop(longLineMessage());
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
                const bool coded =
                    line.size() >= 3 && line.at(0).isDigit() && line.at(1).isDigit() &&
                    line.at(2).isDigit() &&
                    (line.size() == 3 || line.at(3) == QLatin1Char(' ') || line.at(3) == QLatin1Char('-'));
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
                    if (coded && line.left(3).toInt() == reply.code && line.at(3) != QLatin1Char('-'))
                        return reply;
                }
            }
            if (pending.size() > kMaxControlLineBytes)
                failAndDrop(longLineMessage());
            if (control->bytesAvailable() > 0)
                continue;
            if (!waitReadable(*control, deadline, noAnswerMessage()) && control->bytesAvailable() == 0)
                failAndDrop(QStringLiteral("Сервер %1 закрыл соединение").arg(target()));
        }
    }

    QString longLineMessage() const {
        return QStringLiteral("Сервер %1 прислал слишком длинную строку ответа (больше %2 КБ)")
            .arg(target())
            .arg(kMaxControlLineBytes / 1024);
    }

    // Whether a transfer that has moved `done` bytes of `expected` (-1: unknown) since `started` is
    // still within its overall deadline.
    bool withinTransferDeadline(const QElapsedTimer& started, qint64 done, qint64 expected) const {
        const qint64 rate = std::max<qint64>(1, ep.minRateBytesPerSec);
        const qint64 allowedMs = ep.timeoutMs + std::max(done, expected) * 1000 / rate;
        return started.elapsed() <= allowedMs;
    }

    [[noreturn]] void failTooSlow(const QString& remoteName, qint64 done, const QElapsedTimer& started) {
        failAndDrop(
            QStringLiteral("Сервер %1 передаёт %2 слишком медленно: %3 байт за %4, меньше %5 байт/с. "
                           "Передача прервана.")
                .arg(target(), remoteName)
                .arg(done)
                .arg(secondsText(int(std::min<qint64>(started.elapsed(), std::numeric_limits<int>::max()))))
                .arg(ep.minRateBytesPerSec));
    }

    Reply readReply() { return readReply(QDeadlineTimer(ep.timeoutMs)); }

    bool replyWaiting() {
        if (!control)
            return false;
        return pending.contains('\n') || control->bytesAvailable() > 0 || control->waitForReadyRead(0);
    }

    void send(const QByteArray& line, const QString& shown) {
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
            if (!control->waitForBytesWritten(kSliceMs) &&
                control->state() != QAbstractSocket::ConnectedState)
                failAndDrop(QStringLiteral("Сервер %1 закрыл соединение").arg(target()));
        }
    }

    Reply command(const QString& verb, const QString& argument = {}, bool secret = false) {
        const QString line = argument.isEmpty() ? verb : verb + QLatin1Char(' ') + argument;
        send(line.toUtf8(), secret ? verb + QStringLiteral(" ***") : line);
        Reply reply = readReply();
        return reply;
    }

    // A command that must get a 2xx reply; else an Error with lead and the server's text.
    Reply expect(const QString& verb, const QString& argument, const QString& lead) {
        const Reply reply = command(verb, argument);
        if (reply.kind() != 2)
            fail(lead.isEmpty() ? reply.text() : lead + QStringLiteral(": ") + reply.text(), reply.code);
        return reply;
    }

    QString checkedName(const QString& name) const {
        if (name.isEmpty() || name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')) ||
            name.contains(QChar(0)))
            fail(QStringLiteral("Недопустимое имя на фтп-сервере: \"%1\"").arg(name));
        return name;
    }

    void login(const QString& user, const QString& password) {
        Reply reply = command(QStringLiteral("USER"), user);
        if (reply.code == 331 || reply.code == 332)
            reply = command(QStringLiteral("PASS"), password, true);
        if (reply.code != 230 && reply.code != 202)
            fail(QStringLiteral("Вход на сервер не выполнен: ") + reply.text(), reply.code);
    }

    void logInByMode() {
        const Proxy& proxy = ep.proxy;
        const QString site = hostWithPort(ep.host, ep.port);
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
            expect(QStringLiteral("SITE"), site,
                   QStringLiteral("Прокси-сервер не подключился к %1").arg(site));
            login(ep.user, ep.password);
            break;
        case ProxyMode::Transparent:
            login(proxy.user, proxy.password);
            login(ep.user, ep.password);
            break;
        case ProxyMode::Open:
            expect(QStringLiteral("OPEN"), site,
                   QStringLiteral("Прокси-сервер не подключился к %1").arg(site));
            login(ep.user, ep.password);
            break;
        default:
            login(ep.user, ep.password);
            break;
        }
    }

    // AUTH TLS as the mode asks, the handshake, the certificate's check, then PBSZ 0 and PROT P. Nothing of
    // the login has been sent yet: a refusal here leaves the password unsent.
    void startTls(const QString& peerName) {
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
            if (ep.tls == TlsMode::Required || ep.tlsSpokenBefore)
                fail(QStringLiteral("Защищённое соединение (TLS) с сервером %1 невозможно: в системе нет "
                                    "библиотеки OpenSSL")
                         .arg(target()));
            return;
        }
        const Reply reply = command(QStringLiteral("AUTH"), QStringLiteral("TLS"));
        if (reply.code != 234) {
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
                return;
            fail(QStringLiteral("Сервер %1 не перешёл на защищённое соединение: %2")
                     .arg(target(), reply.text()),
                 reply.code);
        }
        // Anything the server sent before the handshake could be an attacker's, planted to be read as
        // if it came encrypted.
        if (!pending.isEmpty() || control->bytesAvailable() > 0)
            fail(QStringLiteral("Сервер %1 прислал лишние данные перед началом шифрования").arg(target()));

        QList<QSslError> problems;
        QObject::connect(ssl, &QSslSocket::sslErrors, ssl, [ssl, &problems](const QList<QSslError>& errors) {
            // Decided after the handshake, before anything of the login is sent.
            problems = errors;
            ssl->ignoreSslErrors();
        });
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        // The session is kept so that data connections can resume it (vsftpd's require_ssl_reuse).
        config.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
        ssl->setSslConfiguration(config);
        ssl->setPeerVerifyName(peerName);
        tlsPeerName = peerName;
        ssl->startClientEncryption();
        const QDeadlineTimer deadline(ep.timeoutMs);
        while (!ssl->isEncrypted()) {
            checkCancelled();
            if (ssl->state() != QAbstractSocket::ConnectedState)
                failAndDrop(QStringLiteral("Не удалось установить защищённое соединение с сервером %1: %2")
                                .arg(target(), ssl->errorString()));
            if (deadline.hasExpired())
                failAndDrop(noAnswerMessage());
            ssl->waitForEncrypted(sliceUntil(deadline));
        }
        QObject::disconnect(ssl, &QSslSocket::sslErrors, ssl, nullptr);

        const QString digest = certificateDigest(ssl->peerCertificate());
        if (!problems.isEmpty())
            checkUnvouchedCertificate(digest, certificateProblemText(problems));
        acceptedDigest = digest;
        encrypted = true;

        expect(QStringLiteral("PBSZ"), QStringLiteral("0"),
               QStringLiteral("Сервер %1 не принял защищённое соединение (PBSZ)").arg(target()));
        expect(QStringLiteral("PROT"), QStringLiteral("P"),
               QStringLiteral("Сервер %1 не защищает канал данных (PROT P)").arg(target()));
        if (!ep.tlsSpokenBefore && ep.rememberTlsSpoken)
            ep.rememberTlsSpoken();
    }

    // A certificate the system's authorities do not vouch for: the pinned one, or one the user accepts now.
    void checkUnvouchedCertificate(const QString& digest, const QString& problem) {
        const QString shown = fingerprintText(digest);
        const QString pinned = normalizedFingerprint(ep.fingerprint);
        if (!ep.fingerprint.trimmed().isEmpty() && pinned.isEmpty())
            failAndDrop(
                QStringLiteral("Сертификат сервера %1 не подтверждён (%2), а ключ [Ftp] Fingerprint в "
                               "velotrix.ini не похож на отпечаток SHA-256.\nОтпечаток сертификата "
                               "сервера: %3")
                    .arg(target(), problem, shown));
        if (!pinned.isEmpty() && pinned != digest)
            failAndDrop(
                QStringLiteral("Сертификат сервера %1 изменился: его отпечаток SHA-256\n%2\nне совпадает "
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

    void readFeatures() {
        const Reply feat = command(QStringLiteral("FEAT"));
        if (feat.kind() != 2)
            return;
        bool utf8 = false;
        for (qsizetype i = 1; i + 1 < feat.lines.size(); ++i) {
            const QString name = feat.lines.at(i).trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
            useMlsd = useMlsd || name == QLatin1String("MLST");
            utf8 = utf8 || name == QLatin1String("UTF8");
        }
        // Names go as UTF-8 either way; a server that refuses the option is not an error.
        if (utf8)
            command(QStringLiteral("OPTS"), QStringLiteral("UTF8 ON"));
    }

    void requireConnected() {
        checkCancelled();
        if (!control || !loggedIn)
            fail(QStringLiteral("Нет соединения с фтп-сервером %1").arg(target()));
    }

    // The passive data connection: EPSV, else PASV; the host is always the control connection's peer.
    std::unique_ptr<QTcpSocket> openData() {
        quint16 port = 0;
        if (!epsvRefused) {
            const Reply reply = command(QStringLiteral("EPSV"));
            static const QRegularExpression epsvPort(QStringLiteral("\\((.)\\1\\1(\\d{1,5})\\1\\)"));
            const QRegularExpressionMatch m = epsvPort.match(reply.text());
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
            const uint value = m.hasMatch() ? m.captured(5).toUInt() * 256 + m.captured(6).toUInt() : 0;
            if (reply.code != 227 || value == 0 || value > 65535)
                fail(QStringLiteral("Сервер не открыл канал данных: ") + reply.text(), reply.code);
            port = quint16(value);
        }
        QString host = ep.host;
        if (!httpProxy() && !control->peerAddress().isNull())
            host = control->peerAddress().toString();
        auto data = newSocket(encrypted);
        // Kept apart from error(): a wait that times out after the close overwrites it.
        dataPeerClosed = false;
        QObject::connect(data.get(), &QAbstractSocket::errorOccurred, data.get(),
                         [this](QAbstractSocket::SocketError error) {
                             if (error == QAbstractSocket::RemoteHostClosedError)
                                 dataPeerClosed = true;
                         });
        connectSocket(*data, host, port, QDeadlineTimer(ep.timeoutMs), QStringLiteral("каналу данных"));
        if (encrypted)
            startDataEncryption(static_cast<QSslSocket&>(*data));
        return data;
    }

    // Starts the data connection's handshake without waiting: some servers (vsftpd) answer it only after
    // the transfer command. The control connection's session goes with it, for servers that require the
    // data connection to resume it; the certificate must be the one the control connection showed.
    void startDataEncryption(QSslSocket& data) {
        data.setSslConfiguration(static_cast<QSslSocket&>(*control).sslConfiguration());
        data.setPeerVerifyName(tlsPeerName);
        dataEncrypted = false;
        QObject::connect(&data, &QSslSocket::encrypted, &data, [this] { dataEncrypted = true; });
        QObject::connect(&data, &QSslSocket::sslErrors, &data, [&data, digest = acceptedDigest] {
            if (certificateDigest(data.peerCertificate()) == digest)
                data.ignoreSslErrors();
        });
        data.startClientEncryption();
    }

    // A data connection that ended without its handshake done carried nothing of the transfer.
    void requireDataEncrypted(QTcpSocket& data, const QDeadlineTimer& deadline) {
        if (!encrypted)
            return;
        auto& ssl = static_cast<QSslSocket&>(data);
        while (!dataEncrypted) {
            checkCancelled();
            if (ssl.state() != QAbstractSocket::ConnectedState || deadline.hasExpired()) {
                const QString reason =
                    ssl.state() != QAbstractSocket::ConnectedState ? ssl.errorString() : noAnswerMessage();
                ssl.abort();
                fail(QStringLiteral("Не удалось защитить канал данных с сервером %1: %2")
                         .arg(target(), reason));
            }
            ssl.waitForEncrypted(sliceUntil(deadline));
        }
    }

    // Sends a transfer command; a reply other than 1xx (or an immediate 2xx) is an error with lead.
    std::optional<Reply> beginTransfer(const QString& verb, const QString& argument, const QString& lead) {
        const Reply reply = command(verb, argument);
        if (reply.kind() == 1)
            return std::nullopt;
        if (reply.kind() == 2)
            return reply;
        fail(lead + QStringLiteral(": ") + reply.text(), reply.code);
    }

    // Reads the data connection until the server closes it, giving each chunk to sink. A control reply
    // that arrives meanwhile is kept in `final`; a refusal there ends the transfer.
    // what names the transfer in messages; expected is its size, -1 when unknown.
    void receive(QTcpSocket& data, std::optional<Reply>& final, const QString& what, qint64 expected,
                 const std::function<void(const char*, qint64)>& sink) {
        QByteArray buffer(kChunk, Qt::Uninitialized);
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
                requireDataEncrypted(data, QDeadlineTimer(0));
                return;
            }
            if (data.waitForReadyRead(kSliceMs))
                continue;
            if (!final && replyWaiting()) {
                final = readReply();
                if (final->kind() != 1 && final->kind() != 2) {
                    data.abort();
                    return;
                }
                if (final->kind() == 1)
                    final.reset();
            }
            if (idle.hasExpired()) {
                data.abort();
                failAndDrop(QStringLiteral("Сервер %1 не передавал данные %2")
                                .arg(target(), secondsText(ep.timeoutMs)));
            }
        }
    }

    Reply finishTransfer(std::optional<Reply>& final) {
        if (!final)
            final = readReply();
        return *final;
    }

    QList<ListEntry> list(const QString& mask) {
        requireConnected();
        auto data = openData();
        const QString verb = useMlsd ? QStringLiteral("MLSD") : QStringLiteral("LIST");
        std::optional<Reply> final = beginTransfer(verb, {}, QStringLiteral("Сервер не выдал список файлов"));
        QByteArray listing;
        receive(*data, final, QStringLiteral("список файлов"), -1, [&](const char* bytes, qint64 n) {
            if (listing.size() + n > kMaxListingBytes) {
                data->abort();
                failAndDrop(QStringLiteral("Список файлов сервера %1 больше %2 МБ: получение прервано")
                                .arg(target())
                                .arg(kMaxListingBytes / (1024 * 1024)));
            }
            listing.append(bytes, n);
        });
        data->abort();
        const Reply done = finishTransfer(final);
        if (done.kind() != 2)
            fail(QStringLiteral("Список файлов получен не полностью: ") + done.text(), done.code);

        QList<ListEntry> entries;
        for (const QByteArray& raw : listing.split('\n')) {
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
            if (!entry)
                fail(QStringLiteral("Список файлов сервера в неизвестном формате: \"%1\"")
                         .arg(QString::fromUtf8(line)));
            if (entry->name == QLatin1String(".") || entry->name == QLatin1String(".."))
                continue;
            if (matchesMask(entry->name, mask))
                entries << *entry;
        }
        return entries;
    }

    // RETR of remoteName on the open data connection, written to part from its position, where offset
    // bytes of the file already are. Returns the bytes the part holds then. A transfer that ends short
    // or with a refusal is an Error; one longer than expectedSize (when >= 0) sets *tooLong as well.
    qint64 retrieve(QTcpSocket& data, const QString& remoteName, QFile& part, qint64 offset,
                    qint64 expectedSize, bool* tooLong) {
        const QString partName = part.fileName();
        std::optional<Reply> final =
            beginTransfer(QStringLiteral("RETR"), remoteName,
                          QStringLiteral("Не удалось получить файл %1").arg(remoteName));
        qint64 done = offset;
        const qint64 remaining = expectedSize >= 0 ? expectedSize - offset : -1;
        receive(
            data, final, QStringLiteral("файл ") + remoteName, remaining, [&](const char* bytes, qint64 n) {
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
        if (reply.kind() != 2)
            fail(
                QStringLiteral("Передача файла %1 прервана: %2 (%3)").arg(remoteName, received, reply.text()),
                reply.code);
        if (expectedSize >= 0 && done < expectedSize)
            fail(QStringLiteral("Передача файла %1 прервана: %2").arg(remoteName, received));
        if (expectedSize >= 0 && done > expectedSize) {
            *tooLong = true;
            fail(
                QStringLiteral("Файл %1 больше, чем указано в списке сервера: %2").arg(remoteName, received));
        }
        return done;
    }

    // The part, complete, renamed over localPath.
    void replaceWithPart(QFile& part, const QString& localPath) {
        const QString partName = part.fileName();
        if (!part.flush())
            fail(QStringLiteral("Не удалось записать файл %1: %2").arg(partName, part.errorString()));
        part.close();
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(partName).toStdString(),
                                QFile::encodeName(localPath).toStdString(), error);
        if (error)
            fail(QStringLiteral("Не удалось заменить файл %1: %2")
                     .arg(localPath, QString::fromLocal8Bit(error.message().c_str())));
    }

    void get(const QString& remoteName, const QString& localPath, qint64 expectedSize) {
        requireConnected();
        checkedName(remoteName);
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

    qint64 getResuming(const QString& remoteName, const QString& localPath, const RemoteStamp& stamp) {
        requireConnected();
        checkedName(remoteName);
        QFile part(partPath(localPath));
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
            if (held < stamp.size || held == 0) {
                auto data = openData();
                if (held > 0) {
                    const Reply reply = command(QStringLiteral("REST"), QString::number(held));
                    if (reply.code == 350)
                        offset = held;
                    else if (!part.resize(0))
                        fail(QStringLiteral("Не удалось записать файл %1: %2")
                                 .arg(part.fileName(), part.errorString()));
                }
                if (!part.seek(offset))
                    fail(QStringLiteral("Не удалось записать файл %1: %2")
                             .arg(part.fileName(), part.errorString()));
                retrieve(*data, remoteName, part, offset, stamp.size, &tooLong);
            } else {
                offset = held; // every byte arrived before; only the rename was missing
            }
            replaceWithPart(part, localPath);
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

    void put(const QString& localPath, const QString& remoteName) {
        requireConnected();
        checkedName(remoteName);
        QFile file(localPath);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Не удалось открыть файл %1: %2").arg(localPath, file.errorString()));
        const qint64 total = file.size();
        auto data = openData();
        std::optional<Reply> final =
            beginTransfer(QStringLiteral("STOR"), remoteName,
                          QStringLiteral("Не удалось передать файл %1").arg(remoteName));
        const QString lost =
            QStringLiteral("Сервер закрыл канал данных при передаче файла %1").arg(remoteName);
        qint64 done = 0;
        QElapsedTimer started;
        started.start();
        while (!file.atEnd()) {
            const QByteArray chunk = file.read(kChunk);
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
            done += chunk.size();
            if (progress)
                progress(done, total);
        }
        requireDataEncrypted(*data, QDeadlineTimer(ep.timeoutMs));
        closeGently(*data);
        const Reply reply = finishTransfer(final);
        if (reply.kind() != 2)
            fail(QStringLiteral("Передача файла %1 не завершена: %2").arg(remoteName, reply.text()),
                 reply.code);
    }
};

FtpSession::FtpSession(Endpoint endpoint) : d(std::make_unique<Private>(std::move(endpoint))) {}

FtpSession::~FtpSession() {
    // The callbacks may capture things that are gone by now.
    d->trace = nullptr;
    d->progress = nullptr;
    try {
        quit();
    } catch (const Error&) {
        // A session that cannot say goodbye is dropped all the same.
    }
}

void FtpSession::connectToServer() {
    d->drop();
    d->checkCancelled();
    d->useMlsd = false;
    d->epsvRefused = false;
    const QDeadlineTimer deadline(d->ep.timeoutMs);
    const bool viaProxy = d->loginProxy();
    const QString host = viaProxy ? d->ep.proxy.host : d->ep.host;
    const quint16 port = viaProxy ? (d->ep.proxy.port ? d->ep.proxy.port : kFtpPort) : d->ep.port;
    if (host.trimmed().isEmpty())
        d->fail(QStringLiteral("Не задан адрес фтп-сервера"));
    try {
        d->control = d->newSocket(d->ep.tls != TlsMode::Off && !viaProxy && QSslSocket::supportsSsl());
        d->connectSocket(*d->control, host, port, deadline,
                         viaProxy ? QStringLiteral("прокси-серверу") : QStringLiteral("серверу"));
        Reply greeting = d->readReply(deadline);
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
        d->loggedIn = true;
    } catch (...) {
        d->drop();
        throw;
    }
}

bool FtpSession::isEncrypted() const {
    return d->encrypted;
}

bool FtpSession::isConnected() const {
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
    if (reply.kind() != 3)
        d->fail(lead + QStringLiteral(": ") + reply.text(), reply.code);
    d->expect(QStringLiteral("RNTO"), d->checkedName(to), lead);
}

void FtpSession::noop() {
    d->requireConnected();
    d->expect(QStringLiteral("NOOP"), {}, {});
}

void FtpSession::pause(int ms) {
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
    const QDateTime stamp = parseFtpTime(reply.lines.value(0).mid(4).toLatin1());
    if (reply.code != 213 || !stamp.isValid())
        d->fail(QStringLiteral("Сервер дал непонятное время файла %1: %2").arg(remoteName, reply.text()),
                reply.code);
    return stamp;
}

void FtpSession::quit() {
    if (!d->control)
        return;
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
    d->cancelled.store(true);
}

} // namespace ftp
