#pragma once

#include "orders/OrderStore.h"
#include "platform/AppError.h"
#include "platform/ftp/FtpSession.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class Catalogue;
class OrderSendLock;

// Sending an order, the one sequence the basket window, the outbox and the command line share:
//  1. prepareOrder: one write transaction (holding the write lock from its start) takes the next key,
//     stores the lines as a queued order (the outbox) with its file name, writes the order file into the
//     update folder and takes the order's send lock. Nothing has left the machine yet.
//  2. deliverOrder: lists the server's order files; uploads under "<name>.part" and renames it to
//     "<stem>_<key>.prd" (a server without renaming gets the file under its name); then one UPDATE marks
//     the order sent. A name on the server that holds other bytes is never overwritten: the order moves
//     to the next free key first. A resent order whose file is already there with its bytes is only
//     marked sent.
// A crash at any moment leaves a queued order (sent again later, exactly once) or a sent order whose
// file is on the server. The only way to send twice: the program dies between the rename and the UPDATE
// and the distributor takes the file away in that moment.

// What a send needs from the catalogue, as values a worker thread can hold.
struct OrderSender {
    QString databasePath;
    QString folder;     // the update folder, where the order files are written
    QString lockFolder; // the send locks
    QString customerFileStem;
    QString customerCode;
    QString customerCodeVersion;
    ftp::Endpoint endpoint; // empty host: the server is not configured
};

// withServer false leaves the endpoint empty (storing into the outbox needs no server). Throws
// ProxySettingsError for proxy settings no connection could use.
OrderSender orderSenderOf(const Catalogue& catalogue, bool withServer = true);

struct PreparedOrder {
    int key = 0;
    std::vector<OrderLine> lines;
    QString fileName;                    // on the server
    QString path;                        // the local order file
    bool resend = false;                 // taken from the outbox: its file may already be on the server
    std::shared_ptr<OrderSendLock> lock; // held until the send has ended
};

// Why a send failed, and how far it got.
class OrderSendError : public AppError {
public:
    enum class Stage { Connect, Transfer, Rename, Store };
    OrderSendError(const QString& message, Stage stage, bool cancelled)
        : AppError(message), m_stage(stage), m_cancelled(cancelled) {}
    Stage stage() const { return m_stage; }
    // No connection, a time-out or a refused login: the server is out of reach.
    bool unreachable() const { return m_stage == Stage::Connect && !m_cancelled; }
    // The rename may have happened: the order must stay queued, the next send finds its file.
    bool mayBeOnServer() const { return m_stage >= Stage::Rename; }
    bool cancelled() const { return m_cancelled; }

private:
    Stage m_stage;
    bool m_cancelled;
};

// Step 1. Throws db::Error, OrderFileError, AppError (lock folder); nothing is stored then.
PreparedOrder prepareOrder(const OrderSender& sender, db::Connection& conn, std::vector<OrderLine> lines);

// The queued order of that key for a resend, with its lock; nullopt-like (key 0) when it is not queued
// or another send holds it. Throws db::Error, OrderFileError.
PreparedOrder takeQueuedOrder(const OrderSender& sender, db::Connection& conn, int key);

// Step 2 on a session (connected here when it is not). order.key is the final key afterwards. Throws
// OrderSendError; db::Error or OrderFileError only from moving to another key.
void deliverOrder(ftp::FtpSession& session, db::Connection& conn, const OrderSender& sender,
                  PreparedOrder& order);

// deliverOrder on a worker: the order as it ended (its final key, its lock) and the failure, if any. Written
// by the worker, read once it has ended.
struct OrderDelivery {
    PreparedOrder order;
    std::optional<OrderSendError> error;
};
// Runs deliverOrder with a connection of the worker's own and fills delivery. What is not an
// OrderSendError escapes (the order stays queued and nothing of it left the machine).
void deliverOnWorker(ftp::FtpSession& session, const OrderSender& sender, OrderDelivery& delivery);

// Deletes the order when it is still queued and no send holds it. Returns whether it was deleted.
// Throws db::Error.
bool withdrawQueuedOrder(db::Connection& conn, const OrderSender& sender, int key);
// The same for an order whose lock the caller holds (after a failed send); the lock is released.
void withdrawOrder(db::Connection& conn, PreparedOrder& order);

// The command line's send: both steps on the calling thread with a session of its own. On a failure
// before the rename the order is withdrawn (nothing stays stored, the file stays in the update folder);
// after it, the order stays queued. Returns the order's key. Throws FtpNotConfiguredError,
// OrderSendError and what prepareOrder throws.
int sendOrder(Catalogue& catalogue, std::vector<OrderLine> lines);

// Sending the outbox: every queued order not held by another send, in key order, on one session; the
// run stops at the first failure.
struct QueueRun {
    std::vector<std::pair<int, int>> sent; // (key when queued, key sent under)
    int busy = 0;                          // held by another send
    int failedKey = 0;
    QString failure; // empty when nothing failed
    bool unreachable = false;
};
QueueRun sendQueuedOrders(ftp::FtpSession& session, db::Connection& conn, const OrderSender& sender);
