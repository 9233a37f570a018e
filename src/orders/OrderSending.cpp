/*
 * Sends an order in two steps that share a PreparedOrder. First, prepareOrder (or takeQueuedOrder
 * for the outbox) stores the order as queued, writes its local file and takes its send lock in the
 * .outbox folder. Then deliverOrder uploads the file and marks the row sent. upload checks the
 * order's file name against the server's listing first and, on a clash, moves the rows to a new
 * key through moveToFreeKey. The stage reached is recorded so failures become OrderSendError, and
 * sendOrder and sendQueuedOrders use that to decide between withdrawing the order and leaving it
 * queued.
 */
#include "OrderSending.h"

#include "catalogue/Catalogue.h"
#include "catalogue/FtpProxy.h"
#include "catalogue/HomeFolder.h"
#include "orders/OrderFile.h"
#include "orders/OrderSendLock.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "update/UpdateFiles.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace {

using Stage = OrderSendError::Stage;

const QString kPartSuffix = QStringLiteral(".part");

// The locks sit in the .outbox sub-folder of the update folder, so processes sharing one catalogue
// home contend on the same lock files.
QString lockFolderOf(const QString& updateFolder) {
    return QDir(updateFolder).filePath(QStringLiteral(".outbox"));
}

// Reads the whole local file for comparison with the server's copy; a file that cannot be opened
// throws OrderFileError naming the path and the reason.
QByteArray localBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw OrderFileError(QStringLiteral("Не удалось прочитать файл заказа ") +
                             QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString());
    return file.readAll();
}

// Writes the order's file under its key and names it in the row; inside the caller's transaction.
void fileOrderUnderKey(db::Connection& conn, const OrderSender& sender, PreparedOrder& order, int key) {
    // The file name, the file and FNAME all derive from key; order.key is set last, after the
    // steps that can throw.
    order.fileName = orderFileName(sender.customerFileStem, key);
    order.path = writeOrderFile(sender.folder, sender.customerFileStem, sender.customerCode,
                                sender.customerCodeVersion, key, order.lines);
    conn.execute(QStringLiteral("UPDATE ZAKAZ SET FNAME=:FNAME WHERE ID=:ID"),
                 {{QStringLiteral("FNAME"), order.fileName}, {QStringLiteral("ID"), key}});
    order.key = key;
}

std::shared_ptr<OrderSendLock> lockNewKey(const OrderSender& sender, int key) {
    // The unique_ptr converts to shared_ptr so PreparedOrder can carry the lock.
    std::shared_ptr<OrderSendLock> lock = OrderSendLock::tryAcquire(sender.lockFolder, key);
    // The key was just allocated inside saveOrder's transaction; because this runs in
    // beforeCommit, the throw rolls the new rows back.
    if (!lock)
        throw AppError(
            QStringLiteral("Номер заказа %1 занят другой отправкой. Повторите отправку.").arg(key));
    return lock;
}

// The order is queued under a key whose server name holds other bytes: it moves, with its lines, to the
// first key above every stored one whose name is not taken on the server, and its file is written anew.
void moveToFreeKey(db::Connection& conn, const OrderSender& sender, PreparedOrder& order,
                   const QSet<QString>& taken) {
    db::Transaction transaction(conn);
    // The status is rechecked inside the transaction, because another process may have sent or
    // withdrawn the order since it was taken.
    if (orderStatus(conn, order.key) != int(OrderStatus::Queued))
        throw AppError(QStringLiteral("Заказ №%1 больше не ждёт отправки").arg(order.key));
    // Candidates start above the largest stored ID, so no existing row is hit. With max(ID) 41 and
    // key 42's name in the server listing, 42 is skipped and 43 is taken if its lock is free; a
    // key whose lock is held is skipped as well.
    int key = conn.scalar(QStringLiteral("select max(ID) from ZAKAZ")).toInt() + 1;
    std::shared_ptr<OrderSendLock> lock;
    for (;; ++key) {
        if (taken.contains(orderFileName(sender.customerFileStem, key)))
            continue;
        lock = OrderSendLock::tryAcquire(sender.lockFolder, key);
        if (lock)
            break;
    }
    const QVariantMap keys{{QStringLiteral("NEW"), key}, {QStringLiteral("OLD"), order.key}};
    // The row and its lines are re-keyed in the same transaction, so after the commit every TOV
    // line still points at its ZAKAZ row.
    conn.execute(QStringLiteral("UPDATE ZAKAZ SET ID=:NEW WHERE ID=:OLD"), keys);
    conn.execute(QStringLiteral("UPDATE TOV SET ID_ZAKAZA=:NEW WHERE ID_ZAKAZA=:OLD"), keys);
    fileOrderUnderKey(conn, sender, order, key);
    transaction.commit();
    // The old key's lock stays held until the move has committed; only then does the new key's
    // lock replace it.
    order.lock = std::move(lock);
}

