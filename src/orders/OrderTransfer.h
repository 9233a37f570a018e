#pragma once

#include "orders/Confirmation.h"

#include <QString>
#include <vector>

namespace ftp {
class FtpSession;
}
namespace db {
class Connection;
}

// The distributor's FTP server as orders use it: the order file goes up into the login folder, and
// confirmations of sent orders come down from it. The calls block; run them on a worker thread.

// Connects, stores the file under its own name (sent as UTF-8), sends NOOP and logs out. Throws
// ftp::Error (ftp::Cancelled when the session was cancelled).
void uploadOrderFile(ftp::FtpSession& session, const QString& localPath);

// What the check found for one order.
struct ConfirmationOutcome {
    int key = 0;
    QString fileName;
    bool applied = false;
    QString error; // why the confirmation could not be applied (its server file is deleted all the same)
    Confirmation confirmation;
};

struct ConfirmationCheck {
    std::vector<ConfirmationOutcome> outcomes; // the orders that had a confirmation, in key order
    // Why the check ended early; empty when it ran through. A failure to connect or to list is quiet
    // (the server may simply be out of reach); a failure after a confirmation was found is reported.
    QString failure;
    bool quietFailure = false;
};

// One session for all the keys: connects, lists "*.prc" once, and for each key whose confirmation
// ("<stem>_<key>.prc") is listed downloads it into folder, applies it on conn and deletes it on the
// server (also when it could not be applied). An unreadable local copy ends the check and leaves the
// server file. Never throws for FTP or confirmation failures; throws only what conn throws on begin.
ConfirmationCheck checkConfirmations(ftp::FtpSession& session, db::Connection& conn,
                                     const QString& customerFileStem, const std::vector<int>& keys,
                                     const QString& folder);
