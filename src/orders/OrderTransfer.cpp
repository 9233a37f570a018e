/*
 * Uploads one existing local file under its own base name on a fresh connection, then sends NOOP
 * and logs out; a missing file fails before connecting.
 */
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
