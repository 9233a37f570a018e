#pragma once

#include "platform/AppError.h"
#include "platform/ftp/FtpResume.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class WorkerContext;

namespace ftp {

// The login styles of FTP proxies; the names are the ones users' databases hold.
enum class ProxyMode { None, HttpProxyWithFtp, UserSite, UserPass, Site, Transparent, Open };

// The mode whose name equals `name` exactly; any other text gives None.
ProxyMode proxyModeFromName(const QString& name);
QString proxyModeName(ProxyMode mode);

struct Proxy {
    ProxyMode mode = ProxyMode::None;
    QString host;
    quint16 port = 0;
    QString user;
    QString password;
    // The proxy is used only with a mode other than None and a host.
    bool inUse() const { return mode != ProxyMode::None && !host.isEmpty(); }
};

// [Ftp] Tls: Auto asks the server for TLS (AUTH TLS) and goes on in plain only when it refuses the command
// (5xx) and TLS was never spoken with it before; Required refuses a server without TLS; Off never asks.
enum class TlsMode { Auto, Required, Off };

// "auto" (or nothing), "required" or "off", any case and blanks around; any other text gives Required, so
// that a mistyped setting never sends in plain.
TlsMode tlsModeFromName(const QString& name);

// A SHA-256 fingerprint as 64 upper-case hex digits, from the text `openssl x509 -fingerprint -sha256`
// prints (with or without its "sha256 Fingerprint=" lead and the colons, any case); empty when the text is
// no such fingerprint.
QString normalizedFingerprint(const QString& text);
// normalizedFingerprint()'s 64 hex digits as "AB:CD:...", the way openssl prints them.
QString fingerprintText(const QString& normalized);

struct Endpoint {
    QString host;
    quint16 port = 21;
    QString user;
    QString password;
    int timeoutMs = 10000; // connect (TCP and greeting) and every reply wait
    // A transfer may take at most timeoutMs plus its size (or the bytes moved so far, when larger or the
    // size is unknown) at this rate, however steadily its bytes trickle.
    qint64 minRateBytesPerSec = 1024;
    Proxy proxy;

    TlsMode tls = TlsMode::Auto;
    // The accepted certificate's SHA-256 ([Ftp] Fingerprint), for a server whose certificate the system's
    // authorities do not vouch for; any form normalizedFingerprint() reads.
    QString fingerprint;
    // This home has spoken TLS with this server before: a plain answer to AUTH is then refused.
    bool tlsSpokenBefore = false;
    // Called on the session's thread the first time TLS was established while tlsSpokenBefore is false,
    // to keep the mark. May be empty.
    std::function<void()> rememberTlsSpoken;
    // Asked with the fingerprint ("AB:CD:...") of a certificate that is neither vouched for nor pinned;
    // true accepts it for this connection (the callee keeps the pin). Empty: such a certificate is refused.
    std::function<bool(const QString& fingerprint)> acceptCertificate;
};

// The endpoint for a session on context's worker: its certificate question runs on the worker's owner thread
// (WorkerContext::ask, which may show a dialog); a question dropped by a cancel answers no.
Endpoint questionsThrough(WorkerContext& context, Endpoint endpoint);

struct ListEntry {
    QString name; // decoded from UTF-8
    qint64 size = 0;
    QDateTime modified; // UTC when the server gives seconds (MLSD, MDTM); else as listed
    bool isDirectory = false;
};

// An FTP failure. what() is a message for the user (Russian where it is ours, the server's reply text
// where the server refused); it never contains a password.
class Error : public AppError {
public:
    Error(const QString& message, int replyCode = 0);
    int replyCode() const { return m_replyCode; }

private:
    int m_replyCode;
};

// Thrown when cancel() stopped an operation.
class Cancelled : public Error {
public:
    Cancelled();
};

// Bounds on what a server can make the session hold: a listing, one control line, one (multi-line) reply.
inline constexpr qint64 kMaxListingBytes = 64LL * 1024 * 1024;
inline constexpr qint64 kMaxControlLineBytes = 64 * 1024;
inline constexpr qint64 kMaxReplyBytes = 1024 * 1024;

// (bytes done, bytes expected or -1)
using ProgressCallback = std::function<void(qint64, qint64)>;

// A synchronous FTP client for a worker thread: every call blocks until the server answered, the
// time-out passed or cancel() was called. Create, use and destroy it on one thread; cancel() may be
// called from any thread. Passive transfers only (EPSV, then PASV), binary type.
class FtpSession {
public:
    explicit FtpSession(Endpoint endpoint);
    ~FtpSession(); // sends QUIT when still connected, never throws
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Connects (through the proxy when one is in use), turns TLS on as the endpoint's mode asks (AUTH TLS,
    // PBSZ 0, PROT P; the certificate checked before USER is sent), logs in, sets TYPE I, reads FEAT and
    // turns UTF-8 on when the server offers it.
    void connectToServer();
    bool isConnected() const;
    // Whether the control connection (and so every data connection) is encrypted.
    bool isEncrypted() const;

    // Entries of the current directory whose names match the wildcard mask ("*", "?"; "*.*" matches
    // every name), case-sensitively. MLSD when the server offers MLST, else LIST parsed here. A listing
    // beyond kMaxListingBytes ends in an Error.
    QList<ListEntry> list(const QString& mask = QStringLiteral("*"));

    // Downloads into a temporary file beside localPath and renames it over localPath only when the
    // transfer completed and, when expectedSize >= 0, gave that many bytes; on any failure the old
    // localPath is untouched and the temporary file removed.
    void get(const QString& remoteName, const QString& localPath, qint64 expectedSize = -1);
    // Downloads like get(), going on where an earlier call for the same file broke off: a transfer that
    // fails keeps what arrived (partPath(localPath), with the stamp beside it) and a later call with the
    // same stamp sends REST with the bytes held before RETR, or starts over when the server does not answer
    // 350. A part of another stamp is dropped first. Only a file of exactly stamp.size bytes replaces
    // localPath; a longer one drops the part. A stamp that cannot resume (no time) never keeps a part. A
    // second session fetching the same localPath at the same time fails. Returns the offset the transfer
    // went on from (0: from the start).
    qint64 getResuming(const QString& remoteName, const QString& localPath, const RemoteStamp& stamp);
    void put(const QString& localPath, const QString& remoteName);
    void cwd(const QString& directory);
    void dele(const QString& remoteName);
    // RNFR then RNTO. A server without renaming answers RNFR with 500, 502 or 504 (the Error's replyCode).
    void rename(const QString& from, const QString& to);
    void noop();
    // Waits ms with the session kept; cancel() ends the wait with Cancelled.
    void pause(int ms);
    QDateTime mdtm(const QString& remoteName); // UTC
    void quit();                               // QUIT, then disconnect; harmless when not connected

    void setProgressCallback(ProgressCallback callback);
    // Control lines as sent and received, for a run log; PASS arguments are replaced by "***".
    void setTraceCallback(std::function<void(const QString&)> callback);
    void cancel();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace ftp
