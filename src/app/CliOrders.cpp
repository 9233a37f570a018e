/*
 * Implements the order commands: placing an order from a text file as a draft, as a queued order
 * or by sending it at once; listing stored orders; sending the queue; and checking confirmations
 * on the FTP server. Every command opens the catalogue through the local openCatalogue, which
 * writes its own error, and returns 0 or 1. Placing an order follows one path: decoded text, then
 * readBulkEntry, a Basket and its order lines, and finally saveOrder, prepareOrder or sendOrder
 * depending on the mode. The send-queued and confirmation commands need an FTP endpoint; they
 * refuse with the not-configured text when its host is empty.
 */
#include "CliOrders.h"

#include "catalogue/Catalogue.h"
#include "catalogue/FtpProxy.h"
#include "catalogue/HomeFolder.h"
#include "orders/Basket.h"
#include "orders/BulkEntry.h"
#include "orders/OrderSending.h"
#include "orders/OrderStore.h"
#include "orders/OrderTransfer.h"
#include "platform/db/Query.h"
#include "platform/text/Cp1251.h"
#include "platform/text/RussianFormat.h"
#include "update/UpdateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTextStream>
#include <memory>

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;

// Unlike cli::openCatalogue, this passes no upgrade-progress callback and writes the problem
// straight to err.
std::unique_ptr<Catalogue> openCatalogue(const QString& home, QTextStream& err) {
    const QString path = databasePath(home);
    if (!QFileInfo::exists(path)) {
        err << QStringLiteral("База данных не найдена: ") << QDir::toNativeSeparators(path) << '\n';
        return nullptr;
    }
    try {
        return std::make_unique<Catalogue>(home);
    } catch (const std::exception& e) {
        err << QStringLiteral("Не удалось открыть базу данных ") << QDir::toNativeSeparators(path)
            << QStringLiteral(": ") << QString::fromUtf8(e.what()) << '\n';
        return nullptr;
    }
}

// UTF-8 when the bytes are valid UTF-8, else Windows-1251.
QString decodeText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // hasError is true after any invalid sequence, and the whole text is then read as
    // Windows-1251. Plain ASCII decodes the same either way, while Cyrillic in Windows-1251
    // normally breaks UTF-8 rules and so takes the fallback.
    return utf8.hasError() ? fromAnsi(bytes) : text;
}

} // namespace

int runOrderCommand(const QString& home, const QString& file, OrderCommandMode mode, QTextStream& out,
                    QTextStream& err) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        err << QStringLiteral("Не удалось прочитать файл ") << QDir::toNativeSeparators(file)
            << QStringLiteral(": ") << input.errorString() << '\n';
        return kFailed;
    }
    // The file is read and decoded before the catalogue is opened, so an unreadable file fails
    // without touching the database.
    const QString text = decodeText(input.readAll());
    auto catalogue = openCatalogue(home, err);
    if (!catalogue)
        return kFailed;
    try {
        const BulkEntry entry = readBulkEntry(catalogue->connection, text);
        // Any problem line rejects the whole file, and nothing is saved. The problems are listed
        // so the user can fix the lines.
        if (!entry.problems.empty()) {
            err << QStringLiteral("Заказ не принят, исправьте строки:\n") << bulkProblemsText(entry.problems)
                << '\n';
            return kFailed;
        }
        if (entry.lines.empty()) {
            err << QStringLiteral("В файле нет строк заказа") << '\n';
            return kFailed;
        }
        // The entry lines are put into a Basket and read back with orderLinesOf; what is saved or
        // sent is what the basket holds, not the raw entry lines.
        Basket basket;
        addBulkLines(basket, entry.lines);
        const std::vector<OrderLine> lines = orderLinesOf(basket);
        if (mode == OrderCommandMode::Draft) {
            const int key = saveOrder(catalogue->connection, lines, OrderStatus::Draft);
            out << QStringLiteral("Черновик сохранён, номер: ") << key << '\n';
            return kOk;
        }
        if (mode == OrderCommandMode::Queue) {
            const PreparedOrder order =
                prepareOrder(orderSenderOf(*catalogue, false), catalogue->connection, lines);
            out << QStringLiteral("Заказ поставлен в очередь на отправку, номер: ") << order.key << '\n';
            return kOk;
        }
        // Send mode is the remaining case: sendOrder returns the key the order was stored under.
        const int key = sendOrder(*catalogue, lines);
        out << QStringLiteral("Заказ отправлен, номер: ") << key << '\n';
    } catch (const FtpNotConfiguredError& e) {
        err << e.message() << '\n';
        return kFailed;
    } catch (const OrderSendError& e) {
        // When the order may already have reached the server it stays queued, and the user is
        // pointed to send-queued instead of placing it again.
        if (e.mayBeOnServer())
            err << QStringLiteral(
                       "Заказ остался в очереди на отправку (отправьте его командой send-queued): ")
                << e.message() << '\n';
        else
            err << QStringLiteral("Заказ не отправлен: ") << e.message() << '\n';
        return kFailed;
    } catch (const std::exception& e) {
        err << QStringLiteral("Заказ не отправлен: ") << QString::fromUtf8(e.what()) << '\n';
        return kFailed;
    }
    return kOk;
}

