#pragma once

#include "orders/OrderStore.h"
#include "platform/ftp/FtpSession.h"

#include <QString>
#include <vector>

class Catalogue;

// Sending an order, the one sequence the basket window and the command line share. Its steps, in order:
//  1. prepareOrder: the server's endpoint (no host: FtpNotConfiguredError), the order's key (the next
//     journal key) and its file in the update folder;
//  2. uploadOrder: the file goes up to the server (blocking: a worker thread in the window);
//  3. storeSentOrder: the lines go into the journal as a sent order under that key.
// Nothing is stored when a step before the last fails; the file stays in the update folder.
struct PreparedOrder {
    int key = 0;
    std::vector<OrderLine> lines;
    QString path; // the order file
    ftp::Endpoint endpoint;
};

// Throws FtpNotConfiguredError, ProxySettingsError, db::Error and the order file's errors.
PreparedOrder prepareOrder(Catalogue& catalogue, std::vector<OrderLine> lines);
// Throws ftp::Error (ftp::Cancelled when the session was cancelled).
void uploadOrder(ftp::FtpSession& session, const PreparedOrder& order);
// Throws db::Error; nothing is stored then.
void storeSentOrder(db::Connection& conn, const PreparedOrder& order);

// The three steps on the calling thread, with a session of its own. Returns the order's key.
int sendOrder(Catalogue& catalogue, std::vector<OrderLine> lines);
