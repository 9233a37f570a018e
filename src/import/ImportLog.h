#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

struct SourceTable;

// The lines of one import run, written as a whole to a file of the home's "LOG" folder.
class ImportLog {
public:
    void add(const QString& line) { m_lines << line; }
    // One line per column: a tab, the column name, " = ", the value as text (empty for NULL).
    void addRowDump(const SourceTable& table, const QVariantList& row);
    const QStringList& lines() const { return m_lines; }

    // Writes the lines in Windows-1251 with CR LF ends to folder/fileName, creating the folder and
    // replacing an earlier log. Returns the file's path, or an empty text when it cannot be written.
    QString save(const QString& folder, const QString& fileName) const;

private:
    QStringList m_lines;
};

// The date and time of log lines: "dd.MM.yyyy HH:mm:ss".
QString logStamp(const QDateTime& when = QDateTime::currentDateTime());
// A run time in whole seconds as a time of day: "H:mm:ss".
QString runTimeText(qint64 elapsedMs);
// A source value as text; NULL is the empty text, numbers in C notation, dates as logStamp.
QString sourceText(const QVariant& value);
