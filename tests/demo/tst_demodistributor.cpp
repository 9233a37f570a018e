// The demo distributor of tools/run: it takes an order and answers it with a confirmation the program
// applies.
#include "support/CliRunner.h"
#include "support/FtpServerProcess.h"
#include "support/TestHome.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ftp/FtpSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

namespace {

// The script path is joined to the source-directory macro at compile time by string-literal
// concatenation, so the test runs the script from the source tree.
const QString kServerScript = QStringLiteral(VELOTRIX_SOURCE_DIR "/tools/demo/demo_ftp_server.py");

// Opens a fresh connection on every call and returns each result row as one string with its fields
// joined by tabs, so whole rows compare as text. For example, STATUS 2 and NUM X give "2\tX". An
// empty result gives an empty list.
QStringList rows(const QString& dbPath, const QString& sql) {
    db::Connection conn;
    conn.open(dbPath);
    db::Query q(conn, sql);
    q.open();
    QStringList out;
    for (; !q.eof(); q.next()) {
        QStringList fields;
        for (int i = 0; i < q.fieldCount(); ++i)
            fields << q.field(i).asString();
        out << fields.join(QLatin1Char('\t'));
    }
    return out;
}

} // namespace

class TestDemoDistributor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The steps must run in this order: demo init, write an order file, start the server, send the
    // order, wait for the server's file, pull confirmations, check the tables, then restart the
    // server and check that nothing is answered again.
    void orderIsAnsweredAndApplied() {
        TestHome home;
        QVERIFY(home.isValid());
        // The demo database built here is the one every later query reads.
        CliResult r = runCli(home.path(), {QStringLiteral("init"), QStringLiteral("--demo"),
                                           QStringLiteral("--scale"), QStringLiteral("200")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Three numbers of the price list that name one item each, ordered 1, 2 and 1000 pieces.
        const QStringList numbers = rows(
            home.dbPath(), QStringLiteral("select NUM from ITEMS where ID in (select ID from OUR_ITEMS) and "
                                          "NUM in (select NUM from ITEMS group by NUM having count(*) = 1) "
                                          "order by ID limit 3"));
        // The rest of the test needs three distinct numbers, one for each order line.
        QCOMPARE(numbers.size(), 3);
        const QString orderFile = home.filePath(QStringLiteral("order.txt"));
        {
            QFile f(orderFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each line is "number;quantity". The check further down only asks that the confirmed
            // quantity not exceed the ordered one.
            f.write(QStringLiteral("%1;1\n%2;2\n%3;1000\n")
                        .arg(numbers.at(0), numbers.at(1), numbers.at(2))
                        .toUtf8());
        }

        QProcess server;
        // The guard kills the server on every way out of the function, including a failed QVERIFY
        // that returns early.
        const auto stop = qScopeGuard([&server] {
            server.kill();
            server.waitForFinished(5000);
        });
        // Standard error is forwarded to the test's own stderr, while standard output stays
        // readable by this process.
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QString error;
        const quint16 port =
            startPortPrintingScript(server, kServerScript,
                                    {QStringLiteral("--root"), home.filePath(QStringLiteral("demo-server")),
                                     QStringLiteral("--ini"), home.filePath(QStringLiteral("velotrix.ini")),
                                     QStringLiteral("--answer-after"), QStringLiteral("1")},
                                    &error);
        // A zero port means the start failed, and error holds the reason.
        QVERIFY2(port != 0, qPrintable(error));

        r = runCli(home.path(), {QStringLiteral("order"), orderFile});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The digits after "номер: " in the order command's output are the ZAKAZ ID that every
        // later query and file name uses.
        const QRegularExpressionMatch sent = QRegularExpression(QStringLiteral("номер: (\\d+)")).match(r.out);
        QVERIFY2(sent.hasMatch(), qPrintable(r.out));
        const QString key = sent.captured(1);
        // Sent over TLS, the server's own certificate taken from the fingerprint it wrote into the ini.
        const QString iniPath = home.filePath(QStringLiteral("velotrix.ini"));
        const QString fingerprint =
            QSettings(iniPath, QSettings::IniFormat).value(QStringLiteral("Ftp/Fingerprint")).toString();
        QVERIFY2(!ftp::normalizedFingerprint(fingerprint).isEmpty(), qPrintable(fingerprint));
        QCOMPARE(
            QSettings(iniPath, QSettings::IniFormat).value(QStringLiteral("Ftp/TlsSpoken")).toStringList(),
            QStringList{QStringLiteral("127.0.0.1")});
        // The key holds only the digits the regex captured, so appending it keeps the SQL a plain
        // numeric comparison.
        const QString ofOrder = QStringLiteral(" from ZAKAZ where ID = ") + key;
        // Right after sending, before any confirmation, the order's STATUS is 1.
        QCOMPARE(rows(home.dbPath(), QStringLiteral("select STATUS") + ofOrder), QStringList{"1"});
        // The expected answer file is POK_ART_POK_V_key.prc under demo-server/. For example,
        // POK_ART A, POK_V B and key 7 give "A_B_7.prc". If PARAMETR has no row, value(0) yields
        // an empty string.
        const QString prc =
            home.filePath(QStringLiteral("demo-server/")) +
            rows(home.dbPath(),
                 QStringLiteral("select POK_ART || '_' || POK_V || '_%1.prc' from PARAMETR").arg(key))
                .value(0);
        // Spins the event loop for up to 30 seconds until the server has written the file.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(prc), 30000);

        r = runCli(home.path(), {QStringLiteral("confirmations")});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        // The invoice is the key padded with zeros to five digits, so key 42 gives "ДМ-00042".
        const QString invoice = QStringLiteral("ДМ-%1").arg(key.toInt(), 5, 10, QLatin1Char('0'));
        QVERIFY2(r.out.contains(QStringLiteral("Заказ %1: счёт %2 на сумму ").arg(key, invoice)),
                 qPrintable(r.out));
        // Once applied, the order has STATUS 2 and carries the invoice as its NUM.
        QCOMPARE(rows(home.dbPath(), QStringLiteral("select STATUS, NUM") + ofOrder),
                 QStringList{QStringLiteral("2\t") + invoice});
        // Every line confirmed at a price above 0 and at most the ordered quantity; the invoice total adds
        // up.
        const QStringList lines =
            rows(home.dbPath(),
                 QStringLiteral("select QTY, REALQTY, REALPRICE from TOV where ID_ZAKAZA = ") + key);
        QCOMPARE(lines.size(), 3);
        // The total sums REALQTY times REALPRICE and is rounded to cents like SUM_CONF. For
        // example, (1 × 10.5) + (2 × 3.25) = 17.
        double total = 0;
        for (const QString& line : lines) {
            const QStringList f = line.split(QLatin1Char('\t'));
            QVERIFY2(f.at(2).toDouble() > 0 && f.at(1).toDouble() <= f.at(0).toDouble(), qPrintable(line));
            total += f.at(1).toDouble() * f.at(2).toDouble();
        }
        QCOMPARE(
            rows(home.dbPath(), QStringLiteral("select round(SUM_CONF, 2)") + ofOrder).value(0).toDouble(),
            std::round(total * 100) / 100);
        // After the confirmations run, the answer file is no longer in the server's folder.
        QVERIFY(!QFileInfo::exists(prc));

        // Restarted, the distributor does not answer the same order again.
        server.kill();
        // The second server reuses the same root and ini, so only state kept there can stop it
        // from answering this order again.
        server.waitForFinished(5000);
        QProcess again;
        const auto stopAgain = qScopeGuard([&again] {
            again.kill();
            again.waitForFinished(5000);
        });
        again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QVERIFY(
            startPortPrintingScript(again, kServerScript,
                                    {QStringLiteral("--root"), home.filePath(QStringLiteral("demo-server")),
                                     QStringLiteral("--ini"), home.filePath(QStringLiteral("velotrix.ini")),
                                     QStringLiteral("--answer-after"), QStringLiteral("0")},
                                    &error) != 0);
        // For a fixed 1.5 seconds the file must not reappear, even though this server is started
        // with --answer-after 0.
        QTest::qWait(1500);
        QVERIFY(!QFileInfo::exists(prc));
        // After the restart, the fingerprint in the ini is unchanged.
        QCOMPARE(QSettings(iniPath, QSettings::IniFormat).value(QStringLiteral("Ftp/Fingerprint")).toString(),
                 fingerprint);
    }
};

// Runs on a core application with no widgets; the test only drives processes, files and the
// database.
QTEST_GUILESS_MAIN(TestDemoDistributor)
#include "tst_demodistributor.moc"
