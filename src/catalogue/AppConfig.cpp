/*
 * Reads the distributor's web address and FTP endpoint from the ini file in the home folder, and
 * fills in defaults for missing or invalid values. It also writes back two things the FTP session
 * learns: the hosts that have spoken TLS, and an accepted certificate fingerprint.
 * distributorFtpEndpoint hands the session two callbacks: one adds the host to the TLS list, and
 * the other asks the user about an unverified certificate and stores its fingerprint on a yes.
 * Each write opens the file anew, syncs it and only logs a warning when the status is not NoError.
 */
#include "AppConfig.h"

#include "platform/desktop/Prompts.h"

#include <QDir>
#include <QMutex>
#include <QSettings>

#include <memory>

namespace {

const QString kTlsSpokenKey = QStringLiteral("Ftp/TlsSpoken");

QString hostWithPortText(const QString& host, quint16 port) {
    // Port 21 is left out of the server text shown to the user: host "ftp" with port 2121 reads
    // "ftp:2121", and with port 21 just "ftp".
    return port == 21 ? host : host + QLatin1Char(':') + QString::number(port);
}

void rememberTlsSpoken(const QString& home, const QString& host) {
    QSettings ini(appConfigPath(home), QSettings::IniFormat);
    QStringList hosts = ini.value(kTlsSpokenKey).toStringList();
    // The case-insensitive check keeps the list free of entries that differ only in case, and a
    // host already listed causes no write at all.
    if (hosts.contains(host, Qt::CaseInsensitive))
        return;
    hosts << host;
    ini.setValue(kTlsSpokenKey, hosts);
    ini.sync();
    // A failed write is only logged, so the session goes on and the host is simply not marked for
    // later runs.
    if (ini.status() != QSettings::NoError)
        qWarning("velotrix.ini: the mark of a TLS server was not written");
}

// The certificate a question of this endpoint (or a copy of it) accepted during this run.
struct AcceptedCertificate {
    // The callback holding this struct may be copied with the endpoint and called from more than
    // one thread, so the fingerprint is read and written only under this lock.
    QMutex mutex;
    QString fingerprint;
};

bool askAboutCertificate(const QString& home, const QString& server, AcceptedCertificate& accepted,
                         const QString& fingerprint) {
    {
        // The lock is held only for the comparison and released before the question, so a prompt
        // waiting for the user does not block other callers.
        const QMutexLocker lock(&accepted.mutex);
        if (accepted.fingerprint == fingerprint)
            return true;
    }
    const QString text =
        QStringLiteral("Сертификат фтп-сервера %1 не подтверждён центрами сертификации системы.\n\n"
                       "Отпечаток SHA-256:\n%2\n\n"
                       "Сверьте его с отпечатком, который сообщил дистрибьютор. Принять этот сертификат? "
                       "Отпечаток будет записан в %3, и следующие соединения примут сертификат без вопроса.")
            .arg(server, fingerprint, QDir::toNativeSeparators(appConfigPath(home)));
    // Any answer but Yes, including closing the question, rejects the certificate.
    if (Prompts::instance().question(text, QStringLiteral("Сертификат сервера"),
                                     Prompts::Buttons::YesNoDefaultNo) != Prompts::Answer::Yes)
        return false;
    // The file is written before the in-memory copy is set; a failed file write only warns, so the
    // certificate is still accepted for the rest of this run.
    storeFtpFingerprint(home, fingerprint);
    const QMutexLocker lock(&accepted.mutex);
    accepted.fingerprint = fingerprint;
    return true;
}

} // namespace

QString appConfigPath(const QString& home) {
    return QDir(home).filePath(QStringLiteral("velotrix.ini"));
}

QString distributorWebAddress(const QString& home) {
    const QSettings ini(appConfigPath(home), QSettings::IniFormat);
    const QString address = ini.value(QStringLiteral("Distributor/WebAddress")).toString().trimmed();
    // A missing, empty or whitespace-only address falls back to the built-in address.
    return address.isEmpty() ? QStringLiteral("https://velotrix.example/") : address;
}

ftp::Endpoint distributorFtpEndpoint(const QString& home) {
    const QSettings ini(appConfigPath(home), QSettings::IniFormat);
    ftp::Endpoint endpoint;
    endpoint.host = ini.value(QStringLiteral("Ftp/Host")).toString().trimmed();
    bool ok = false;
    const int port = ini.value(QStringLiteral("Ftp/Port"), 21).toInt(&ok);
    // An unparsable, zero, negative or too large value falls back to 21, for example "70000" or
    // "abc" both give 21.
    endpoint.port = ok && port > 0 && port < 65536 ? quint16(port) : quint16(21);
    endpoint.user = ini.value(QStringLiteral("Ftp/User"), QStringLiteral("Velotrix")).toString();
    endpoint.password = ini.value(QStringLiteral("Ftp/Password"), QStringLiteral("q7Hn3wZa")).toString();
    const int timeout = ini.value(QStringLiteral("Ftp/TimeoutMs"), 10000).toInt(&ok);
    // A zero, negative or unparsable timeout falls back to 10000 ms, just as the rate falls back
    // to 1024 below.
    endpoint.timeoutMs = ok && timeout > 0 ? timeout : 10000;
    const qint64 minRate = ini.value(QStringLiteral("Ftp/MinRateBytesPerSec"), 1024).toLongLong(&ok);
    endpoint.minRateBytesPerSec = ok && minRate > 0 ? minRate : 1024;
    endpoint.tls = ftp::tlsModeFromName(ini.value(QStringLiteral("Ftp/Tls")).toString());
    endpoint.fingerprint = ini.value(QStringLiteral("Ftp/Fingerprint")).toString();
    // The mark names the host: the distributor's server stays the same on another port.
    const QString host = endpoint.host;
    endpoint.tlsSpokenBefore = ini.value(kTlsSpokenKey).toStringList().contains(host, Qt::CaseInsensitive);
    // home and host are captured by value, so the callback stays valid after this function and its
    // arguments are gone.
    endpoint.rememberTlsSpoken = [home, host] { rememberTlsSpoken(home, host); };
    const QString server = hostWithPortText(endpoint.host, endpoint.port);
    endpoint.acceptCertificate =
        [home, server, accepted = std::make_shared<AcceptedCertificate>()](const QString& fingerprint) {
            return askAboutCertificate(home, server, *accepted, fingerprint);
        };
    return endpoint;
}

void storeFtpFingerprint(const QString& home, const QString& fingerprint) {
    QSettings ini(appConfigPath(home), QSettings::IniFormat);
    // Overwrites any earlier fingerprint: the file holds one accepted certificate at a time.
    ini.setValue(QStringLiteral("Ftp/Fingerprint"), fingerprint);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        qWarning("velotrix.ini: the accepted certificate was not written");
}