// Inside the caller's transaction; nothing when the order is no longer queued.
void deleteIfQueued(db::Connection& conn, int key) {
    // The status check keeps an order that was sent meanwhile from being deleted; the lines are
    // deleted before the row so no TOV line outlives its order.
    if (orderStatus(conn, key) != int(OrderStatus::Queued))
        return;
    conn.execute(QStringLiteral("delete from TOV where ID_ZAKAZA=:ID"), {{QStringLiteral("ID"), key}});
    conn.execute(QStringLiteral("delete from ZAKAZ where ID=:ID"), {{QStringLiteral("ID"), key}});
}

// The STATUS condition leaves a row that is no longer queued untouched, so a second mark changes
// nothing.
void markSent(db::Connection& conn, const PreparedOrder& order) {
    // One statement: the moment between the rename and this commit is the only double-send window.
    conn.execute(QStringLiteral("UPDATE ZAKAZ SET STATUS=:SENT WHERE ID=:ID AND STATUS=:QUEUED"),
                 {{QStringLiteral("SENT"), int(OrderStatus::Sent)},
                  {QStringLiteral("QUEUED"), int(OrderStatus::Queued)},
                  {QStringLiteral("ID"), order.key}});
}

bool renameUnsupported(const ftp::Error& e) {
    // FTP replies 500, 502 and 504 mean the server does not know or does not implement the
    // command; only these fall back to a plain upload.
    return e.replyCode() == 500 || e.replyCode() == 502 || e.replyCode() == 504;
}

// Whether the server's file of that name holds exactly these bytes.
bool serverHolds(ftp::FtpSession& session, const ftp::ListEntry& entry, const QByteArray& bytes,
                 const QString& folder) {
    // Sizes are compared first, so a file of another size is rejected without a download.
    if (entry.size != bytes.size())
        return false;
    // The server's copy is fetched to "<name>.server" in the update folder and removed after the
    // comparison; a copy that cannot be opened counts as different.
    const QString copy = QDir(folder).filePath(entry.name + QStringLiteral(".server"));
    session.get(entry.name, copy, entry.size);
    QFile file(copy);
    const bool same = file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
    file.close();
    QFile::remove(copy);
    return same;
}

void upload(ftp::FtpSession& session, db::Connection& conn, const OrderSender& sender, PreparedOrder& order,
            Stage& stage) {
    // stage is set before each step, so a throw is charged to the step that raised it when
    // deliverOrder wraps it.
    stage = Stage::Connect;
    if (!session.isConnected())
        session.connectToServer();
    stage = Stage::Transfer;
    // Only .prd names are listed; taken lets moveToFreeKey skip every name already on the server.
    const QList<ftp::ListEntry> listed = session.list(QStringLiteral("*.prd"));
    QSet<QString> taken;
    for (const ftp::ListEntry& entry : listed)
        taken.insert(entry.name);
    // Each pass returns, breaks when the name is absent, or moves the order to a key whose name is
    // not in taken, so the second pass always breaks. A fresh order, or a directory of that name,
    // is never compared and always moves.
    for (;;) {
        const auto found = std::find_if(listed.cbegin(), listed.cend(),
                                        [&](const ftp::ListEntry& e) { return e.name == order.fileName; });
        if (found == listed.cend())
            break;
        // A resend whose exact bytes are already on the server was delivered before a stop that
        // left it queued; only the mark is missing.
        if (order.resend && !found->isDirectory &&
            serverHolds(session, *found, localBytes(order.path), sender.folder)) {
            stage = Stage::Store;
            markSent(conn, order);
            return;
        }
        moveToFreeKey(conn, sender, order, taken);
        // After the move the file is new, so no server copy can hold it.
        order.resend = false;
    }
    // Uploading under the .part name first means a half-written file never carries an order file's
    // name; the rename exposes it whole.
    const QString part = order.fileName + kPartSuffix;
    session.put(order.path, part);
    // The Rename stage is reached only after the upload succeeded; from here a failure may leave
    // the file on the server, so the order stays queued.
    stage = Stage::Rename;
    try {
        session.rename(part, order.fileName);
    } catch (const ftp::Error& e) {
        if (!renameUnsupported(e))
            throw;
        try {
            session.dele(part);
        } catch (const ftp::Error&) {
            // A leftover part is not an order file; the plain upload below still counts.
        }
        // This plain upload still runs in the Rename stage, so a failure here also keeps the order
        // queued.
        session.put(order.path, order.fileName);
    }
    stage = Stage::Store;
    markSent(conn, order);
}

} // namespace

