// The main window's restore of the backup and its close: the basket question, the wait for an order on its
// way, and the compaction at exit.

#include "MainWindow.h"

#include "catalogue/Catalogue.h"
#include "catalogue/DbMaintenance.h"
#include "catalogue/HomeFolder.h"
#include "catalogue/StandardError.h"
#include "orders/Basket.h"
#include "orders/OutboxRun.h"
#include "orders/ui/OrderJournalWindow.h"
#include "platform/db/ReadOnlyFiles.h"
#include "platform/desktop/Prompts.h"
#include "platform/ui/WaitCursor.h"
#include "shell/CompactionNotice.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

namespace {

QString unsavedBasketQuestion() {
    return QStringLiteral("В корзине есть несохраненные позиции!") + QString(43, QLatin1Char(' ')) +
           QStringLiteral("\r\tСохранить в черновики?");
}

} // namespace

void MainWindow::restoreDatabase() {
    if (Prompts::instance().question(
            QStringLiteral("Вы действительно хотите восстановить предыдущюю копию?")) != Prompts::Answer::Yes)
        return;
    const QString home = m_catalogue.homeFolder();
    if (!QFileInfo(backupDatabasePath(home)).isFile()) {
        showNoBackup();
        return;
    }
    m_catalogue.connection.close();
    QString failure;
    bool restored = false;
    try {
        restored = restoreBackup(home);
    } catch (const std::exception& e) {
        failure = exceptionMessage(e);
    }
    // Back on the (restored) file: a draft saved by the close query lands in it, and a failed restore
    // leaves the program working on the file it had.
    try {
        m_catalogue.connection.open(databasePath(m_catalogue.homeFolder()));
    } catch (const std::exception&) {
    }
    if (!failure.isNull()) {
        showError(
            QStringLiteral("Не удалось восстановить базу данных. Рабочая база оставлена без изменений.\n") +
                failure,
            QStringLiteral("Ошибка"));
        return;
    }
    if (!restored) {
        showNoBackup();
        return;
    }
    Prompts::instance().warning(QStringLiteral("Необходимо перезапустить программу!"),
                                QStringLiteral("Velotrix"));
    bool canClose = true;
    queryClose(canClose);
    close();
}

void MainWindow::showNoBackup() {
    Prompts::instance().information(
        QStringLiteral("Резервная копия базы данных не найдена. Восстанавливать нечего."),
        QStringLiteral("Velotrix"));
}

void MainWindow::queryClose(bool& canClose) {
    // A stored order shown read-only is not the user's basket: it is never saved as a draft.
    if (m_basket && !m_basket->isEmpty() && !basketReadOnly()) {
        switch (Prompts::instance().question(unsavedBasketQuestion(), QStringLiteral("Вопрос"),
                                             Prompts::Buttons::YesNoCancel)) {
        case Prompts::Answer::Yes:
            if (!saveBasketAtExit())
                canClose = false;
            break;
        case Prompts::Answer::No:
            break;
        default:
            canClose = false;
            break;
        }
        return;
    }
    if (!canClose)
        canClose = Prompts::instance().question(
                       QStringLiteral("Вы действительно хотите выйти из программы?")) == Prompts::Answer::Yes;
}

bool MainWindow::saveBasketAtExit() {
    // Without a basket window (stand-ins) no draft can be saved: Yes then closes like No.
    if (!m_windows.basket || !m_windows.saveBasketAtExit)
        return true;
    try {
        QWidget* w = m_basketWindow ? m_basketWindow.data() : showBasketWindow();
        if (!w)
            return true;
        const int screenWidth = screen() ? screen()->geometry().width() : 0;
        if (QMdiSubWindow* sub = subWindowOf(w))
            sub->move(screenWidth, sub->y());
        else
            w->move(screenWidth, w->y());
        m_windows.saveBasketAtExit(*w);
    } catch (const std::exception& e) {
        // The basket stays, and so does the program: nothing is lost.
        showStandardError(e);
        return false;
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_closed) {
        event->accept();
        return;
    }
    if (m_closeWaitsForOrder || waitForOrderBeforeClose()) {
        event->ignore();
        return;
    }
    bool canClose = true;
    queryClose(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    finishClose();
    event->accept();
}

bool MainWindow::waitForOrderBeforeClose() {
    // Destroying the basket window would cancel the upload: the order would stay queued, not sent.
    const auto ended = [self = QPointer<MainWindow>(this)] {
        if (self)
            self->orderEndedWhileClosing();
    };
    const int order =
        m_basketWindow && m_windows.whenOrderEnds ? m_windows.whenOrderEnds(*m_basketWindow, ended) : 0;
    if (order == 0 && !m_outbox->isRunning())
        return false;
    if (order == 0)
        connect(m_outbox, &OutboxRun::finished, this, ended, Qt::SingleShotConnection);
    m_closeWaitsForOrder = true;
    statusBar()->showMessage(
        order > 0 ? QStringLiteral("Дождитесь окончания отправки заказа… (заказ №%1)").arg(order)
                  : QStringLiteral("Дождитесь окончания отправки заказа…"));
    setCursor(Qt::BusyCursor);
    return true;
}

void MainWindow::sendOutbox() {
    // A read-only catalogue could not mark what it sent.
    if (db::isReadOnly(m_catalogue.connection))
        return;
    try {
        m_outbox->start(m_catalogue);
    } catch (const std::exception&) {
        // Settings no connection could use: the outbox waits for "Отправить очередь", which reports them.
    }
}

void MainWindow::outboxSent() {
    const QueueRun run = m_outbox->result();
    refreshOrderJournal(*this);
    if (!run.failure.isEmpty() && !run.unreachable)
        statusBar()->showMessage(QStringLiteral("Заказ №%1 из очереди не отправлен: ").arg(run.failedKey) +
                                 run.failure);
    else if (!run.sent.empty())
        statusBar()->showMessage(QStringLiteral("Отправлено заказов из очереди: %1").arg(run.sent.size()));
}

void MainWindow::orderEndedWhileClosing() {
    if (!m_closeWaitsForOrder)
        return;
    m_closeWaitsForOrder = false;
    statusBar()->clearMessage();
    unsetCursor();
    // After the basket window has finished its own handling of the end (it may close itself).
    QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::destroyWindow(QPointer<QWidget>& ref) {
    if (!ref)
        return;
    if (QMdiSubWindow* sub = subWindowOf(ref)) {
        const std::unique_ptr<QMdiSubWindow> doomed(sub);
    } else {
        const std::unique_ptr<QWidget> doomed(ref.data());
    }
}

void MainWindow::finishClose() {
    m_closed = true;
    m_timer->stop();
    destroyWindow(m_basketWindow);
    destroyWindow(m_crossEditor);
    destroyWindow(m_categoryEditor);
    QPointer<QWidget> about = m_about.data();
    destroyWindow(about);
    QPointer<QWidget> stats = m_stats.data();
    destroyWindow(stats);
    destroyWindow(m_orderJournal);

    // Children go before the compaction, so that none of them still reads the database, and before the
    // basket, which they refer to.
    closeAllWindows();
    if (m_compactOnExit) {
        m_catalogue.connection.close();
        QString failure;
        try {
            const WaitCursor wait;
            CompactionNotice notice(this);
            notice.compact(m_catalogue.homeFolder());
        } catch (const std::exception& e) {
            failure = exceptionMessage(e);
        }
        if (!failure.isNull())
            showError(
                QStringLiteral("Не удалось сжать базу данных. Рабочая база оставлена без изменений.\n") +
                    failure,
                QStringLiteral("Ошибка"));
    }

    m_basket.reset();
}
