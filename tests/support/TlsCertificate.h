#pragma once

#include <QString>

class QDir;

// A throwaway self-signed certificate for loopback TLS servers, made by `openssl req -x509`: one PEM file
// holding the certificate and its key (the form pyftpdlib and vsftpd both read), and its SHA-256 fingerprint
// as `openssl x509 -fingerprint -sha256` prints it ("AB:CD:...").
struct TlsCertificate {
    QString pemPath;     // empty when openssl failed; error says why
    QString fingerprint; // with colons, upper case
    QString error;

    // Made in folder as <name>.pem, for the common name commonName.
    static TlsCertificate make(const QString& folder, const QString& name,
                               const QString& commonName = QStringLiteral("127.0.0.1"));
    // Issued by authority (made by make(), whose certificate is <authority>.crt beside its PEM) for the
    // subject alternative name altName, e.g. "IP:127.0.0.1" or "DNS:ftp.example".
    static TlsCertificate issue(const QString& folder, const QString& name, const TlsCertificate& authority,
                                const QString& altName);
    QString certificatePath() const; // the certificate alone, <name>.crt
    bool isValid() const { return !pemPath.isEmpty() && !fingerprint.isEmpty(); }

private:
    static TlsCertificate finish(const QDir& dir, const QString& name);
};
