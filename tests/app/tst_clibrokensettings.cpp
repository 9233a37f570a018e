// Every velotrix-cli command on a home whose settings are broken ends with exit code 0, 1 or 2 and a
// message, never with an uncaught exception; every command that needs the server refuses a proxy port
// outside 1–65535 with the consumers' message.
#include "support/CatalogueBuilder.h"
#include "support/CliRunner.h"
#include "support/TestHome.h"

#include "catalogue/AppConfig.h"
#include "platform/db/Connection.h"

#include <QFile>
#include <QtTest>

class TestCliBrokenSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two rows pair a valid settings file with a proxy port of 0 or with no port value; the third
    // pairs port 0 with settings bytes that cannot be parsed. message is the text that the server
    // commands must print.
    void everyCommandEndsCleanly_data() {
        QTest::addColumn<QVariant>("proxyPort");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("message"); // what the server's commands say
        // The server settings point at the local host with a short timeout.
        const QByteArray ini("[Ftp]\nHost=127.0.0.1\nPort=1\nTimeoutMs=2000\n");
        QTest::newRow("port 0") << QVariant(0) << ini << QStringLiteral("вне допустимого диапазона 1–65535");
        QTest::newRow("port empty") << QVariant() << ini << QStringLiteral("не является числом");
        QTest::newRow("port 0, broken ini")
            << QVariant(0) << QByteArray("\xff\xfe[Ftp\nHost=127.0.0.1\n\x01Port=abc\nTimeoutMs=-5\n[[[\n")
            << QStringLiteral("вне допустимого диапазона 1–65535");
    }
    void everyCommandEndsCleanly() {
        QFETCH(QVariant, proxyPort);
        QFETCH(QByteArray, ini);
        QFETCH(QString, message);
        TestHome home;
        home.createCatalogue();
        {
            db::Connection conn;
            conn.open(home.dbPath());
            CatalogueBuilder(conn).params({{QStringLiteral("USE_PROXY"), 1},
                                           {QStringLiteral("PROXY_SERVER"), QStringLiteral("proxy.local")},
                                           {QStringLiteral("PROXY_PORT"), proxyPort},
                                           {QStringLiteral("PROXY_TYPE"), QStringLiteral("UserSite")}});
        }
        QFile config(appConfigPath(home.path()));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(ini);
        config.close();
        // A one-line order file gives order, tables and import a real file to read.
        const QString lines = home.filePath(QStringLiteral("order.txt"));
        QFile order(lines);
        QVERIFY(order.open(QIODevice::WriteOnly));
        order.write("ДТ-1;2\n");
        order.close();

        const QList<QStringList> serverCommands = {
            {QStringLiteral("update")}, {QStringLiteral("confirmations")}, {QStringLiteral("send-queued")}};
        for (const QStringList& args : serverCommands) {
            const CliResult r = runCli(home.path(), args);
            // Every server command must stop with code 1 and the port message, whichever way the
            // port is invalid.
            QVERIFY2(r.code == 1, qPrintable(args.join(' ') + ": " + QString::number(r.code) + " " + r.err));
            QVERIFY2(r.err.contains(message), qPrintable(args.join(' ') + ": " + r.err));
        }
        const QList<QStringList> others = {
            {QStringLiteral("order"), lines},
            {QStringLiteral("order"), lines, QStringLiteral("--queue")},
            {QStringLiteral("order"), lines, QStringLiteral("--draft")},
            {QStringLiteral("orders")},
            {QStringLiteral("stats")},
            {QStringLiteral("analogs"), QStringLiteral("ДТ-1")},
            {QStringLiteral("search"), QStringLiteral("ДТ")},
            {QStringLiteral("sql"), QStringLiteral("select count(*) from PARAMETR")},
            {QStringLiteral("apply")},
            {QStringLiteral("convert")},
            {QStringLiteral("tables"), lines},
            {QStringLiteral("import"), QStringLiteral("cross"), lines},
            {QStringLiteral("no-such-command")},
        };
        for (const QStringList& args : others) {
            const CliResult r = runCli(home.path(), args);
            // The other commands do not check the proxy, so any code from 0 to 2 is accepted, but
            // a non-zero code must come with text on stderr.
            QVERIFY2(r.code >= 0 && r.code <= 2,
                     qPrintable(args.join(' ') + ": " + QString::number(r.code) + " " + r.err));
            QVERIFY2(r.code == 0 || !r.err.trimmed().isEmpty(), qPrintable(args.join(' ')));
        }
        // A broken settings table: the same, with PARAMETR gone.
        {
            db::Connection conn;
            conn.open(home.dbPath());
            // With PARAMETR dropped, the settings table itself is missing.
            conn.execute(QStringLiteral("drop table PARAMETR"));
        }
        // Now every command, the server ones included, only has to end with a code from 0 to 2;
        // the messages are not checked.
        for (const QStringList& args : serverCommands + others) {
            const CliResult r = runCli(home.path(), args);
            QVERIFY2(r.code >= 0 && r.code <= 2,
                     qPrintable(args.join(' ') + ": " + QString::number(r.code) + " " + r.err));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliBrokenSettings)
#include "tst_clibrokensettings.moc"
