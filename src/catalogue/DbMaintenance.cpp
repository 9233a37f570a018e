#include "DbMaintenance.h"

#include "Catalogue.h"
#include "DatabaseFiles.h"
#include "HomeFolder.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/mdb/SourceDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString dbFolder(const QString& home) {
    return QFileInfo(databasePath(home)).absolutePath();
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool renameReplacing(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Journals of a database file, the -wal first: a -shm without its -wal is only a stale index.
bool removeJournals(const QString& dbFile) {
    bool ok = true;
    for (const QString& suffix : databaseJournalSuffixes()) {
        const QString path = dbFile + suffix;
        if (QFileInfo(path).isFile() && !QFile::remove(path))
            ok = false;
    }
    return ok;
}

bool hasJournal(const QString& dbFile) {
    return QFileInfo::exists(dbFile + QStringLiteral("-wal")) ||
           QFileInfo::exists(dbFile + QStringLiteral("-journal"));
}

void removeDatabaseFile(const QString& dbFile) {
    if (QFileInfo(dbFile).isFile())
        QFile::remove(dbFile);
    removeJournals(dbFile);
}

[[noreturn]] void failCompaction(const QString& reason, int code = 0, const QString& sql = {}) {
    throw db::Error(QStringLiteral("Не удалось сжать базу данных: ") + reason, code, sql);
}

[[noreturn]] void failRestore(const QString& reason) {
    throw db::Error(QStringLiteral("Не удалось восстановить базу данных: ") + reason);
}

// Copies source to target (which is replaced) and flushes it to disk; throws with a reason.
void copyToDisk(QFile& source, const QString& target) {
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        failRestore(out.errorString());
    QByteArray chunk;
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size())
            failRestore(out.errorString());
    }
    if (source.error() != QFile::NoError)
        failRestore(source.errorString());
    if (!out.flush() || ::fsync(out.handle()) != 0)
        failRestore(out.errorString());
    out.close();
}

} // namespace

QString compactTargetPath(const QString& home) {
    return dbFolder(home) + QStringLiteral("/db2.db");
}

QString backupDatabasePath(const QString& home) {
    return dbFolder(home) + QStringLiteral("/BackUp/DataBase.db");
}

QString oldDatabasePath(const QString& home) {
    return dbFolder(home) + QStringLiteral("/db1.db");
}

QString oldAccessDatabasePath(const QString& home) {
    return dbFolder(home) + QStringLiteral("/db1.mdb");
}

