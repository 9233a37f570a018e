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

// What the check found for one order.
struct ConfirmationOutcome {
    enum class State {
        Applied,    // committed locally, then deleted on the server
        Failed,     // not applicable: kept on the server and locally, the reason recorded for the journal
        Incomplete, // still being written (its size changed between the two listings): left for a later check
    };
    int key = 0;
    QString fileName;
    State state = State::Applied;
    QString error; // why a failed confirmation could not be applied
    Confirmation confirmation;
    bool applied() const { return state == State::Applied; }
};

struct ConfirmationCheck {
    std::vector<ConfirmationOutcome> outcomes; // the orders that had a confirmation, in key order
    // Why the check ended early; empty when it ran through. A failure to connect or to list is quiet
    // (the server may simply be out of reach); a failure after a confirmation was found is reported.
    QString failure;
    bool quietFailure = false;
};

// The least time between the two listings whose sizes must agree before a confirmation is read.
inline constexpr int kConfirmationSettleMs = 1000;

// One session for all the keys: connects and lists "*.prc"; when a key's confirmation ("<stem>_<key>.prc")
// is listed, waits settleMs and lists again. A confirmation listed with the same non-zero size and time
// both times is downloaded into folder, applied on conn and, only once that is committed, deleted on the
// server. One that cannot be applied stays on the server (and in folder) with its reason recorded
// (recordConfirmationFailure); a key whose confirmation is no longer listed has its record cleared. An
// unreadable local copy ends the check and leaves the server file. Never throws for FTP or confirmation
// failures; throws only what conn throws on begin.
ConfirmationCheck checkConfirmations(ftp::FtpSession& session, db::Connection& conn,
                                     const QString& customerFileStem, const std::vector<int>& keys,
                                     const QString& folder, int settleMs = kConfirmationSettleMs);
