// The basket window's commands that take the basket out of the window: mail, workbook, draft, order,
// and the paste that brings lines in.
#include "orders/ui/BasketWindow.h"

#include "catalogue/Catalogue.h"
#include "catalogue/FtpProxy.h"
#include "catalogue/ui/ShellServices.h"
#include "catalogue/StandardError.h"
#include "excel/ui/WorkbookExport.h"
#include "orders/BasketMail.h"
#include "orders/BulkEntry.h"
#include "orders/FtpJob.h"
#include "orders/ui/OrderJournalWindow.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Prompts.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/GridExport.h"
#include "platform/ui/QueryRowsModel.h"
#include "platform/ui/WaitCursor.h"
#include "platform/xlsx/Workbook.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <stdexcept>

// The mail link is built from the recipient, the grid's captions for the number, producer and
// quantity columns, and one row per model row in the order shown. Any exception while building it
// ends in the generic error message.
void BasketWindow::mailBasket() {
    try {
        const QString recipient = basketMailRecipient(m_catalogue.connection);
        QStringList captions;
        // The captions are read from the grid, so the mail's header row follows the grid's column
        // captions rather than fixed text.
        for (const char* field : {"NUM", "Producer", "QTY"})
            captions << m_grid->column(m_grid->columnIndex(QLatin1String(field))).caption;
        std::vector<MailRow> rows;
        for (int r = 0; r < m_rows->rowCount(); ++r)
            rows.push_back({m_rows->value(r, QStringLiteral("NUM")).toString(),
                            m_rows->value(r, QStringLiteral("Producer")).toString(),
                            m_rows->value(r, QStringLiteral("QTY")).toString()});
        // StrictMode makes a malformed encoded link parse as invalid, so the user sees the error
        // instead of a broken link being opened.
        const QUrl url = QUrl::fromEncoded(basketMailLink(recipient, captions, rows), QUrl::StrictMode);
        if (!url.isValid()) {
            Prompts::instance().error(QStringLiteral("Ошибка создания письма!"));
        } else if (!Desktop::instance().open(url)) {
            // No mail program: the user can still write by hand.
            Prompts::instance().error(
                QStringLiteral("Ошибка создания письма!\nНе найдена почтовая программа. "
                               "Напишите письмо по адресу: ") +
                recipient);
        }
    } catch (const std::exception&) {
        Prompts::instance().error(QStringLiteral("Ошибка создания письма!"));
    }
}

// The workbook goes into the catalogue's home folder, and cleanPath folds any doubled separators
// left by the join.
QString BasketWindow::exportPath() const {
    return QDir::cleanPath(QFileInfo(m_catalogue.homeFolder()).absoluteFilePath() +
                           QStringLiteral("/Корзина.xlsx"));
}

void BasketWindow::exportBasket() {
    // The grid's export fields decide which columns go out, and the rows are written from the
    // model in its current order.
    exportWorkbook(exportPath(),
                   [this](xlsx::Workbook& book) { writeModelRows(exportFields(*m_grid), *m_rows, book); });
}

void BasketWindow::pasteFromClipboard() {
    pasteText(QApplication::clipboard()->text());
}

void BasketWindow::pasteText(const QString& text) {
    // Read-only windows and running uploads ignore pasted text, so the basket cannot change under
    // a shown order or a send.
    if (m_readOnly || isSending())
        return;
    if (text.trimmed().isEmpty()) {
        Prompts::instance().information(
            QStringLiteral("В буфере обмена нет строк заказа.\nОжидаются строки "
                           "«номер;количество» или «номер;количество;производитель»."));
        return;
    }
    BulkEntry entry;
    try {
        // A failure while reading the lines shows the standard error, and the basket stays
        // untouched.
        entry = readBulkEntry(m_catalogue.connection, text);
    } catch (const std::exception& e) {
        showStandardError(e);
        return;
    }
    // If no line is usable, only the problems are listed. Otherwise the user decides: for example,
    // 5 pasted lines with 2 bad ones ask whether to add the other 3.
    if (!entry.problems.empty()) {
        const QString problems = bulkProblemsText(entry.problems);
        if (entry.lines.empty()) {
            Prompts::instance().error(QStringLiteral("Ни одна строка не добавлена в корзину:\n") + problems,
                                      QStringLiteral("Вставка из буфера"));
            return;
        }
        const QString question =
            QStringLiteral("Эти строки не будут добавлены в корзину:\n") + problems +
            QStringLiteral("\n\nДобавить остальные строки (%1)?").arg(entry.lines.size());
        if (Prompts::instance().question(question, QStringLiteral("Вставка из буфера")) !=
            Prompts::Answer::Yes)
            return;
    }
    // The snapshot is taken just before the change, so "Назад" returns the basket to its state
    // without the pasted lines.
    takeSnapshot();
    addBulkLines(m_basket, entry.lines);
    changed();
}

void BasketWindow::saveDraft() {
    if (isSending())
        throw std::runtime_error(
            QStringLiteral("Идёт отправка заказа. Дождитесь её окончания.").toStdString());
    if (m_basket.isEmpty())
        return;
    // The basket is cleared only after saveOrder returns, so a database error thrown while storing
    // leaves the basket as it was.
    const int key = saveOrder(m_catalogue.connection, orderLinesOf(m_basket), OrderStatus::Draft);
    m_basket.clear();
    refreshOrderJournal(m_shell);
    m_shell.showStatusMessage(draftSavedText(key));
    closeWindow();
}

