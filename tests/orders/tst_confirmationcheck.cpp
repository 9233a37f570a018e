// Confirmations fetched from a real FTP server on the loopback interface: nothing of them is lost.
#include "OrderWindowFixture.h"

#include "support/CliRunner.h"
#include "support/FtpServerProcess.h"

#include "catalogue/AppConfig.h"
#include "orders/Confirmation.h"
#include "orders/OrderStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>

namespace {

const QString kUser = QStringLiteral("Velotrix");
const QString kPassword = QStringLiteral("q7Hn3wZa");
const QString kConfirmationName = QStringLiteral("ВАЗ1_01_1.prc");

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Tests the confirmation check from the command line and from the order journal, against an FTP
// server process serving a temporary folder made for each test. The fixture base is inherited
// privately, since a class's bases default to private.
class TestConfirmationCheck : public QObject, OrderWindowFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_served;
    // Created by startServer and dropped in cleanup before the folder it serves is removed.
    std::unique_ptr<FtpServerProcess> m_server;

    // Path of a file as the server holds it, inside the served folder.
    QString served(const QString& name) const { return QDir(m_served->path()).filePath(name); }
    // Path of the local copy under the home's FTPUpdate folder, where a fetched confirmation is
    // kept.
    QString local(const QString& name) const { return m_home->filePath(QStringLiteral("FTPUpdate/") + name); }

    // Extra options follow the write option the server always gets. Host and port then go into the
    // home's config, so that the CLI and the journal reach this server.
    void startServer(const QStringList& options = {}) {
        m_server = std::make_unique<FtpServerProcess>(m_served->path(), kUser, kPassword,
                                                      QStringList{QStringLiteral("--write")} + options);
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorText()));
        QSettings ini(appConfigPath(m_home->path()), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Ftp/Host"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Ftp/Port"), m_server->port());
        // Flushed now, because the CLI runs in its own process and reads the config from disk.
        ini.sync();
    }
    // Sent order 1: "АБ-100" (item 10) 2 pieces and "вг-200/1" (item 12) 5 pieces.
    void storeSentOrder() {
        Basket b;
        OrderFixture::put(b, 10, 2);
        OrderFixture::put(b, 12, 5);
        // On an empty database the first saved order gets key 1, and every query below relies on
        // that key.
        QCOMPARE(saveOrder(conn(), orderLinesOf(b), OrderStatus::Sent), 1);
    }
    // One row per line in ID order, with the fields tab-joined; lines not yet confirmed show an
    // empty quantity and price.
    QStringList confirmedLines() {
        return rows(
            QStringLiteral("select NUM, REALQTY, REALPRICE from TOV where ID_ZAKAZA = 1 order by ID"));
    }
    void waitForCheck(OrderJournalWindow* j) {
        // The check may already be over when the window comes back; a spy made then would never
        // see checkFinished, so waiting is skipped.
        if (!j->isChecking())
            return;
        QSignalSpy ended(j, &OrderJournalWindow::checkFinished);
        QVERIFY(ended.wait(30000));
    }