QString previousVersionDatabasePath(const QString& home) {
    for (const QString& path : {oldDatabasePath(home), oldAccessDatabasePath(home)}) {
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

void compactWithBackup(const QString& home) {
    const QString folder = dbFolder(home);
    const QString working = databasePath(home);
    const QString target = compactTargetPath(home);
    const QString backup = backupDatabasePath(home);

    removeDatabaseFile(target);
    if (QFileInfo::exists(target))
        failCompaction(QStringLiteral("файл %1 не удаётся удалить").arg(QDir::toNativeSeparators(target)));

    QString failure;
    int code = 0;
    QString sql;
    try {
        // Opening the source applies its own leftover journal, and closing the last connection
        // checkpoints and removes it, so the copy and the file moved to the backup hold the same data.
        db::Connection source;
        source.open(working);
        source.execute(QStringLiteral("VACUUM INTO :TARGET"), {{QStringLiteral("TARGET"), target}});
        source.close();
        // The number index keeps deleted entries until its segments are merged: merged in the copy, which
        // is then packed once more, the working file stays as it was for the backup.
        db::Connection copy;
        copy.open(target);
        // The numbers' change log only spares a reader of older numbers a read anew: the copy starts
        // without it (the counter stays, so an order read at its value stays current).
        if (copy.scalar(QStringLiteral("select count(*) from sqlite_master where name='ITEMS_NUM_LOG'"))
                .toInt())
            copy.execute(QStringLiteral("DELETE FROM ITEMS_NUM_LOG"));
        if (copy.scalar(QStringLiteral("select count(*) from sqlite_master where name='ITEMS_NUM_KEY'"))
                .toInt()) {
            copy.execute(QStringLiteral("INSERT INTO ITEMS_NUM_KEY(ITEMS_NUM_KEY) VALUES('optimize')"));
            copy.execScript(QStringLiteral("VACUUM"));
        }
        copy.close();
    } catch (const db::Error& e) {
        failure = e.message();
        code = e.code();
        sql = e.sql();
    }
    if (failure.isEmpty() && !syncPath(target, false))
        failure = systemError();
    if (failure.isEmpty() && hasJournal(working))
        failure = QStringLiteral("база данных открыта другим подключением");
    if (!failure.isEmpty()) {
        removeDatabaseFile(target);
        failCompaction(failure, code, sql);
    }
    QFile::remove(working + QStringLiteral("-shm"));

    // The moves report nothing when they fail, but never leave the home without a working file.
    QDir(folder).mkpath(QStringLiteral("BackUp"));
    // A journal left beside the old backup would be applied to the file that replaces it.
    removeJournals(backup);
    if (!renameReplacing(working, backup)) {
        removeDatabaseFile(target);
        return;
    }
    if (!renameReplacing(target, working)) {
        renameReplacing(backup, working);
        removeDatabaseFile(target);
        syncPath(folder, true);
        return;
    }
    syncPath(folder, true);
    syncPath(QFileInfo(backup).absolutePath(), true);
}

bool restoreBackup(const QString& home) {
    const QString folder = dbFolder(home);
    const QString working = databasePath(home);
    const QString backup = backupDatabasePath(home);
    if (!QFileInfo(backup).isFile())
        return false;

    QFile source(backup);
    if (!source.open(QIODevice::ReadOnly))
        failRestore(source.errorString());
    static const QByteArray kMagic("SQLite format 3\0", 16);
    if (source.peek(kMagic.size()) != kMagic)
        failRestore(QStringLiteral("резервная копия %1 не является базой данных")
                        .arg(QDir::toNativeSeparators(backup)));

    const QString temporary = working + QStringLiteral(".restore");
    struct RemoveOnFailure {
        QString path;
        bool armed = true;
        ~RemoveOnFailure() {
            if (armed)
                QFile::remove(path);
        }
    } guard{temporary};

    copyToDisk(source, temporary);
    // The working file's journals must not be applied to the copy that replaces it.
    if (!removeJournals(working) || hasJournal(working))
        failRestore(QStringLiteral("не удаётся удалить журнал рабочей базы данных"));
    if (!renameReplacing(temporary, working))
        failRestore(systemError());
    guard.armed = false;
    syncPath(folder, true);
    return true;
}

namespace {

// An old DATA value as a date-time; NULL stays NULL. Throws db::Error for text that is no date.
QVariant oldDateTime(const db::Field& field) {
    if (field.isNull())
        return {};
    if (field.value().typeId() == QMetaType::QDateTime)
        return field.value();
    const QString text = field.asString().trimmed();
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid())
        value = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!value.isValid())
        value = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!value.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            value = date.startOfDay();
    }
    if (!value.isValid())
        throw db::Error(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return value;
}

// The rows of one table of the previous version's file, whether that is an SQLite or an Access file.
class OldTable {
public:
    // Reads the table named case-insensitively among names; a missing or unreadable table has no
    // columns and no rows, as a query that failed to open.
    OldTable(SourceDatabase& source, const QStringList& names, const QString& name) {
        for (const QString& candidate : names) {
            if (candidate.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            try {
                m_table = source.readTable(candidate);
            } catch (const SourceError&) {
                m_table = SourceTable();
            }
            break;
        }
    }

    bool hasColumns(const QStringList& columns) const {
        for (const QString& column : columns) {
            if (m_table.columnIndex(column) < 0)
                return false;
        }
        return true;
    }
    size_t rowCount() const { return m_table.rows.size(); }
    // The row's value of a column that hasColumns() confirmed.
    db::Field field(size_t row, const QString& column) const {
        return db::Field(m_table.rows[row].value(m_table.columnIndex(column)));
    }

private:
    SourceTable m_table;
};

void copyParameters(const OldTable& old, db::Command& cmd) {
    static const QStringList kColumns = {
        QStringLiteral("NAME"),     QStringLiteral("POK_ART"),      QStringLiteral("POK_V"),
        QStringLiteral("BRANCH"),   QStringLiteral("BRANCH_DESCR"), QStringLiteral("POST_KOD"),
        QStringLiteral("CITY"),     QStringLiteral("ADRESS"),       QStringLiteral("PHONE"),
        QStringLiteral("EMAIL"),    QStringLiteral("SMTP_SERVER"),  QStringLiteral("SERVER_PORT"),
        QStringLiteral("RECIPIENT")};
    // An old table without a row has nothing to carry over; the delivered values stay.
    if (old.rowCount() == 0)
        return;
    for (const QString& column : kColumns) {
        if (!old.hasColumns({column}))
            continue;
        cmd.setSql(QStringLiteral("UPDATE PARAMETR SET ") + column + QStringLiteral(" =:") + column);
        cmd.clearParams();
        cmd.setParam(column, old.field(0, column).asString());
        cmd.execute();
    }
}

void copyOrders(db::Connection& work, const OldTable& old, db::Command& cmd) {
    if (!old.hasColumns({QStringLiteral("ID"), QStringLiteral("DATA"), QStringLiteral("STATUS"),
                         QStringLiteral("SUM_VAL"), QStringLiteral("SUM_CONF"), QStringLiteral("NUM")}))
        return;
    work.begin();
    cmd.setSql(QStringLiteral("INSERT INTO ZAKAZ(ID, DATA, STATUS, SUM_VAL, SUM_CONF, NUM) "
                              "VALUES(:ID, :DATA, :STATUS, :SUM_VAL, :SUM_CONF, :NUM)"));
    for (size_t row = 0; row < old.rowCount(); ++row) {
        cmd.clearParams();
        cmd.setParam(QStringLiteral("ID"), old.field(row, QStringLiteral("ID")).asInt());
        cmd.setParam(QStringLiteral("DATA"), oldDateTime(old.field(row, QStringLiteral("DATA"))));
        cmd.setParam(QStringLiteral("STATUS"), old.field(row, QStringLiteral("STATUS")).asInt());
        cmd.setParam(QStringLiteral("SUM_VAL"), old.field(row, QStringLiteral("SUM_VAL")).asDouble());
        cmd.setParam(QStringLiteral("SUM_CONF"), old.field(row, QStringLiteral("SUM_CONF")).asDouble());
        // The invoice number goes over as text: read as a number, a text value such as "СЧ-17" or an
        // empty one would end the migration.
        const db::Field num = old.field(row, QStringLiteral("NUM"));
        cmd.setParam(QStringLiteral("NUM"), num.isNull() ? QVariant() : QVariant(num.asString()));
        cmd.execute();
    }
    work.commit();
}

void copyOrderLines(db::Connection& work, const OldTable& old, db::Command& cmd) {
    static const QStringList kIntegers = {QStringLiteral("ID"), QStringLiteral("ID_ZAKAZA"),
                                          QStringLiteral("ID_ITEM")};
    static const QStringList kTexts = {QStringLiteral("NUM"), QStringLiteral("PRODUCER"),
                                       QStringLiteral("DESCR"), QStringLiteral("INFO")};
    static const QStringList kNumbers = {QStringLiteral("QTY"), QStringLiteral("PRICE"),
                                         QStringLiteral("REALQTY"), QStringLiteral("REALPRICE")};
    if (!old.hasColumns(kIntegers + kTexts + kNumbers))
        return;
    work.begin();
    cmd.setSql(
        QStringLiteral("INSERT INTO TOV(ID, ID_ZAKAZA, ID_ITEM, NUM, QTY, PRICE, PRODUCER, DESCR, INFO, "
                       "REALQTY, REALPRICE) VALUES(:ID, :ID_ZAKAZA, :ID_ITEM, :NUM, :QTY, :PRICE, "
                       ":PRODUCER, :DESCR, :INFO, :REALQTY, :REALPRICE)"));
    for (size_t row = 0; row < old.rowCount(); ++row) {
        cmd.clearParams();
        for (const QString& name : kIntegers)
            cmd.setParam(name, old.field(row, name).asInt());
        for (const QString& name : kTexts)
            cmd.setParam(name, old.field(row, name).asString());
        for (const QString& name : kNumbers)
            cmd.setParam(name, old.field(row, name).asDouble());
        cmd.execute();
    }
    work.commit();
}

} // namespace

void migrateOldDatabase(Catalogue& catalogue) {
    const QString oldPath = previousVersionDatabasePath(catalogue.homeFolder());
    if (oldPath.isEmpty())
        return;
    db::Connection& work = catalogue.connection;
    db::Command& cmd = *catalogue.scratchCommand;
    // Only a transaction begun here is committed on failure.
    const bool callerTransaction = work.inTransaction();
    try {
        work.begin();
        // Read only, whatever its name: an SQLite file is opened immutable, an Access file by the helper.
        const std::unique_ptr<SourceDatabase> old = openSourceDatabase(oldPath);
        const QStringList names = old->tables();
        copyParameters(OldTable(*old, names, QStringLiteral("PARAMETR")), cmd);
        work.commit();
        copyOrders(work, OldTable(*old, names, QStringLiteral("ZAKAZ")), cmd);
        copyOrderLines(work, OldTable(*old, names, QStringLiteral("TOV")), cmd);
    } catch (const std::exception&) {
        if (!callerTransaction && work.inTransaction()) {
            try {
                work.commit();
            } catch (const db::Error&) {
                try {
                    work.rollback();
                } catch (const db::Error&) {
                }
            }
        }
    }
    cmd.clearParams();
}

bool firstStartCheck(Catalogue& catalogue) {
    bool migrated = false;
    try {
        db::Query& q = *catalogue.scratchQuery;
        q.close();
        q.setSql(QStringLiteral("select FIRST_LOAD from PARAMETR"));
        q.open();
        const int firstLoad = q.field(QStringLiteral("FIRST_LOAD")).asInt();
        q.close();
        if (firstLoad == 0)
            return false;
        migrated = !previousVersionDatabasePath(catalogue.homeFolder()).isEmpty();
        migrateOldDatabase(catalogue);
        {
            db::Transaction tr(catalogue.connection);
            catalogue.scratchCommand->setSql(QStringLiteral("update parametr set FIRST_LOAD = 0"));
            catalogue.scratchCommand->clearParams();
            catalogue.scratchCommand->execute();
            tr.commit();
        }
        catalogue.loadParameters();
    } catch (const std::exception&) {
    }
    return migrated;
}
