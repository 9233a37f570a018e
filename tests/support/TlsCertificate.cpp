/*
 * Builds short-lived TLS certificates for loopback test servers by running the openssl
 * command-line tool. make() produces a self-signed certificate and issue() one signed by such a
 * certificate. Both write <name>.key and <name>.crt into the folder and then hand over to
 * finish(), which reads the SHA-256 fingerprint and joins certificate and key into <name>.pem. A
 * failure at any step ends the chain early with only the error filled in, so callers check
 * isValid() or error. issue() finds the authority's key and certificate by swapping the extension
 * of its pemPath.
 */
#include "TlsCertificate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Runs openssl with arguments; its stdout, or a null array with error set.
QByteArray runOpenssl(const QStringList& arguments, QString& error) {
    // Waits up to a minute; a timeout, a crash or a nonzero exit all count as failure, and the
    // error names the openssl subcommand (the first argument) along with its stderr.
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error = QStringLiteral("openssl %1: %2 %3")
                    .arg(arguments.value(0), process.errorString(),
                         QString::fromLocal8Bit(process.readAllStandardError()));
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace

TlsCertificate TlsCertificate::make(const QString& folder, const QString& name, const QString& commonName) {
    TlsCertificate certificate;
    const QDir dir(folder);
    // Writes an unencrypted key (-nodes) and a certificate valid for two days, with the subject CN
    // set to commonName.
    runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName,
                QStringLiteral("-keyout"), dir.filePath(name + QStringLiteral(".key")),
                QStringLiteral("-out"), dir.filePath(name + QStringLiteral(".crt"))},
               certificate.error);
    if (!certificate.error.isEmpty())
        return certificate;
    return finish(dir, name);
}

// The extension file has to be on disk before the signing step, because openssl x509 -req reads
// subjectAltName only through -extfile.
TlsCertificate TlsCertificate::issue(const QString& folder, const QString& name,
                                     const TlsCertificate& authority, const QString& altName) {
    TlsCertificate certificate;
    const QDir dir(folder);
    const QString keyPath = dir.filePath(name + QStringLiteral(".key"));
    const QString requestPath = dir.filePath(name + QStringLiteral(".csr"));
    const QString extensionsPath = dir.filePath(name + QStringLiteral(".ext"));
    QFile extensions(extensionsPath);
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write(QStringLiteral("subjectAltName=%1\n").arg(altName).toUtf8()) < 0) {
        certificate.error = QStringLiteral("Не удалось записать ") + extensionsPath;
        return certificate;
    }
    extensions.close();
    // The request's CN is the name itself; what clients check comes from the altName in the
    // extension file.
    runOpenssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
                QStringLiteral("/CN=") + name, QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"),
                requestPath},
               certificate.error);
    if (!certificate.error.isEmpty())
        return certificate;
    // The authority's key lies beside its PEM under the same base name: for ".../ca.pem" this
    // gives ".../ca.key".
    const QString authorityKey =
        QFileInfo(authority.pemPath)
            .dir()
            .filePath(QFileInfo(authority.pemPath).completeBaseName() + QStringLiteral(".key"));
    // -CAcreateserial writes a serial file beside the authority's certificate on first use, so the
    // same authority can sign several certificates.
    runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), requestPath,
                QStringLiteral("-CA"), authority.certificatePath(), QStringLiteral("-CAkey"), authorityKey,
                QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-extfile"), extensionsPath, QStringLiteral("-out"),
                dir.filePath(name + QStringLiteral(".crt"))},
               certificate.error);
    if (!certificate.error.isEmpty())
        return certificate;
    return finish(dir, name);
}

// Derived from pemPath: "/tmp/x/srv.pem" gives "/tmp/x/srv.crt"; with an empty pemPath the result
// is not a real certificate path.
QString TlsCertificate::certificatePath() const {
    const QFileInfo pem(pemPath);
    return pem.dir().filePath(pem.completeBaseName() + QStringLiteral(".crt"));
}

// The PEM of <name>.crt and <name>.key, and the certificate's fingerprint.
TlsCertificate TlsCertificate::finish(const QDir& dir, const QString& name) {
    // A fresh result, so an error from make() or issue() never reaches here; those return before
    // calling finish().
    TlsCertificate certificate;
    const QString keyPath = dir.filePath(name + QStringLiteral(".key"));
    const QString certPath = dir.filePath(name + QStringLiteral(".crt"));
    const QByteArray printed =
        runOpenssl({QStringLiteral("x509"), QStringLiteral("-in"), certPath, QStringLiteral("-noout"),
                    QStringLiteral("-fingerprint"), QStringLiteral("-sha256")},
                   certificate.error);
    // "sha256 Fingerprint=AB:CD:..." (OpenSSL 3) or "SHA256 Fingerprint=..." (1.1)
    const qsizetype equals = printed.indexOf('=');
    // When openssl failed, printed is empty and there is no '='; the note is appended to openssl's
    // own message rather than replacing it.
    if (equals < 0) {
        certificate.error += QStringLiteral(" openssl x509 не вывел отпечаток");
        return certificate;
    }
    QFile key(keyPath);
    QFile cert(certPath);
    QFile pem(dir.filePath(name + QStringLiteral(".pem")));
    // Certificate first, key second, in one file; the whole of each is read, so their PEM headers
    // stay intact.
    if (!key.open(QIODevice::ReadOnly) || !cert.open(QIODevice::ReadOnly) ||
        !pem.open(QIODevice::WriteOnly) || pem.write(cert.readAll() + key.readAll()) < 0) {
        certificate.error = QStringLiteral("Не удалось собрать ") + pem.fileName();
        return certificate;
    }
    certificate.pemPath = pem.fileName();
    // Everything after '=' with the newline trimmed: "sha256 Fingerprint=AB:CD\n" gives "AB:CD".
    certificate.fingerprint = QString::fromLatin1(printed.mid(equals + 1).trimmed());
    return certificate;
}
