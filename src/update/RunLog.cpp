/*
 * Builds the lines of the update run log and saves them. Helpers supply the header fields, the
 * download lines, times and the file name. saveRunLog encodes each line with toAnsi, ends it with
 * CRLF, and writes everything through QSaveFile.
 */
#include "RunLog.h"

#include "catalogue/HomeFolder.h"

#include "UpdateFileMap.h"
#include "platform/text/Cp1251.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSaveFile>
#include <QTime>

QString localIpAddress() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                return a.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

QStringList runLogHeaderLines(const RunLogHeader& h) {
    return {
        QStringLiteral("Date=") + h.date.toString(QStringLiteral("dd.MM.yyyy")),
        QStringLiteral("Version=") + h.dataVersion,
        QStringLiteral("IP=") + h.ipAddress,
        QStringLiteral("Art=") + h.customerCode,
        QStringLiteral("Ver=") + h.customerCodeVersion,
        QStringLiteral("Branch=") + h.branchCode,
        QStringLiteral("BranchDescr=") + h.branchName,
    };
}

QString downloadLine(const QString& remoteName, const QString& localPath) {
    return QStringLiteral("DownloadFrom: ") + remoteName + QStringLiteral(" To: ") + localPath;
}

QString downloadTimeLine(qint64 elapsedSeconds) {
    return QStringLiteral("DownloadTime: ") + timeOfDayText(elapsedSeconds);
}

QString timeOfDayText(qint64 seconds) {
    // Wraps any count into one day. For example, 90000 becomes 3600, shown as 01:00:00, and -60
    // becomes 86340, shown as 23:59:00.
    const qint64 inDay = ((seconds % 86400) + 86400) % 86400;
    return QTime(0, 0).addSecs(int(inDay)).toString(QStringLiteral("hh:mm:ss"));
}

QString runLogFileName(const QString& customerFileStem, const QString& ipAddress) {
    // A stem of "_" means the IP address is used instead. A stem that fails isPlainFileName also
    // falls back to the IP address.
    const QString stem = customerFileStem == QLatin1String("_") ? ipAddress : customerFileStem;
    const QString name = stem + QStringLiteral(".log");
    return isPlainFileName(stem) ? name : ipAddress + QStringLiteral(".log");
}

bool saveRunLog(const QString& path, const QStringList& lines, QString* error) {
    QByteArray text;
    for (const QString& line : lines)
        text += toAnsi(line) + "\r\n";
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit. A short write counts as failure, and error
    // must not be null.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        *error = QStringLiteral("Не удалось записать журнал обновления %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
