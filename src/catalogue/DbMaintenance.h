#pragma once

#include <QString>

class Catalogue;

// DB/db2.db of a home folder: the compaction target, present only while compacting.
QString compactTargetPath(const QString& home);
// DB/BackUp/DataBase.db: the working database as it was before the last compaction.
QString backupDatabasePath(const QString& home);
// DB/db1.db: the previous version's catalogue, read once by the first-start migration.
QString oldDatabasePath(const QString& home);
// DB/db1.mdb: the previous version's catalogue as an Access file, migrated when there is no db1.db.
QString oldAccessDatabasePath(const QString& home);
// The file the first-start migration reads: DB/db1.db, else DB/db1.mdb; empty when neither is there.
QString previousVersionDatabasePath(const QString& home);

// Compacts DB/DataBase.db into DB/db2.db, moves the working file to DB/BackUp/DataBase.db (replacing the
// old backup) and renames db2.db to DataBase.db. Every connection to DataBase.db must be closed first.
// Throws db::Error with a Russian message when the compacted copy cannot be made; the working file and the
// backup are then as they were and db2.db is gone. Failed moves report nothing and never leave the home
// without a working database.
void compactWithBackup(const QString& home);

// Puts a copy of DB/BackUp/DataBase.db in place of DB/DataBase.db through a temporary file and a rename,
// dropping the working file's -wal, -shm and -journal files. Every connection to DataBase.db must be
// closed first. Returns false, copying nothing, when there is no backup. Throws db::Error with a Russian
// message when the backup is not a database or the copy fails; the working file is then unchanged.
bool restoreBackup(const QString& home);

// Carries the customer's parameters, orders and order lines over from the previous version's file of
// catalogue.homeFolder() (DB/db1.db or DB/db1.mdb, read only) through catalogue.scratchCommand. Does nothing
// without that file. Never throws: a failure commits what the open transaction holds and ends the migration;
// a file that cannot be read carries nothing over. Old ZAKAZ.NUM values are carried as text.
void migrateOldDatabase(Catalogue& catalogue);

// The main window's first-start step: when PARAMETR.FIRST_LOAD is not 0, runs migrateOldDatabase,
// sets FIRST_LOAD to 0 in a transaction and re-reads the customer's parameters. Never throws.
// Returns true when FIRST_LOAD was set and DB/db1.db or DB/db1.mdb was there to migrate from.
bool firstStartCheck(Catalogue& catalogue);