int runOrdersCommand(const QString& home, bool tsv, QTextStream& out, QTextStream& err) {
    auto catalogue = openCatalogue(home, err);
    if (!catalogue)
        return kFailed;
    try {
        db::Query q(catalogue->connection,
                    QStringLiteral("select ID, DATA, STATUS, SUM_VAL, NUM, SUM_CONF from ZAKAZ order by ID"));
        q.open();
        if (!tsv)
            out << QStringLiteral("№\tДата\tСтатус\tСумма заказа\t№ счета\tСумма счета") << '\n';
        for (; !q.eof(); q.next()) {
            // In TSV mode the date is ISO and sums have two decimals with a point; otherwise a
            // header line is printed and dates and money use the Russian formats. An order without
            // SUM_CONF gets an empty last column.
            const QDate date = storedDate(q.field(QStringLiteral("DATA")).value());
            const db::Field confirmed = q.field(QStringLiteral("SUM_CONF"));
            const double sum = q.field(QStringLiteral("SUM_VAL")).asDouble();
            out << q.field(QStringLiteral("ID")).asInt() << '\t'
                << (tsv ? date.toString(Qt::ISODate) : formatDate(date)) << '\t'
                << orderStatusText(q.field(QStringLiteral("STATUS")).asInt()) << '\t'
                << (tsv ? QString::number(sum, 'f', 2) : formatMoney(sum)) << '\t'
                << q.field(QStringLiteral("NUM")).asString() << '\t'
                << (confirmed.isNull() ? QString()
                                       : (tsv ? QString::number(confirmed.asDouble(), 'f', 2)
                                              : formatMoney(confirmed.asDouble())))
                << '\n';
        }
    } catch (const std::exception& e) {
        err << QStringLiteral("Ошибка базы данных: ") << QString::fromUtf8(e.what()) << '\n';
        return kFailed;
    }
    return kOk;
}

int runSendQueuedCommand(const QString& home, QTextStream& out, QTextStream& err) {
    auto catalogue = openCatalogue(home, err);
    if (!catalogue)
        return kFailed;
    try {
        const OrderSender sender = orderSenderOf(*catalogue);
        // An empty host means FTP is not configured. This is checked before any session is opened.
        if (sender.endpoint.host.isEmpty()) {
            err << ftpNotConfiguredText(home) << '\n';
            return kFailed;
        }
        ftp::FtpSession session(sender.endpoint);
        const QueueRun run = sendQueuedOrders(session, catalogue->connection, sender);
        for (const auto& [queued, key] : run.sent) {
            // A queued order can be sent under a different number than it was queued with; then
            // both numbers are printed, for example "Заказ №5 отправлен под номером 7".
            if (queued == key)
                out << QStringLiteral("Заказ отправлен, номер: ") << key << '\n';
            else
                out << QStringLiteral("Заказ №%1 отправлен под номером %2").arg(queued).arg(key) << '\n';
        }
        // Orders being sent by another program are only counted. When there are any, the command
        // exits 1 even if everything else was sent.
        if (run.busy > 0)
            err << QStringLiteral("Заказов, которые отправляет другая программа: ") << run.busy << '\n';
        // A failure reports the key of the order that was not sent and exits 1. The orders sent
        // before it have already been printed.
        if (!run.failure.isEmpty()) {
            err << QStringLiteral("Заказ №%1 не отправлен: ").arg(run.failedKey) << run.failure << '\n';
            return kFailed;
        }
        out << QStringLiteral("Отправлено заказов из очереди: ") << run.sent.size() << '\n';
        return run.busy > 0 ? kFailed : kOk;
    } catch (const std::exception& e) {
        err << QStringLiteral("Ошибка: ") << QString::fromUtf8(e.what()) << '\n';
        return kFailed;
    }
}

int runConfirmationsCommand(const QString& home, QTextStream& out, QTextStream& err) {
    auto catalogue = openCatalogue(home, err);
    if (!catalogue)
        return kFailed;
    // The endpoint is checked before the sent keys are read, so an unconfigured home fails without
    // a database query.
    const ftp::Endpoint endpoint = catalogueFtpEndpoint(*catalogue);
    if (endpoint.host.isEmpty()) {
        err << ftpNotConfiguredText(home) << '\n';
        return kFailed;
    }
    try {
        const std::vector<int> keys = sentOrderKeys(catalogue->connection);
        ftp::FtpSession session(endpoint);
        const ConfirmationCheck check = checkConfirmations(
            session, catalogue->connection, catalogue->customerFileStem, keys, updateFolder(home));
        bool failed = false;
        // Applied and Incomplete confirmations are printed on out. Failed ones go to err and make
        // the exit code 1, but the loop continues through all the outcomes.
        for (const ConfirmationOutcome& o : check.outcomes) {
            switch (o.state) {
            case ConfirmationOutcome::State::Applied:
                out << QStringLiteral("Заказ %1: счёт %2 на сумму %3")
                           .arg(o.key)
                           .arg(o.confirmation.invoiceNumber, formatMoney(o.confirmation.invoiceSum))
                    << '\n';
                break;
            case ConfirmationOutcome::State::Failed:
                err << QStringLiteral("Заказ %1: подтверждение %2 не принято и оставлено на сервере: ")
                           .arg(o.key)
                           .arg(o.fileName)
                    << o.error << '\n';
                failed = true;
                break;
            case ConfirmationOutcome::State::Incomplete:
                out << QStringLiteral("Заказ %1: подтверждение %2 ещё записывается, оно будет принято при "
                                      "следующей проверке")
                           .arg(o.key)
                           .arg(o.fileName)
                    << '\n';
                break;
            }
        }
        // A failure of the check as a whole exits 1 after the outcomes gathered so far have been
        // printed; the summary line is then omitted.
        if (!check.failure.isEmpty()) {
            err << QStringLiteral("Проверка прервана: ") << check.failure << '\n';
            return kFailed;
        }
        out << QStringLiteral("Проверено заказов: %1, подтверждений: %2")
                   .arg(keys.size())
                   .arg(check.outcomes.size())
            << '\n';
        return failed ? kFailed : kOk;
    } catch (const std::exception& e) {
        err << QStringLiteral("Ошибка: ") << QString::fromUtf8(e.what()) << '\n';
        return kFailed;
    }
}