OrderSender orderSenderOf(const Catalogue& catalogue, bool withServer) {
    OrderSender sender;
    sender.databasePath = databasePath(catalogue.homeFolder());
    sender.folder = updateFolder(catalogue.homeFolder());
    sender.lockFolder = lockFolderOf(sender.folder);
    sender.customerFileStem = catalogue.customerFileStem;
    sender.customerCode = catalogue.customerCode;
    sender.customerCodeVersion = catalogue.customerCodeVersion;
    if (withServer)
        sender.endpoint = catalogueFtpEndpoint(catalogue);
    return sender;
}

PreparedOrder prepareOrder(const OrderSender& sender, db::Connection& conn, std::vector<OrderLine> lines) {
    PreparedOrder order;
    order.lines = std::move(lines);
    // Key 0 makes saveOrder take the next key inside its transaction. The lambda then locks that
    // key and writes the file and FNAME before the commit, so a lock or FNAME failure stores
    // nothing.
    saveOrder(conn, order.lines, OrderStatus::Queued, 0, QDate::currentDate(), [&](int key) {
        order.lock = lockNewKey(sender, key);
        fileOrderUnderKey(conn, sender, order, key);
    });
    return order;
}

PreparedOrder takeQueuedOrder(const OrderSender& sender, db::Connection& conn, int key) {
    PreparedOrder order;
    // The lock is taken before the status check, so no other send or withdrawal can change the
    // order between the check and the send.
    std::shared_ptr<OrderSendLock> lock = OrderSendLock::tryAcquire(sender.lockFolder, key);
    if (!lock || orderStatus(conn, key) != int(OrderStatus::Queued))
        return order;
    db::Transaction transaction(conn);
    order.lines = storedOrderLines(conn, key);
    const QString stored =
        conn.scalar(QStringLiteral("select FNAME from ZAKAZ where ID=:ID"), {{QStringLiteral("ID"), key}})
            .toString();
    // The bytes are made anew from the stored lines: the same bytes as the first attempt's.
    order.path = writeOrderFile(sender.folder, sender.customerFileStem, sender.customerCode,
                                sender.customerCodeVersion, key, order.lines);
    // The stored name is reused so a resend looks for the same server name as the first attempt.
    // An empty name, or one isPlainFileName rejects, falls back to the key's default name.
    order.fileName =
        stored.isEmpty() || !isPlainFileName(stored) ? orderFileName(sender.customerFileStem, key) : stored;
    transaction.commit();
    order.key = key;
    // resend lets upload treat a same-named server file with identical bytes as already delivered.
    order.resend = true;
    order.lock = std::move(lock);
    return order;
}

void deliverOrder(ftp::FtpSession& session, db::Connection& conn, const OrderSender& sender,
                  PreparedOrder& order) {
    Stage stage = Stage::Connect;
    try {
        upload(session, conn, sender, order, stage);
    } catch (const ftp::Cancelled& e) {
        throw OrderSendError(e.message(), stage, true);
    } catch (const ftp::Error& e) {
        throw OrderSendError(e.message(), stage, false);
    } catch (const db::Error& e) {
        // A database failure at Store means the file is already on the server. Wrapping it gives
        // mayBeOnServer, so the order stays queued and the next run finds the file. Earlier
        // database failures come from moveToFreeKey and escape unchanged.
        if (stage == Stage::Store)
            throw OrderSendError(
                QStringLiteral("Файл заказа на сервере, но отметка об отправке не сохранена: ") + e.message(),
                stage, false);
        throw;
    }
}

