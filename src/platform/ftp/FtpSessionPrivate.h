#pragma once
// The FTP session's inside, shared by its files: FtpSession.cpp (the public calls), FtpControl.cpp (the
// control connection: replies, login, TLS) and FtpTransfers.cpp (data connections and transfers).

#include "FtpHelpers.h"
#include "FtpSession.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QSslError>
#include <QStringList>
#include <QTcpSocket>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QSslCertificate;
class QSslSocket;

namespace ftp {

inline constexpr qint64 kChunk = 256 * 1024; // bytes read or written at a time
inline constexpr quint16 kFtpPort = 21;
inline constexpr quint16 kHttpProxyPort = 8080;

struct Reply {
    int code = 0;
    QStringList lines;
    int kind() const { return code / 100; }
    QString text() const { return lines.join(QLatin1Char(' ')); }
};

// SHA-256 of the certificate as upper-case hex without colons.
QString certificateDigest(const QSslCertificate& certificate);
// Why the system's authorities do not vouch for a certificate, in Russian for the usual cases.
QString certificateProblemText(const QList<QSslError>& errors);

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
    bool encrypted = false;      // the control connection is; data connections are then protected too
    QString tlsPeerName;         // the name certificates are checked against
    QString acceptedDigest;      // the control connection's certificate, which data connections must show
    bool dataEncrypted = false;  // the current data connection finished its handshake
    bool dataPeerClosed = false; // the server closed the current data connection (close_notify or TCP)

    bool httpProxy() const { return ep.proxy.inUse() && ep.proxy.mode == ProxyMode::HttpProxyWithFtp; }
    bool loginProxy() const { return ep.proxy.inUse() && !httpProxy(); }
    QString target() const { return hostWithPort(ep.host, ep.port); }

    // Passwords out of any text that leaves the session.
    QString scrub(QString text) const;

    [[noreturn]] void fail(const QString& message, int code = 0) const { throw Error(scrub(message), code); }

    // Drops the control connection: after a time-out or a cancel the dialogue is out of step.
    void drop();

    [[noreturn]] void failAndDrop(const QString& message);

    void checkCancelled();

    void traceLine(const QString& line) const;

    // secure: a QSslSocket, which talks plain until its encryption is started.
    std::unique_ptr<QTcpSocket> newSocket(bool secure) const;

    // Connects socket within the deadline; what names the peer in messages. One wait, not slices: a
    // waitForConnected() that runs out abandons the attempt, and a proxy's CONNECT takes several round
    // trips. So cancel() is seen when the connect ended or timed out.
    void connectSocket(QTcpSocket& socket, const QString& host, quint16 port, const QDeadlineTimer& deadline,
                       const QString& what);

    // Waits for more bytes on socket; false when the peer closed it. Throws on cancel or the deadline.
    bool waitReadable(QTcpSocket& socket, const QDeadlineTimer& deadline, const QString& timeoutMessage);

    QString noAnswerMessage() const;

    // One reply, multi-line ones ("123-" ... "123 ") whole.
    Reply readReply(const QDeadlineTimer& deadline);

    QString longLineMessage() const;

    // Whether a transfer that has moved `done` bytes of `expected` (-1: unknown) since `started` is
    // still within its overall deadline.
    bool withinTransferDeadline(const QElapsedTimer& started, qint64 done, qint64 expected) const;

    [[noreturn]] void failTooSlow(const QString& remoteName, qint64 done, const QElapsedTimer& started);

    Reply readReply() { return readReply(QDeadlineTimer(ep.timeoutMs)); }

    bool replyWaiting();

    void send(const QByteArray& line, const QString& shown);

    Reply command(const QString& verb, const QString& argument = {}, bool secret = false);

    // A command that must get a 2xx reply; else an Error with lead and the server's text.
    Reply expect(const QString& verb, const QString& argument, const QString& lead);

    QString checkedName(const QString& name) const;

    void login(const QString& user, const QString& password);

    void logInByMode();

    // AUTH TLS as the mode asks, the handshake, the certificate's check, then PBSZ 0 and PROT P. Nothing of
    // the login has been sent yet: a refusal here leaves the password unsent.
    void startTls(const QString& peerName);
    // AUTH TLS: true on 234; false when a 5xx lets this mode go on in plain. Else an Error.
    bool serverTakesTls();
    // The control connection's handshake; the certificate's problems are judged by the caller.
    QList<QSslError> handshake(QSslSocket& ssl, const QString& peerName);

    // A certificate the system's authorities do not vouch for: the pinned one, or one the user accepts now.
    void checkUnvouchedCertificate(const QString& digest, const QString& problem);

    void readFeatures();

    void requireConnected();

    // The passive data connection: EPSV, else PASV; the host is always the control connection's peer.
    std::unique_ptr<QTcpSocket> openData();

    // Starts the data connection's handshake without waiting: some servers (vsftpd) answer it only after
    // the transfer command. The control connection's session goes with it, for servers that require the
    // data connection to resume it; the certificate must be the one the control connection showed.
    void startDataEncryption(QSslSocket& data);

    // A data connection that ended without its handshake done carried nothing of the transfer.
    void requireDataEncrypted(QTcpSocket& data, const QDeadlineTimer& deadline);

    // Sends a transfer command; a reply other than 1xx (or an immediate 2xx) is an error with lead.
    std::optional<Reply> beginTransfer(const QString& verb, const QString& argument, const QString& lead);

    // Reads the data connection until the server closes it, giving each chunk to sink. A control reply
    // that arrives meanwhile is kept in `final`; a refusal there ends the transfer.
    // what names the transfer in messages; expected is its size, -1 when unknown.
    void receive(QTcpSocket& data, std::optional<Reply>& final, const QString& what, qint64 expected,
                 const std::function<void(const char*, qint64)>& sink);

    Reply finishTransfer(std::optional<Reply>& final);

    QList<ListEntry> list(const QString& mask);

    // RETR of remoteName on the open data connection, written to part from its position, where offset
    // bytes of the file already are. Returns the bytes the part holds then. A transfer that ends short
    // or with a refusal is an Error; one longer than expectedSize (when >= 0) sets *tooLong as well.
    qint64 retrieve(QTcpSocket& data, const QString& remoteName, QFile& part, qint64 offset,
                    qint64 expectedSize, bool* tooLong);

    // The part, complete, renamed over localPath.
    void replaceWithPart(QFile& part, const QString& localPath);

    void get(const QString& remoteName, const QString& localPath, qint64 expectedSize);

    qint64 getResuming(const QString& remoteName, const QString& localPath, const RemoteStamp& stamp);

    void put(const QString& localPath, const QString& remoteName);
};

} // namespace ftp