void BasketWindow::sendOrder() {
    if (m_basket.isEmpty() || m_readOnly || isSending())
        return;
    OrderSender sender;
    try {
        sender = orderSenderOf(m_catalogue);
        // An empty host means no server is configured. The error names the home folder, and
        // nothing is stored or started.
        if (sender.endpoint.host.isEmpty())
            throw FtpNotConfiguredError(m_catalogue.homeFolder());
        // The order is prepared before any upload begins, and its key becomes orderId at once so
        // the status panel and the journal can name it.
        m_sending = prepareOrder(sender, m_catalogue.connection, orderLinesOf(m_basket));
        m_orderId = m_sending.key;
    } catch (const FtpNotConfiguredError& e) {
        Prompts::instance().error(e.message() + QStringLiteral("\nЗаказ не отправлен."),
                                  QString::fromUtf16(kApplicationTitle));
        return;
    } catch (const std::exception& e) {
        showStandardError(e);
        return;
    }
    // The worker's lambda holds its own reference to the delivery, so the delivery outlives
    // m_delivery being reset, and the worker writes its error into it.
    m_delivery = std::make_shared<OrderDelivery>();
    m_delivery->order = m_sending;
    m_upload =
        std::make_unique<FtpJob>(sender.endpoint, [sender, delivery = m_delivery](ftp::FtpSession& session) {
            deliverOnWorker(session, sender, *delivery);
        });
    connect(m_upload.get(), &FtpJob::finished, this, &BasketWindow::uploadEnded);
    m_sendPanel->setText(QStringLiteral("Отправка заказа №%1...").arg(m_orderId));
    setCursor(Qt::BusyCursor);
    m_upload->start();
    applyCommandStates();
    refreshOrderJournal(m_shell);
}

// The checks run in a set order. An order that may already be on the server is kept without
// asking. An unreachable server lets the user keep the order. Anything else is shown and the order
// is withdrawn, and if the withdrawal itself throws, the order stays queued.
bool BasketWindow::keepOrAbandonFailedOrder(const QString& failure) {
    const std::optional<OrderSendError>& error = m_delivery->error;
    const QString title = QString::fromUtf16(kApplicationTitle);
    if (error && error->mayBeOnServer()) {
        Prompts::instance().error(
            QStringLiteral("Заказ №%1 оставлен в очереди на отправку: ").arg(m_orderId) + failure, title);
        return true;
    }
    if (error && error->unreachable() &&
        Prompts::instance().question(
            QStringLiteral("Сервер недоступен. Оставить заказ в очереди на отправку?"), title) ==
            Prompts::Answer::Yes)
        return true;
    // When the server was unreachable and the user answered No, no second message is shown before
    // the withdrawal.
    if (!error || !error->unreachable())
        Prompts::instance().error(QStringLiteral("Заказ не отправлен: ") + failure, title);
    try {
        withdrawOrder(m_catalogue.connection, m_delivery->order);
    } catch (const std::exception& e) {
        Prompts::instance().error(QStringLiteral("Заказ №%1 остался в очереди на отправку: ").arg(m_orderId) +
                                      exceptionMessage(e),
                                  title);
        return true;
    }
    return false;
}

void BasketWindow::uploadEnded() {
    // The job's own failure text is read first, but a delivery error, when one is set, replaces
    // it.
    QString failure = m_upload ? m_upload->failure() : QString();
    if (m_upload)
        m_upload.release()->deleteLater();
    unsetCursor();
    m_sendPanel->clear();
    if (m_delivery->error)
        failure = m_delivery->error->message();
    m_orderId = m_delivery->order.key;
    const bool sent = failure.isEmpty();
    const bool stored = sent || keepOrAbandonFailedOrder(failure);
    // The locks go with the send: the outbox may take a queued order from now on.
    m_delivery.reset();
    // The sent lines are moved out before m_sending is reset, because they are still needed to
    // prune the basket below.
    const std::vector<OrderLine> lines = std::move(m_sending.lines);
    m_sending = {};
    applyCommandStates();
    refreshOrderJournal(m_shell);
    if (!stored) {
        Q_EMIT sendFinished(false);
        return;
    }
    m_shell.showStatusMessage(
        sent ? QStringLiteral("Заказ №%1 отправлен").arg(m_orderId)
             : QStringLiteral("Заказ №%1 оставлен в очереди на отправку").arg(m_orderId));
    // Lines put in while the upload ran stay; the sent or queued ones leave the basket.
    for (const OrderLine& line : lines) {
        // A line leaves the basket only if its quantity still equals the sent one. For example, if
        // 2 were sent and the user changed it to 5 during the upload, the line stays with 5.
        auto it = m_basket.find(line.itemId);
        if (it != m_basket.end() && it->second.qty == line.qty)
            m_basket.erase(it);
    }
    Q_EMIT sendFinished(true);
    // A basket emptied by the send closes the window. One that got new lines during the upload is
    // redrawn.
    if (m_basket.isEmpty())
        closeWindow();
    else
        refreshGrid();
}
