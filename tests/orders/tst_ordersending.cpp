// Orders and confirmations through a real FTP server on the loopback interface.
#include "OrderWindowFixture.h"

#include "support/CliRunner.h"
#include "support/FtpServerProcess.h"

#include "catalogue/AppConfig.h"
#include "orders/OrderStore.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTcpServer>

using Answer = Prompts::Answer;

namespace {

// Account given to every FtpServerProcess that startServer launches.
const QString kUser = QStringLiteral("Velotrix");
const QString kPassword = QStringLiteral("q7Hn3wZa");

// A file that cannot be opened reads as the marker text rather than as empty bytes, so a failed
// comparison shows plainly that the file is absent.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// QVERIFY and QCOMPARE here return only from this helper on failure; QTest still records the
// failure for the calling test.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A loopback port on which nothing listens.
quint16 deadPort() {
    // listen with no port lets the system pick a free loopback port; closing it right away leaves
    // a port where nothing listens. If listening fails, port 1 is used instead.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 1;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Each test gets windows opened by init and, for tests that call startServer, its own FTP process
// serving a fresh temporary folder; both are members so cleanup can stop them after the windows
// are closed.
class TestOrderSending : public QObject, OrderWindowFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_served;
    // Declared after m_served, and cleanup resets it first, so the process stops before its folder
    // is removed.
    std::unique_ptr<FtpServerProcess> m_server;

    // served is where the upload lands on the server side; local is the copy the program writes
    // under FTPUpdate in its home folder.
    QString served(const QString& name) const { return QDir(m_served->path()).filePath(name); }
    QString local(const QString& name) const { return m_home->filePath(QStringLiteral("FTPUpdate/") + name); }

    // Writes host, port and timeout into the program's ini file; sync flushes it so the next send
    // reads the new values. The dead-server tests pass 1.5 s so the failure comes quickly, the
    // slow upload 60 s.
    void pointAt(quint16 port, int timeoutMs = 10000) {
        QSettings ini(appConfigPath(m_home->path()), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Ftp/Host"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Ftp/Port"), port);
        ini.setValue(QStringLiteral("Ftp/TimeoutMs"), timeoutMs);
        ini.sync();
    }
    // Each call replaces both the served folder and the process. "--write" is always passed and
    // extra options such as "--rate" are appended; on a failed start QVERIFY2 prints the process's
    // own error text.
    void startServer(const QStringList& options = {}) {
        m_served = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<FtpServerProcess>(m_served->path(), kUser, kPassword,
                                                      QStringList{QStringLiteral("--write")} + options);
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        pointAt(m_server->port());
    }
    // The spy exists before the click so a sendFinished emitted during the click is still caught.
    // If the window is not sending and no signal came, the click started nothing and false is
    // returned; otherwise it waits up to 30 s and returns the signal's first argument.
    bool send(BasketWindow* w) {
        QSignalSpy ended(w, &BasketWindow::sendFinished);
        w->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
        if (!w->isSending() && ended.isEmpty())
            return false;
        if (ended.isEmpty() && !ended.wait(30000))
            return false;
        return ended.first().first().toBool();
    }

private Q_SLOTS:
    void init() { openWindows(); }
    // The server goes down only after the windows are closed, so no window is still talking to it.
    void cleanup() {
        closeWindows();
        m_server.reset();
        m_served.reset();
    }

    // Item 12 is put before item 10, yet the expected file has the line of item 10 first, after a
    // header line.
    void sentOrderIsOnTheServerAndStored() {
        startServer();
        put(12, 12);
        put(10, 2);
        BasketWindow* w = openBasketWindow();
        QVERIFY(send(w));
        settle();
        // The order key 1 ends the name, as key 7 gives "_7.prd" in the store tests.
        const QString name = QStringLiteral("ВАЗ1_01_1.prd");
        QCOMPARE(fileBytes(served(name)), QByteArray("\xC2\xC0\xC7"
                                                     "1;01;1\r\n\xC0\xC1-100;2;\r\n\xE2\xE3-200/1;12;\r\n"));
        // The local copy must match the uploaded bytes exactly.
        QCOMPARE(fileBytes(local(name)), fileBytes(served(name)));
        // Status 1 is a sent order; the order holds the two basket lines and the basket window is
        // gone.
        QCOMPARE(rows(QStringLiteral("select ID, STATUS from ZAKAZ")), QStringList{"1\t1"});
        QCOMPARE(count(QStringLiteral("TOV where ID_ZAKAZA = 1")), 2);
        QVERIFY(basket().isEmpty());
        QVERIFY(!m_main->basketWindow());
        QCOMPARE(m_prompts->count(), 0);
        QCOMPARE(m_main->statusBar()->currentMessage(), QStringLiteral("Заказ №1 отправлен"));
    }

