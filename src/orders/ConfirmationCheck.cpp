/*
 * Fetches confirmation files over FTP and applies them order by order within one session.
 * listedConfirmations picks the keys whose expected file is in the first listing. A second listing
 * after a pause shows whether each file has stopped changing. applyDownloaded turns each
 * downloaded file into an outcome and records refusals in CONFFAIL. A file is deleted on the
 * server only after its data is committed locally.
 */
#include "ConfirmationCheck.h"

#include "catalogue/HomeFolder.h"
#include "orders/OrderFile.h"
#include "platform/db/Error.h"
#include "platform/ftp/FtpSession.h"

#include <QDir>

#include <algorithm>

namespace {

// Only a non-directory entry with exactly that name matches. The pointer points into listed and is
// valid only while that list is alive and unchanged.
const ftp::ListEntry* findFile(const QList<ftp::ListEntry>& listed, const QString& name) {
    const auto found = std::find_if(listed.cbegin(), listed.cend(), [&](const ftp::ListEntry& entry) {
        return !entry.isDirectory && entry.name == name;
    });
    return found == listed.cend() ? nullptr : &*found;
}

struct Candidate {
    int key = 0;
    QString fileName;
};

// The orders whose confirmation is listed; an order whose file is not there has its old failure note
// cleared (the distributor took the file away).
std::vector<Candidate> listedConfirmations(db::Connection& conn, const QList<ftp::ListEntry>& listed,
                                           const QString& customerFileStem, const std::vector<int>& keys) {
    std::vector<Candidate> candidates;
    for (int key : keys) {
        const QString expected = confirmationFileName(customerFileStem, key);
        // A key whose expected name fails isPlainFileName is neither fetched nor has its failure
        // note cleared.
        if (!isPlainFileName(expected))
            continue;
        if (findFile(listed, expected)) {
            candidates.push_back({key, expected});
            continue;
        }
        try {
            // The note is read first, so a key with no note costs no DELETE.
            if (!confirmationFailure(conn, key).isEmpty())
                clearConfirmationFailure(conn, key);
        } catch (const db::Error&) {
            // Only the journal's note; the next check clears it.
        }
    }
    return candidates;
}

// Applies a downloaded confirmation; a file that is refused is recorded as the order's failure.
// Throws ConfirmationError of kind Read when the file cannot be read at all.
ConfirmationOutcome applyDownloaded(db::Connection& conn, const Candidate& candidate, const QString& local) {
    ConfirmationOutcome outcome;
    outcome.key = candidate.key;
    outcome.fileName = candidate.fileName;
    try {
        outcome.confirmation = applyConfirmationFile(conn, local, candidate.key);
        outcome.state = ConfirmationOutcome::State::Applied;
    } catch (const ConfirmationError& e) {
        // Only a Read error reaches checkConfirmations, which then stops with the server file left
        // in place; Content and database errors become a Failed outcome.
        if (e.kind() == ConfirmationError::Kind::Read)
            throw;
        outcome.state = ConfirmationOutcome::State::Failed;
        outcome.error = e.message();
    } catch (const db::Error& e) {
        outcome.state = ConfirmationOutcome::State::Failed;
        outcome.error = e.message();
    }
    if (!outcome.applied()) {
        // If even the note cannot be stored, its reason is appended to the outcome's error so the
        // user still sees it.
        try {
            recordConfirmationFailure(conn, candidate.key, candidate.fileName, outcome.error);
        } catch (const db::Error& e) {
            outcome.error += QStringLiteral(" (причина не сохранена: ") + e.message() + QLatin1Char(')');
        }
    }
    return outcome;
}

} // namespace

ConfirmationCheck checkConfirmations(ftp::FtpSession& session, db::Connection& conn,
                                     const QString& customerFileStem, const std::vector<int>& keys,
                                     const QString& folder, int settleMs) {
    ConfirmationCheck check;
    // With no keys, no connection is made.
    if (keys.empty())
        return check;
    QList<ftp::ListEntry> first;
    // A failure here leaves quietFailure true, because the server may simply be out of reach.
    try {
        session.connectToServer();
        first = session.list(QStringLiteral("*.prc"));
    } catch (const ftp::Error& e) {
        check.failure = e.message();
        check.quietFailure = true;
        return check;
    }
    // Notes of keys whose file is gone are cleared here, before the second listing, so they stay
    // cleared even if a later step fails.
    const std::vector<Candidate> candidates = listedConfirmations(conn, first, customerFileStem, keys);
    QList<ftp::ListEntry> second;
    if (!candidates.empty()) {
        try {
            session.pause(settleMs);
            second = session.list(QStringLiteral("*.prc"));
        } catch (const ftp::Error& e) {
            check.failure = e.message();
            return check;
        }
        QDir().mkpath(folder);
    }
    for (const Candidate& candidate : candidates) {
        // before is never null, because every candidate was found in the first listing.
        const ftp::ListEntry* before = findFile(first, candidate.fileName);
        const ftp::ListEntry* now = findFile(second, candidate.fileName);
        if (!now)
            continue; // taken away by the distributor meanwhile
        // A file of 2048 bytes in the first listing and 3072 in the second, or one with a changed
        // time or zero size, is treated as still being written and is tried on a later check.
        if (now->size <= 0 || now->size != before->size || now->modified != before->modified) {
            ConfirmationOutcome incomplete;
            incomplete.key = candidate.key;
            incomplete.fileName = candidate.fileName;
            incomplete.state = ConfirmationOutcome::State::Incomplete;
            check.outcomes.push_back(incomplete);
            continue;
        }
        const QString local = QDir(folder).filePath(candidate.fileName);
        try {
            session.get(now->name, local, now->size);
            check.outcomes.push_back(applyDownloaded(conn, candidate, local));
            // Only an Applied file is deleted on the server. A Failed one stays and is fetched,
            // refused and recorded again on the next check.
            if (check.outcomes.back().applied())
                session.dele(now->name);
        } catch (const ftp::Error& e) {
            // Outcomes gathered so far are kept. quietFailure stays false, so the failure is
            // reported.
            check.failure = e.message();
            return check;
        } catch (const ConfirmationError& e) {
            check.failure = e.message();
            return check;
        }
    }
    try {
        session.noop();
        session.quit();
    } catch (const ftp::Error&) {
        // Everything that counts is done; a lost goodbye changes nothing.
    }
    return check;
}
