/*
 * Turns a db::Error into the text the user reads. causeOf picks a Russian explanation from the
 * primary result code, or from SQLite's "no such table" message, and userMessage puts it above
 * SQLite's own text.
 */
#include "ErrorText.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace db {

namespace {

QString causeOf(const Error& error) {
    // Extended codes keep the primary code in their low byte, so masking maps, say,
    // SQLITE_READONLY_DBMOVED to SQLITE_READONLY.
    switch (error.code() & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("Файл не является базой данных.");
    case SQLITE_CORRUPT:
        return QStringLiteral("Файл базы данных повреждён. Восстановите базу данных из резервной копии.");
    case SQLITE_READONLY:
        return readOnlyDatabaseText();
    case SQLITE_CANTOPEN:
        return QStringLiteral("Не удалось открыть файл базы данных: файла нет или нет права его читать.");
    case SQLITE_PERM:
        return QStringLiteral("Нет права доступа к файлу базы данных.");
    case SQLITE_FULL:
        return QStringLiteral("Недостаточно места на диске.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("База данных занята другой программой. Повторите попытку позже.");
    case SQLITE_IOERR:
        return QStringLiteral("Ошибка чтения или записи файла базы данных.");
    default:
        break;
    }
    // Used only when the code explained nothing; the pattern is compiled once and captures the
    // table name up to the first whitespace.
    static const QRegularExpression noTable(QStringLiteral("^no such table: (\\S+)"));
    const QRegularExpressionMatch table = noTable.match(error.message());
    if (table.hasMatch())
        return QStringLiteral("В базе данных нет таблицы %1: файл создан не этой программой или повреждён.")
            .arg(table.captured(1));
    // An empty cause makes userMessage show SQLite's text alone.
    return {};
}

} // namespace

QString readOnlyDatabaseText() {
    return QStringLiteral("База данных доступна только для чтения: изменения не сохраняются.");
}

QString userMessage(const Error& error) {
    const QString cause = causeOf(error);
    return cause.isEmpty() ? error.message() : cause + QLatin1Char('\n') + error.message();
}

} // namespace db
