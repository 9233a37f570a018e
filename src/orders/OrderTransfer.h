#pragma once

#include "orders/ConfirmationCheck.h"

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