void deliverOnWorker(ftp::FtpSession& session, const OrderSender& sender, OrderDelivery& delivery) {
    // The worker opens its own connection on the database path instead of using the caller's.
    db::Connection conn;
    conn.open(sender.databasePath);
    try {
        deliverOrder(session, conn, sender, delivery.order);
    } catch (const OrderSendError& e) {
        // The failure is kept for the caller to read after the worker ends, and no quit is sent
        // after it.
        delivery.error = e;
        return;
    }
    try {
        session.quit();
    } catch (const ftp::Error&) {
        // The order is stored as sent; a lost goodbye changes nothing.
    }
}

bool withdrawQueuedOrder(db::Connection& conn, const OrderSender& sender, int key) {
    // A held lock means a send is under way, so the order is left alone.
    const std::unique_ptr<OrderSendLock> lock = OrderSendLock::tryAcquire(sender.lockFolder, key);
    if (!lock)
        return false;
    db::Transaction transaction(conn);
    if (orderStatus(conn, key) != int(OrderStatus::Queued))
        return false;
    deleteIfQueued(conn, key);
    transaction.commit();
    return true;
}

void withdrawOrder(db::Connection& conn, PreparedOrder& order) {
    {
        // The delete commits before the lock is released, so no other process can take the key
        // while its rows still exist.
        db::Transaction transaction(conn);
        deleteIfQueued(conn, order.key);
        transaction.commit();
    }
    order.lock.reset();
}

int sendOrder(Catalogue& catalogue, std::vector<OrderLine> lines) {
    const OrderSender sender = orderSenderOf(catalogue);
    // An unconfigured server is reported before anything is stored.
    if (sender.endpoint.host.isEmpty())
        throw FtpNotConfiguredError(catalogue.homeFolder());
    PreparedOrder order = prepareOrder(sender, catalogue.connection, std::move(lines));
    try {
        ftp::FtpSession session(sender.endpoint);
        deliverOrder(session, catalogue.connection, sender, order);
        try {
            session.quit();
        } catch (const ftp::Error&) {
            // The order is stored as sent; a lost goodbye changes nothing.
        }
    } catch (const OrderSendError& e) {
        // Before Rename nothing is on the server, so the order is withdrawn; from Rename on it
        // stays queued for the outbox to resend.
        if (!e.mayBeOnServer())
            withdrawOrder(catalogue.connection, order);
        throw;
    } catch (...) {
        // Other failures, such as the FtpSession constructor's or moveToFreeKey's, come before any
        // upload, so the order is withdrawn as well.
        withdrawOrder(catalogue.connection, order);
        throw;
    }
    // The key can differ from the one prepareOrder took when the order moved.
    return order.key;
}

QueueRun sendQueuedOrders(ftp::FtpSession& session, db::Connection& conn, const OrderSender& sender) {
    QueueRun run;
    for (int key : queuedOrderKeys(conn)) {
        PreparedOrder order = takeQueuedOrder(sender, conn, key);
        // Key 0 covers both a held lock and an order that is no longer queued; rereading the
        // status counts only the first as busy.
        if (order.key == 0) {
            if (orderStatus(conn, key) == int(OrderStatus::Queued))
                ++run.busy;
            continue;
        }
        try {
            deliverOrder(session, conn, sender, order);
            run.sent.emplace_back(key, order.key);
        } catch (const OrderSendError& e) {
            // The first failure ends the run; every order after it stays queued for the next run.
            run.failedKey = key;
            run.failure = e.message();
            run.unreachable = e.unreachable();
            break;
        } catch (const AppError& e) {
            run.failedKey = key;
            run.failure = e.message();
            break;
        }
    }
    try {
        // Quit is tried after a failure too, as long as the failure was caught.
        session.quit();
    } catch (const ftp::Error&) {
        // What was sent is marked; a lost goodbye changes nothing.
    }
    return run;
}
