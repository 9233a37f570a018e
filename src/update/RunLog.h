#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The log of an update run that goes to the distributor's server.

// The computer's first IPv4 address of an interface that is up and not loopback, in dotted form;
// "127.0.0.1" when there is none.
QString localIpAddress();

// What the seven header lines carry.
struct RunLogHeader {
    QDate date;
    QString dataVersion; // PARAMETR.VERSION
    QString ipAddress;
    QString customerCode;        // POK_ART
    QString customerCodeVersion; // POK_V
    QString branchCode;          // BRANCH
    QString branchName;          // BRANCH_DESCR
};

QStringList runLogHeaderLines(const RunLogHeader& header);
// "DownloadFrom: " remote " To: " local path.
QString downloadLine(const QString& remoteName, const QString& localPath);
// "DownloadTime: " and the elapsed time as a time of day.
QString downloadTimeLine(qint64 elapsedSeconds);

// Seconds as "hh:mm:ss"; whole days are dropped as a time of day drops them.
QString timeOfDayText(qint64 seconds);

// The log's file name: the customer's file stem and ".log", or the IP address and ".log" when the stem
// is "_" alone or would not make a plain file name.
QString runLogFileName(const QString& customerFileStem, const QString& ipAddress);

// Writes the lines whole as Windows-1251 text, each ended by CR LF, replacing the file. False with
// *error set when it cannot be written.
bool saveRunLog(const QString& path, const QStringList& lines, QString* error);
