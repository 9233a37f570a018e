#include "OrderTransfer.h"

#include "catalogue/HomeFolder.h"

#include "orders/OrderFile.h"
#include "platform/db/Error.h"
#include "platform/ftp/FtpSession.h"

#include <QDir>
#include <QFileInfo>

void uploadOrderFile(ftp::FtpSession& session, const QString& localPath) {
    if (!QFileInfo(localPath).isFile())
        throw ftp::Error(QStringLiteral("Файл заказа не найден: ") + QDir::toNativeSeparators(localPath));
    session.connectToServer();
    session.put(localPath, QFileInfo(localPath).fileName());
    session.noop();
    session.quit();
}

ConfirmationCheck checkConfirmations(ftp::FtpSession& session, db::Connection& conn,
                                     const QString& customerFileStem, const std::vector<int>& keys,
                                     const QString& folder) {
    ConfirmationCheck check;
    if (keys.empty())
        return check;
    QList<ftp::ListEntry> listed;
    try {
        session.connectToServer();
        listed = session.list(QStringLiteral("*.prc"));
    } catch (const ftp::Error& e) {
        check.failure = e.message();
        check.quietFailure = true;
        return check;
    }
    QDir().mkpath(folder);
    for (int key : keys) {
        const QString expected = confirmationFileName(customerFileStem, key);
        if (!isPlainFileName(expected))
            continue;
        const auto found = std::find_if(listed.cbegin(), listed.cend(), [&](const ftp::ListEntry& entry) {
            return !entry.isDirectory && entry.name == expected;
        });
        if (found == listed.cend())
            continue;
        ConfirmationOutcome outcome;
        outcome.key = key;
        outcome.fileName = expected;
        const QString local = QDir(folder).filePath(expected);
        try {
            session.get(found->name, local);
        } catch (const ftp::Error& e) {
            check.failure = e.message();
            return check;
        }
        try {
            outcome.confirmation = applyConfirmationFile(conn, local, key);
            outcome.applied = true;
        } catch (const ConfirmationError& e) {
            if (e.kind() == ConfirmationError::Kind::Read) {
                check.failure = e.message();
                return check;
            }
            outcome.error = e.message();
        } catch (const db::Error& e) {
            outcome.error = e.message();
        }
        check.outcomes.push_back(outcome);
        try {
            session.dele(found->name);
        } catch (const ftp::Error& e) {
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
