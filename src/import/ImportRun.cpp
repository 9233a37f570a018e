/*
 * Runs an import body on a catalogue connection of its own, timing it, catching database errors
 * and adding the log's start and end lines. Also builds the message for a table of the wrong
 * layout.
 */
#include "ImportRun.h"

#include "ImportLog.h"

#include "platform/db/Connection.h"

#include <QElapsedTimer>

ImportOutcome runImportBody(const LoggedRun& where,
                            const std::function<ImportOutcome(db::Connection&, ImportLog&)>& body,
                            qint64& elapsedMs, QString& logPath, QString& error) {
    const bool logged = !where.logName.isEmpty();
    ImportLog log;
    if (logged)
        log.add(QStringLiteral("Начинаю импорт - ") + logStamp());
    QElapsedTimer clock;
    clock.start();
    ImportOutcome outcome = ImportOutcome::Failed;
    try {
        // The connection lives inside the try, so it is destroyed before the log is saved. A
        // failure to open it ends the run as Failed, like any other database error.
        db::Connection conn;
        conn.open(where.catalogueFile);
        outcome = body(conn, log);
    } catch (const db::Error& e) {
        outcome = ImportOutcome::Failed;
        error = e.message();
        log.add(e.message());
    }
    elapsedMs = clock.elapsed();
    // Without a log name no end lines are written, nothing is saved, and logPath stays as the
    // caller left it.
    if (!logged)
        return outcome;
    if (outcome == ImportOutcome::Cancelled)
        log.add(QStringLiteral("Импорт прерван пользователем - ") + logStamp());
    log.add(QStringLiteral("Импорт завершен - ") + logStamp());
    logPath = log.save(where.logFolder, where.logName);
    return outcome;
}

QString wrongLayoutText(const QString& head, const QString& needed, const QStringList& found) {
    QString text = head + QLatin1Char('\n') + needed;
    if (!found.isEmpty())
        text += QStringLiteral("\nВ таблице: ") + found.join(QStringLiteral(", ")) + QLatin1Char('.');
    return text;
}
