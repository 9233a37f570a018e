#pragma once

#include "platform/db/Connection.h"
#include "platform/text/Cp1251.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QVariantList>
#include <QtTest>

// Writes an SQLite source file holding one table with the given columns (no declared types) and rows.
inline void writeSqliteSource(const QString& path, const QString& table, const QStringList& columns,
                              const QList<QVariantList>& rows) {
    db::Connection c;
    c.open(path, true);
    QStringList quoted;
    QStringList params;
    for (int i = 0; i < columns.size(); ++i) {
        quoted << QLatin1Char('"') + columns[i] + QLatin1Char('"');
        params << QStringLiteral(":p%1").arg(i);
    }
    c.execScript(QStringLiteral("create table \"%1\"(%2)").arg(table, quoted.join(QLatin1Char(','))));
    c.begin();
    for (const QVariantList& row : rows) {
        QVariantMap values;
        for (int i = 0; i < row.size(); ++i)
            values.insert(QStringLiteral("p%1").arg(i), row[i]);
        c.execute(QStringLiteral("insert into \"%1\" values(%2)").arg(table, params.join(QLatin1Char(','))),
                  values);
    }
    c.commit();
}

// Log lines with their date-and-time stamps replaced by "<stamp>".
inline QStringList withoutStamps(QStringList lines) {
    static const QRegularExpression stamp(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d"));
    for (QString& l : lines)
        l.replace(stamp, QStringLiteral("<stamp>"));
    return lines;
}

// The lines of a log file of the home's LOG folder, stamps replaced; empty when there is no file.
inline QStringList savedImportLog(const QString& home, const QString& name) {
    QFile f(QDir(home).filePath(QStringLiteral("LOG/") + name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = fromAnsi(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return withoutStamps(lines);
}
