/*
 * Collects an import's log lines, saves them, and turns source values into log text: row dumps,
 * timestamps and run times.
 */
#include "ImportLog.h"

#include "platform/mdb/SourceDatabase.h"
#include "platform/text/Cp1251.h"

#include <QDir>
#include <QSaveFile>
#include <QTime>

void ImportLog::addRowDump(const SourceTable& table, const QVariantList& row) {
    // If a row has fewer values than the table has columns, the missing ones are dumped as empty.
    for (int i = 0; i < table.columns.size(); ++i)
        add(QLatin1Char('\t') + table.columns[i] + QStringLiteral(" = ") +
            (i < row.size() ? sourceText(row[i]) : QString()));
}

QString ImportLog::save(const QString& folder, const QString& fileName) const {
    if (!QDir().mkpath(folder))
        return {};
    const QString path = QDir(folder).filePath(fileName);
    // QSaveFile writes to a temporary file and replaces folder/fileName only on commit, so a
    // failed write leaves an earlier log in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray bytes;
    for (const QString& line : m_lines)
        bytes += toAnsi(line) + "\r\n";
    file.write(bytes);
    return file.commit() ? path : QString();
}

QString logStamp(const QDateTime& when) {
    return when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString runTimeText(qint64 elapsedMs) {
    // 3725000 ms gives 3725 s and "1:02:05"; the hours are taken modulo 24.
    const qint64 s = elapsedMs / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg((s / 3600) % 24)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString sourceText(const QVariant& value) {
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return logStamp(value.toDateTime());
    case QMetaType::Double:
        // Fifteen significant digits, so 0.1 + 0.2 shows as "0.3".
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}
