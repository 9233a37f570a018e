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

namespace {

void refreshJournal(ShellServices& shell) {
    if (auto* journal = qobject_cast<OrderJournalWindow*>(shell.orderJournalWindow()))
        journal->refreshList();
}

} // namespace

void BasketWindow::mailBasket() {
    try {
        const QString recipient = basketMailRecipient(m_catalogue.connection);
        QStringList captions;
        for (const char* field : {"NUM", "Producer", "QTY"})
            captions << m_grid->column(m_grid->columnIndex(QLatin1String(field))).caption;
        std::vector<MailRow> rows;
        for (int r = 0; r < m_rows->rowCount(); ++r)
            rows.push_back({m_rows->value(r, QStringLiteral("NUM")).toString(),
                            m_rows->value(r, QStringLiteral("Producer")).toString(),
                            m_rows->value(r, QStringLiteral("QTY")).toString()});
        const QUrl url = QUrl::fromEncoded(basketMailLink(recipient, captions, rows), QUrl::StrictMode);
        if (!url.isValid() || !Desktop::instance().open(url))
            Prompts::instance().error(QStringLiteral("Ошибка создания письма!"));
    } catch (const std::exception&) {
        Prompts::instance().error(QStringLiteral("Ошибка создания письма!"));
    }
}

QString BasketWindow::exportPath() const {
    return QDir::cleanPath(QFileInfo(m_catalogue.homeFolder()).absoluteFilePath() +
                           QStringLiteral("/Корзина.xlsx"));
}

void BasketWindow::exportBasket() {
    exportWorkbook(exportPath(),
                   [this](xlsx::Workbook& book) { writeModelRows(exportFields(*m_grid), *m_rows, book); });
}

void BasketWindow::pasteFromClipboard() {
    pasteText(QApplication::clipboard()->text());
}

void BasketWindow::pasteText(const QString& text) {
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
        entry = readBulkEntry(m_catalogue.connection, text);
    } catch (const std::exception& e) {
        showStandardError(e);
        return;
    }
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
    saveOrder(m_catalogue.connection, orderLinesOf(m_basket), OrderStatus::Draft);
    m_basket.clear();
    refreshJournal(m_shell);
    closeWindow();
}

void BasketWindow::sendOrder() {
    if (m_basket.isEmpty() || m_readOnly || isSending())
        return;
    try {
        m_sending = prepareOrder(m_catalogue, orderLinesOf(m_basket));
        m_orderId = m_sending.key;
    } catch (const FtpNotConfiguredError& e) {
        Prompts::instance().error(e.message() + QStringLiteral("\nЗаказ не отправлен."),
                                  QString::fromUtf16(kApplicationTitle));
        return;
    } catch (const std::exception& e) {
        showStandardError(e);
        return;
    }
    m_upload = std::make_unique<FtpJob>(
        m_sending.endpoint, [order = m_sending](ftp::FtpSession& session) { uploadOrder(session, order); });
    connect(m_upload.get(), &FtpJob::finished, this, &BasketWindow::uploadEnded);
    m_sendPanel->setText(QStringLiteral("Отправка заказа №%1...").arg(m_orderId));
    setCursor(Qt::BusyCursor);
    m_upload->start();
    applyCommandStates();
}

void BasketWindow::uploadEnded() {
    const QString failure = m_upload ? m_upload->failure() : QString();
    if (m_upload)
        m_upload.release()->deleteLater();
    unsetCursor();
    m_sendPanel->clear();
    applyCommandStates();
    if (!failure.isEmpty()) {
        Prompts::instance().error(QStringLiteral("Заказ не отправлен: ") + failure,
                                  QString::fromUtf16(kApplicationTitle));
        Q_EMIT sendFinished(false);
        return;
    }
    try {
        storeSentOrder(m_catalogue.connection, m_sending);
    } catch (const std::exception& e) {
        Prompts::instance().error(
            QStringLiteral("Заказ №%1 отправлен, но не сохранён в базе: ").arg(m_orderId) +
                exceptionMessage(e),
            QString::fromUtf16(kApplicationTitle));
        Q_EMIT sendFinished(false);
        return;
    }
    // Lines put in while the upload ran stay; the sent ones leave the basket.
    for (const OrderLine& line : m_sending.lines) {
        auto it = m_basket.find(line.itemId);
        if (it != m_basket.end() && it->second.qty == line.qty)
            m_basket.erase(it);
    }
    m_sending = {};
    refreshJournal(m_shell);
    Q_EMIT sendFinished(true);
    if (m_basket.isEmpty())
        closeWindow();
    else
        refreshGrid();
}
