#include "TlsCertificate.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Runs openssl with arguments; its stdout, or a null array with error set.
QByteArray runOpenssl(const QStringList& arguments, QString& error) {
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
    const QString keyPath = dir.filePath(name + QStringLiteral(".key"));
    const QString certPath = dir.filePath(name + QStringLiteral(".crt"));
    runOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName,
                QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath},
               certificate.error);
    if (!certificate.error.isEmpty())
        return certificate;
    const QByteArray printed =
        runOpenssl({QStringLiteral("x509"), QStringLiteral("-in"), certPath, QStringLiteral("-noout"),
                    QStringLiteral("-fingerprint"), QStringLiteral("-sha256")},
                   certificate.error);
    // "sha256 Fingerprint=AB:CD:..." (OpenSSL 3) or "SHA256 Fingerprint=..." (1.1)
    const qsizetype equals = printed.indexOf('=');
    if (equals < 0) {
        certificate.error += QStringLiteral(" openssl x509 не вывел отпечаток");
        return certificate;
    }
    QFile key(keyPath);
    QFile cert(certPath);
    QFile pem(dir.filePath(name + QStringLiteral(".pem")));
    if (!key.open(QIODevice::ReadOnly) || !cert.open(QIODevice::ReadOnly) ||
        !pem.open(QIODevice::WriteOnly) || pem.write(cert.readAll() + key.readAll()) < 0) {
        certificate.error = QStringLiteral("Не удалось собрать ") + pem.fileName();
        return certificate;
    }
    certificate.pemPath = pem.fileName();
    certificate.fingerprint = QString::fromLatin1(printed.mid(equals + 1).trimmed());
    return certificate;
}