private Q_SLOTS:
    void init() {
        openWindows();
        // A fresh served folder for each test keeps one test's confirmation from reaching the
        // next.
        m_served = std::make_unique<QTemporaryDir>();
        QVERIFY(m_served->isValid());
    }
    void cleanup() {
        closeWindows();
        // The server goes before the folder it serves is removed.
        m_server.reset();
        m_served.reset();
    }

    // A total and line values as a Russian distributor writes them.
    void decimalCommaApplied() {
        storeSentOrder();
        // The header's third and fourth fields carry invoice 77 and the total 12,5 with a decimal
        // comma. In each later line the second field is the price and the third the confirmed
        // quantity, and 1 090,5 has a space between the thousands.
        writeBytes(served(kConfirmationName),
                   QByteArray("a;b;77;12,5\r\n\xC0\xC1-100;1 090,5;1;1\r\n\xE2\xE3-200/1;7,25;5;1\r\n"));
        startServer();
        const CliResult r = runCli(m_home->path(), {QStringLiteral("confirmations")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Printed back with two decimals and a comma, so 12,5 becomes 12,50.
        QVERIFY2(r.out.contains(QStringLiteral("Заказ 1: счёт 77 на сумму 12,50")), qPrintable(r.out));
        // Applied: STATUS 2, with the invoice number and the total stored as 12.5.
        QCOMPARE(rows(QStringLiteral("select STATUS, NUM, SUM_CONF from ZAKAZ")), QStringList{"2\t77\t12.5"});
        // 1 090,5 is read as 1090.5 and 7,25 as 7.25.
        QCOMPARE(confirmedLines(), QStringList({"АБ-100\t1\t1090.5", "вг-200/1\t5\t7.25"}));
        // An applied confirmation is deleted from the server.
        QVERIFY(!QFileInfo::exists(served(kConfirmationName)));
    }

    // A confirmation that cannot be applied stays on the server and in FTPUpdate, the journal shows the
    // order as failed with the reason; once the distributor fixes the file the next check applies it.
    void failedConfirmationStaysAndShows() {
        storeSentOrder();
        // The price field abc is not a number, so the file cannot be applied.
        writeBytes(served(kConfirmationName), QByteArray("a;b;77;12,5\r\n\xC0\xC1-100;abc;2;1\r\n"));
        startServer();
        OrderJournalWindow* j = openJournal();
        QVERIFY(j);
        waitForCheck(j);
        // The automatic check raises exactly one prompt: the error naming the file left on the
        // server and the bad value.
        QCOMPARE(m_prompts->count(), 1);
        QCOMPARE(m_prompts->last().caption, kConfirmationErrorCaption);
        QVERIFY2(m_prompts->last().text.contains(QStringLiteral("оставлен на сервере")) &&
                     m_prompts->last().text.contains(QStringLiteral("\"abc\"")),
                 qPrintable(m_prompts->last().text));
        QVERIFY(QFileInfo::exists(served(kConfirmationName)));
        QVERIFY(QFileInfo::exists(local(kConfirmationName)));
        // The order stays sent (STATUS 1), and no line is partly applied.
        QCOMPARE(rows(QStringLiteral("select STATUS from ZAKAZ")), QStringList{"1"});
        QCOMPARE(confirmedLines(), QStringList({"АБ-100\t\t", "вг-200/1\t\t"}));
        // The journal shows the failure status for the one order and gives the reason as the
        // tooltip of its first cell.
        QCOMPARE(column(j->ordersGrid(), QStringLiteral("stat")), QStringList{kConfirmationFailedStatusText});
        QTableView* view = j->ordersGrid()->view();
        const QString tip = view->model()->index(0, 0).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.contains(QStringLiteral("\"abc\"")), qPrintable(tip));

        // The fixed file confirms only the first line, 2 pieces at 90.
        writeBytes(served(kConfirmationName), QByteArray("a;b;77;12,5\r\n\xC0\xC1-100;90;2;1\r\n"));
        m_prompts->clear();
        // The spy exists before the action is triggered, so the finish signal cannot be missed.
        QSignalSpy ended(j, &OrderJournalWindow::checkFinished);
        find<QAction>(j, "Act_CheckStatusAll")->trigger();
        QVERIFY(ended.wait(30000));
        QCOMPARE(m_prompts->count(), 1);
        // With the error gone, the only prompt is the completion notice.
        QCOMPARE(m_prompts->last().text, QStringLiteral("Проверка завершенна."));
        QCOMPARE(column(j->ordersGrid(), QStringLiteral("stat")), QStringList{"Счет"});
        QVERIFY(view->model()->index(0, 0).data(Qt::ToolTipRole).toString().isEmpty());
        // A line the confirmation leaves out is stored as confirmed 0 at price 0.
        QCOMPARE(confirmedLines(), QStringList({"АБ-100\t2\t90", "вг-200/1\t0\t0"}));
        QVERIFY(!QFileInfo::exists(served(kConfirmationName)));
        // The stored failure record is removed once the file applies.
        QCOMPARE(count(QStringLiteral("CONFFAIL")), 0);
    }

    // The server appends the second line right after the first listing: the first check sees the file
    // grow and leaves it; the second finds it settled and applies both lines.
    void growingConfirmationWaits() {
        storeSentOrder();
        writeBytes(served(kConfirmationName), QByteArray("a;b;77;12,5\r\n\xC0\xC1-100;90;2;1\r\n"));
        const QString rest = m_home->filePath(QStringLiteral("rest.prc"));
        writeBytes(rest, QByteArray("\xE2\xE3-200/1;7;4;1\r\n"));
        // The option pairs the served file with a local file whose bytes the server appends to it
        // after the first listing.
        startServer({QStringLiteral("--grow-after-list"), kConfirmationName + QLatin1Char(':') + rest});
        CliResult r = runCli(m_home->path(), {QStringLiteral("confirmations")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The first run sees the size change, reports the file as still being written and still
        // exits with 0.
        QVERIFY2(r.out.contains(
                     QStringLiteral("Заказ 1: подтверждение %1 ещё записывается").arg(kConfirmationName)),
                 qPrintable(r.out));
        // Nothing is applied, and the file stays on the server for the next run.
        QCOMPARE(rows(QStringLiteral("select STATUS from ZAKAZ")), QStringList{"1"});
        QCOMPARE(confirmedLines(), QStringList({"АБ-100\t\t", "вг-200/1\t\t"}));
        QVERIFY(QFileInfo::exists(served(kConfirmationName)));

        // The second run finds the file unchanged and applies both lines: 2 at 90 and 4 at 7.
        r = runCli(m_home->path(), {QStringLiteral("confirmations")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("Заказ 1: счёт 77")), qPrintable(r.out));
        QCOMPARE(confirmedLines(), QStringList({"АБ-100\t2\t90", "вг-200/1\t4\t7"}));
        QVERIFY(!QFileInfo::exists(served(kConfirmationName)));
    }
};

QTEST_MAIN(TestConfirmationCheck)
#include "tst_confirmationcheck.moc"
