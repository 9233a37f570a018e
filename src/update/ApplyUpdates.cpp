/*
 * Reads the customer's update parameters from PARAMETR and runs one update pass over the database
 * while holding a lock file derived from its path.
 */
#include "ApplyUpdates.h"

#include "UpdatePass.h"
#include "platform/db/Query.h"

// An explicit folder gets a trailing slash, so "D:/upd" becomes "D:/upd/". An empty one falls back
// to the free function updateFolder, which the :: qualifier selects over this member.
QString UpdateSettings::updateFolder() const {
    if (folder.isEmpty())
        return ::updateFolder(homeFolder);
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

std::vector<UpdateFile> UpdateSettings::files() const {
    return updateFileSet(customerFileStem(), remainsFileStem(branchCode));
}

UpdateSettings readUpdateSettings(db::Connection& conn, const QString& homeFolder) {
    db::Query q(conn, QStringLiteral("select * from PARAMETR"));
    q.open();
    UpdateSettings s;
    s.homeFolder = homeFolder;
    // An empty PARAMETR leaves all three codes empty, which makes detailedRemains false below.
    if (!q.eof()) {
        s.customerCode = q.field(QStringLiteral("POK_ART")).asString();
        s.customerCodeVersion = q.field(QStringLiteral("POK_V")).asString();
        s.branchCode = q.field(QStringLiteral("BRANCH")).asString();
    }
    s.detailedRemains = !s.customerCode.isEmpty();
    return s;
}

UpdateReport applyUpdates(db::Connection& conn, const UpdateSettings& settings, UpdateProgress& progress) {
    // A second pass at once would find the same numbers new and add their items twice.
    const PassLock lock(updateLockPath(conn.path()));
    // The lock is checked before the pass is built, so a refused pass changes nothing.
    if (!lock.isHeld())
        throw UpdateError(lock.error());
    return UpdatePass(conn, settings, progress).run();
}