    // Closing the program while an order is on its way waits: the upload is not cut, the order is stored
    // with its complete server file, then the main window closes. The order is long (about 120 kB) and the
    // server takes it at 30 kB a second, so the close comes while the file is on its way.
    void closeWaitsForTheOrderOnItsWay() {
        // 2000 lines of about 60 bytes make about 120 kB; at 30 kB a second the upload lasts about
        // four seconds, far longer than the steps up to the close.
        constexpr int kLines = 2000;
        {
            // The builder lives only in this block and is gone before the items go into the
            // basket.
            CatalogueBuilder more(conn());
            for (int i = 0; i < kLines; ++i)
                more.item(
                    1000 + i,
                    QStringLiteral("ДЛИННЫЙ-НОМЕР-ДЕТАЛИ-ДЛЯ-ЗАКАЗА-%1").arg(i, 5, 10, QLatin1Char('0')),
                    QStringLiteral("ОМЕГА"));
        }
        for (int i = 0; i < kLines; ++i)
            put(1000 + i, 1);
        startServer({QStringLiteral("--rate"), QStringLiteral("30000")});
        // pointAt is called again because startServer set the default 10 s timeout, shorter than
        // this upload.
        pointAt(m_server->port(), 60000);
        BasketWindow* w = openBasketWindow();
        QSignalSpy ended(w, &BasketWindow::sendFinished);
        find<QPushButton>(w, "BitBtn1")->click();
        QVERIFY(w->isSending());
        // close returns false: the close is held back while the upload runs.
        QVERIFY(!m_main->close());
        QVERIFY(m_main->closeWaitsForOrder());
        QCOMPARE(m_main->statusBar()->currentMessage(),
                 QStringLiteral("Дождитесь окончания отправки заказа… (заказ №1)"));
        // While on its way the order is already stored with status 3, the queued status; it
        // becomes 1 only after the upload ends.
        QCOMPARE(rows(QStringLiteral("select ID, STATUS from ZAKAZ")), QStringList{"1\t3"});
        QTest::qWait(300); // the event loop runs on while the close waits
        QVERIFY(m_main->isVisible());
        QVERIFY(w->isSending());
        QVERIFY(ended.isEmpty());

        // The held-back close goes through by itself once the upload ends, which hides the main
        // window.
        QVERIFY(QTest::qWaitFor([this] { return !m_main->isVisible(); }, 60000));
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().toBool(), true);
        QVERIFY(!m_main->closeWaitsForOrder());
        const QString name = QStringLiteral("ВАЗ1_01_1.prd");
        const QByteArray sent = fileBytes(local(name));
        // One CRLF for the header line plus one for each of the 2000 item lines.
        QCOMPARE(sent.count("\r\n"), kLines + 1);
        QCOMPARE(fileBytes(served(name)), sent);
        QCOMPARE(rows(QStringLiteral("select ID, STATUS from ZAKAZ")), QStringList{"1\t1"});
        QCOMPARE(count(QStringLiteral("TOV where ID_ZAKAZA = 1")), kLines);
        QCOMPARE(m_prompts->count(), 0);
    }

    // Nothing listens: the user is asked whether the order stays queued. "Нет": nothing is stored, basket
    // and file stay, and the next attempt uses the same key.
    void deadServerAnsweredNoStoresNothing() {
        // The order's key 1 is kept by the window after the refused send (checked below), so the
        // retry writes the same file name.
        pointAt(deadPort(), 1500);
        put(10, 2);
        BasketWindow* w = openBasketWindow();
        m_prompts->then(Answer::No);
        QVERIFY(!send(w));
        QCOMPARE(w->orderId(), 1);
        QCOMPARE(m_prompts->count(), 1);
        QCOMPARE(m_prompts->last().text,
                 QStringLiteral("Сервер недоступен. Оставить заказ в очереди на отправку?"));
        // Neither table holds a row after "Нет", and the window stays open with the send button
        // enabled.
        QCOMPARE(count(QStringLiteral("ZAKAZ")) + count(QStringLiteral("TOV")), 0);
        QCOMPARE(basketLines(basket()), QStringList{"10:2"});
        QVERIFY(QFileInfo::exists(local(QStringLiteral("ВАЗ1_01_1.prd"))));
        QCOMPARE(m_main->basketWindow(), w);
        QVERIFY(find<QPushButton>(w, "BitBtn1")->isEnabled());
        QCOMPARE(m_main->statusBar()->currentMessage(), QString());

        // A real server now answers; the same window sends again and the file keeps the name
        // ending in "_1".
        startServer();
        QVERIFY(send(w));
        QVERIFY(QFileInfo::exists(served(QStringLiteral("ВАЗ1_01_1.prd"))));
        QCOMPARE(rows(QStringLiteral("select ID, STATUS from ZAKAZ")), QStringList{"1\t1"});
    }

    // "Да": the order waits in the outbox ("В очереди" in the journal, which refreshes by itself), the
    // basket is emptied; "Отправить очередь" sends it once the server is back.
    void deadServerAnsweredYesQueuesTheOrder() {
        // The journal is open before the order is queued, so the "В очереди" row below shows that
        // it refreshed without being asked.
        OrderJournalWindow* j = openJournal();
        QVERIFY(j);
        pointAt(deadPort(), 1500);
        put(10, 2);
        BasketWindow* w = openBasketWindow();
        m_prompts->then(Answer::Yes);
        QVERIFY(send(w));
        settle();
        // Status 3 is the queued status, and FNAME keeps the file to upload later.
        QCOMPARE(rows(QStringLiteral("select ID, STATUS, FNAME from ZAKAZ")),
                 QStringList{"1\t3\tВАЗ1_01_1.prd"});
        QCOMPARE(m_main->statusBar()->currentMessage(),
                 QStringLiteral("Заказ №1 оставлен в очереди на отправку"));
        QVERIFY(basket().isEmpty());
        QVERIFY(!m_main->basketWindow());
        QCOMPARE(column(j->ordersGrid(), QStringLiteral("stat")), QStringList{"В очереди"});
        // A queued row gets a background colour of its own.
        QVERIFY(j->ordersGrid()->rowStyle(0).background.isValid());

        startServer();
        // The spy is attached before the action fires so queueSent cannot be missed.
        QSignalSpy sent(j, &OrderJournalWindow::queueSent);
        j->findChild<QAction*>(QStringLiteral("Act_SendQueue"))->trigger();
        QVERIFY(sent.wait(30000));
        QCOMPARE(rows(QStringLiteral("select ID, STATUS from ZAKAZ")), QStringList{"1\t1"});
        QCOMPARE(fileBytes(served(QStringLiteral("ВАЗ1_01_1.prd"))),
                 fileBytes(local(QStringLiteral("ВАЗ1_01_1.prd"))));
        QCOMPARE(column(j->ordersGrid(), QStringLiteral("stat")), QStringList{"Отправленный заказ"});
        // The final prompt reports how many queued orders went out.
        QCOMPARE(m_prompts->last().text, QStringLiteral("Отправлено заказов из очереди: 1"));
    }

    // A queued order is deleted only after a question, and is opened read-only, never as a draft.
    void queuedOrderInTheJournal() {
        Basket b;
        OrderFixture::put(b, 10, 2);
        // On empty tables the first saved order gets key 1.
        QCOMPARE(saveOrder(conn(), orderLinesOf(b), OrderStatus::Queued), 1);
        OrderJournalWindow* j = openJournal();
        QVERIFY(j);
        j->ordersGrid()->setCurrentRow(0);
        j->openCurrent();
        BasketWindow* w = basketWindow();
        QVERIFY(w && w->isReadOnly());
        QVERIFY(w->windowTitle().startsWith(QStringLiteral("Заказ №1 от ")));
        // Opening the queued order leaves its status at 3; it does not become a draft.
        QCOMPARE(rows(QStringLiteral("select ID, STATUS from ZAKAZ")), QStringList{"1\t3"});
        // The clipboard is cleared first so its text can only come from the Ctrl+C below.
        QApplication::clipboard()->clear();
        j->linesGrid()->setCurrentRow(0);
        j->linesGrid()->view()->setFocus();
        QTest::keyClick(j->linesGrid()->view(), Qt::Key_C, Qt::ControlModifier);
        // Ctrl+C on the lines grid copies the part number of the current line.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("АБ-100"));
        // Selects row 0 anew and checks that exactly one row is selected; it runs before each
        // delete so both attempts act on the same selection.
        const auto selectFirst = [j] {
            QItemSelectionModel* selection = j->ordersGrid()->view()->selectionModel();
            selection->select(selection->model()->index(0, 0),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return selection->selectedRows().size() == 1;
        };
        QVERIFY(selectFirst());
        // "Нет" to the question: one prompt, and the order is still there.
        m_prompts->then(Answer::No);
        j->deleteSelected();
        QCOMPARE(m_prompts->count(), 1);
        QCOMPARE(count(QStringLiteral("ZAKAZ")), 1);
        QVERIFY(selectFirst());
        m_prompts->then(Answer::Yes);
        j->deleteSelected();
        QCOMPARE(count(QStringLiteral("ZAKAZ")) + count(QStringLiteral("TOV")), 0);
        // The second delete asks again (two prompts in all) and removes the order with its lines.
        QCOMPARE(m_prompts->count(), 2);
    }

    // A sent order shown read-only is not the user's basket: the exit asks nothing and saves no draft.
    void sentOrderShownReadOnlyIsNotSavedAtExit() {
        Basket b;
        OrderFixture::put(b, 10, 2);
        QCOMPARE(saveOrder(conn(), orderLinesOf(b), OrderStatus::Sent), 1);
        OrderJournalWindow* j = openJournal();
        QVERIFY(j);
        j->ordersGrid()->setCurrentRow(0);
        j->openCurrent();
        QVERIFY(basketWindow() && basketWindow()->isReadOnly());
        // Any question would be answered Yes and could save a draft; the zero prompt count shows
        // that none was asked.
        m_prompts->setFallback(Answer::Yes);
        QVERIFY(m_main->close());
        QCOMPARE(rows(QStringLiteral("select ID, STATUS from ZAKAZ")), QStringList{"1\t1"});
        QCOMPARE(m_prompts->count(), 0);
    }

    // The journal checks at opening; a confirmation turns the order into an invoice and leaves the server.
    void confirmationAtOpening() {
        startServer();
        Basket b;
        OrderFixture::put(b, 10, 2);
        OrderFixture::put(b, 12, 5);
        QCOMPARE(saveOrder(conn(), orderLinesOf(b), OrderStatus::Sent), 1);
        // Two sent orders with the same lines, keys 1 and 2; only order 1 has a confirmation.
        QCOMPARE(saveOrder(conn(), orderLinesOf(b), OrderStatus::Sent), 2);
        writeBytes(served(QStringLiteral("ВАЗ1_01_1.prc")),
                   QByteArray("\xC2\xC0\xC7"
                              "1;01;\xD1\xD7-9;190.5\r\n\xC0\xC1-100;90;2;1\r\n"));
        // A file with another name must stay untouched on the server.
        writeBytes(served(QStringLiteral("other_1.prc")), QByteArray("x;y;z\r\n"));
        OrderJournalWindow* j = openJournal();
        QVERIFY(j);
        // The check starts as the journal opens, without any action.
        QVERIFY(j->isChecking());
        QSignalSpy ended(j, &OrderJournalWindow::checkFinished);
        QVERIFY(ended.wait(30000));
        QCOMPARE(rows(QStringLiteral("select ID, STATUS, NUM, SUM_CONF from ZAKAZ order by ID")),
                 QStringList({"1\t2\tСЧ-9\t190.5", "2\t1\t\t"}));
        QCOMPARE(
            rows(QStringLiteral("select NUM, REALQTY, REALPRICE from TOV where ID_ZAKAZA = 1 order by ID")),
            QStringList({"АБ-100\t2\t90", "вг-200/1\t0\t0"}));
        // The read confirmation leaves the server but a local copy is kept.
        QVERIFY(!QFileInfo::exists(served(QStringLiteral("ВАЗ1_01_1.prc"))));
        QVERIFY(QFileInfo::exists(served(QStringLiteral("other_1.prc"))));
        QVERIFY(QFileInfo::exists(local(QStringLiteral("ВАЗ1_01_1.prc"))));
        // The grid lists newer orders first: order 2 "Отправленный заказ", then order 1 "Счет".
        QCOMPARE(column(j->ordersGrid(), QStringLiteral("stat")),
                 QStringList({"Отправленный заказ", "Счет"}));
        QCOMPARE(m_prompts->count(), 0);
    }

    // A header of two fields: the error box, no change, and the server file kept for a later check.
    void badConfirmationOnCommand() {
        startServer();
        Basket b;
        OrderFixture::put(b, 10, 2);
        QCOMPARE(saveOrder(conn(), orderLinesOf(b), OrderStatus::Sent), 1);
        OrderJournalWindow* j = openJournal();
        // The check started at opening may still run; waiting for it makes the triggered check the
        // only one the next spy sees.
        if (j->isChecking()) {
            QSignalSpy ended(j, &OrderJournalWindow::checkFinished);
            QVERIFY(ended.wait(30000));
        }
        // Header of two fields only, followed by one valid line.
        writeBytes(served(QStringLiteral("ВАЗ1_01_1.prc")), QByteArray("a;b\r\n\xC0\xC1-100;90;2;1\r\n"));
        QSignalSpy ended(j, &OrderJournalWindow::checkFinished);
        j->findChild<QAction*>(QStringLiteral("Act_CheckStatusAll"))->trigger();
        QVERIFY(ended.wait(30000));
        // Two prompts: the import error, then the end of the check.
        QCOMPARE(m_prompts->count(), 2);
        QCOMPARE(m_prompts->records().at(0).caption, QStringLiteral("Ошибка импорта подтверждения резерва"));
        QCOMPARE(m_prompts->records().at(1).text, QStringLiteral("Проверка завершенна."));
        QCOMPARE(rows(QStringLiteral("select STATUS from ZAKAZ")), QStringList{"1"});
        // The order stays sent and the faulty file stays on the server for a later check.
        QVERIFY(QFileInfo::exists(served(QStringLiteral("ВАЗ1_01_1.prc"))));
    }

    void commandLine() {
        startServer();
        const QString orderFile = m_home->filePath(QStringLiteral("order.txt"));
        // Written as UTF-8 with plain newlines; the second line names its producer.
        writeBytes(orderFile, QStringLiteral("вг-200/1;3\nАБ-100;1;Сигма\n").toUtf8());
        CliResult r = runCli(m_home->path(), {QStringLiteral("order"), orderFile});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(QStringLiteral("номер: 1")));
        QCOMPARE(fileBytes(served(QStringLiteral("ВАЗ1_01_1.prd"))),
                 QByteArray("\xC2\xC0\xC7"
                            "1;01;1\r\n\xC0\xC1-100;1;\r\n\xE2\xE3-200/1;3;\r\n"));
        // "--draft" stores the same lines as order 2 without sending; the listing below shows it
        // as "Черновик".
        r = runCli(m_home->path(), {QStringLiteral("order"), orderFile, QStringLiteral("--draft")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        writeBytes(orderFile, QByteArray("АБ-100;1\n"));
        r = runCli(m_home->path(), {QStringLiteral("order"), orderFile});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.contains(QStringLiteral("Строка 1")));
        // A header of four fields; the third is the invoice number 77 and the fourth the sum 12.5,
        // printed as "12,50".
        writeBytes(served(QStringLiteral("ВАЗ1_01_1.prc")), QByteArray("a;b;77;12.5\r\n"));
        r = runCli(m_home->path(), {QStringLiteral("confirmations")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(QStringLiteral("Заказ 1: счёт 77 на сумму 12,50")));
        r = runCli(m_home->path(), {QStringLiteral("orders"), QStringLiteral("--tsv")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Each row holds key, date, status text, order sum, invoice number and confirmed sum; the
        // draft has the last two empty.
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({QStringLiteral("1\t%1\tСчет\t66.75\t77\t12.50").arg(today),
                              QStringLiteral("2\t%1\tЧерновик\t66.75\t\t").arg(today)}));
    }
};

QTEST_MAIN(TestOrderSending)
#include "tst_ordersending.moc"
