/*
 * Runs the velotrix-cli update command as a separate process against the FTP server that
 * UpdateServerFixture starts, and judges it only by what it leaves behind: exit code, stdout,
 * stderr, the server's Log folder and local files. Each test makes its own fixture, so demo home
 * and server tree are new every time. Success is checked by counting fixed Russian progress lines;
 * there are seven of each kind, one per update file the demo serves. The failure rows each break
 * one condition and expect exit code 1 with a known stderr prefix.
 */
#include "UpdateServerFixture.h"

#include <QtTest>

class TstUpdateCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // velotrix-cli update on a fresh demo home: seven files fetched and applied, the log on the server; the
    // second run fetches nothing.
    void fetchesThenSkips() {
        UpdateServerFixture fx;
        QVERIFY(fx.initDemo());
        QVERIFY(fx.startServer());
        CliResult r = runCli(fx.home.path(), {QStringLiteral("update")});
        // Stdout and stderr go into the failure message, so a broken run shows its own output.
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        // The connect line must be the very first output, before any file line.
        QVERIFY(r.out.startsWith(QStringLiteral("Подключаюсь к ФТП-серверу...\n")));
        // Each of the seven files is announced before fetching and reported after it; the counts
        // must be exact, not just present.
        QCOMPARE(r.out.count(QStringLiteral("\nК загрузке: ")), 7);
        QCOMPARE(r.out.count(QStringLiteral("\nЗагружен: ")), 7);
        // Captions are matched as whole lines, with a newline on both sides, so a caption inside a
        // longer line does not pass.
        for (const char* caption :
             {"Загрузка с фтп-сервера: Остатки", "Загрузка с фтп-сервера: Товары",
              "Загрузка файлов завершенна", "Обновление базы данных: Товары", "Обновление завершенно."})
            QVERIFY2(r.out.contains(QLatin1Char('\n') + QString::fromUtf8(caption) + QLatin1Char('\n')),
                     caption);
        // The upload line names the log file under Log/; the captured name is used to find it on
        // the server after both runs.
        const QRegularExpressionMatch log =
            QRegularExpression(QStringLiteral("\nЖурнал отправлен на сервер: Log/(\\S+\\.log)\n"))
                .match(r.out);
        QVERIFY(log.hasMatch());
        QVERIFY(QFileInfo::exists(fx.serverPath(QStringLiteral("Log/") + log.captured(1))));
        // Applying prints one "applied, rows" line per file, so all seven went into the database.
        QCOMPARE(r.out.count(QStringLiteral(": применён, строк: ")), 7);

        // Same home, same running server: the local copies now match the listing, so each file is
        // reported unchanged.
        r = runCli(fx.home.path(), {QStringLiteral("update")});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        QCOMPARE(r.out.count(QStringLiteral(" (не изменился)\n")), 7);
        // Nothing is fetched on the second run, so no "Загружен" line may appear at all.
        QVERIFY(!r.out.contains(QStringLiteral("Загружен: ")));
        QCOMPARE(r.out.count(QStringLiteral(": пропущен (не изменился), строк: ")), 7);
        // The second run uploads under the same name and replaces the first log: seven header
        // lines plus the download time, and no DownloadFrom line because nothing was fetched.
        const QStringList serverLog = ansiLines(fx.serverPath(QStringLiteral("Log/") + log.captured(1)));
        QCOMPARE(serverLog.size(), 8);
        QVERIFY(serverLog.filter(QStringLiteral("DownloadFrom: ")).isEmpty());
    }

    // A server without a Log folder refuses the run log: a warning, and the fetched files applied all the
    // same.
    void refusedLogStillApplies() {
        UpdateServerFixture fx;
        QVERIFY(fx.initDemo());
        QVERIFY(fx.startServer());
        // With the Log folder gone the upload fails, yet the run must still exit 0.
        QVERIFY(QDir(fx.serverPath(QStringLiteral("Log"))).removeRecursively());
        const CliResult r = runCli(fx.home.path(), {QStringLiteral("update")});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        // The warning goes to stderr, not stdout, and says the log was not sent.
        QVERIFY2(r.err.startsWith(QStringLiteral("Предупреждение: Журнал обновления ")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("не отправлен на сервер")), qPrintable(r.err));
        QVERIFY(!r.out.contains(QStringLiteral("Журнал отправлен на сервер")));
        QCOMPARE(r.out.count(QStringLiteral(": применён, строк: ")), 7);
    }

    // Runs that cannot start or connect: exit code 1 and the reason on stderr, nothing fetched.
    void failures_data() {
        // setup picks how the run is broken; errorStart is the exact prefix stderr must begin
        // with.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("errorStart");
        QTest::newRow("wrong password") << "password"
                                        << "Ошибка подключения к фтп-серверу: ";
        QTest::newRow("unreachable port") << "closed"
                                          << "Ошибка подключения к фтп-серверу: ";
        // "nohost" matches no branch in failures(), so neither startServer nor pointAt is called
        // before the update.
        QTest::newRow("no host") << "nohost"
                                 << "ФТП-сервер дистрибьютора не настроен.\n";
        // The stored port "x1" must be refused before any connection, and quoted in the message.
        QTest::newRow("proxy port not a number") << "proxy"
                                                 << "Порт прокси-сервера «x1» не является числом.";
    }
    void failures() {
        QFETCH(QString, setup);
        QFETCH(QString, errorStart);
        UpdateServerFixture fx;
        QVERIFY(fx.initDemo());
        if (setup == QLatin1String("password")) {
            QVERIFY(fx.startServer(QStringLiteral("другой-пароль")));
        } else if (setup == QLatin1String("closed")) {
            // Points the home at a port where nothing listens.
            fx.pointAt(UpdateServerFixture::closedPort(), 1500);
        } else if (setup == QLatin1String("proxy")) {
            QVERIFY(fx.startServer());
            // The proxy is switched on through the CLI's own sql command, so the bad port sits in
            // PARAMETR where the update reads it; this setup step itself must exit 0.
            QCOMPARE(
                runCli(fx.home.path(), {QStringLiteral("sql"),
                                        QStringLiteral("update PARAMETR set USE_PROXY=1, PROXY_PORT='x1'")})
                    .code,
                0);
        }
        const CliResult r = runCli(fx.home.path(), {QStringLiteral("update")});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith(errorStart), qPrintable(r.err));
        // No error text may contain the server's password string.
        QVERIFY(!r.err.contains(QStringLiteral("q7Hn3wZa")));
        QVERIFY(!r.out.contains(QStringLiteral("Загружен: ")));
        // A run that cannot start or connect must leave no local copy of the main goods file.
        QVERIFY(!QFileInfo::exists(fx.localPath(QStringLiteral("GoodsBase.pdb"))));
    }
};

QTEST_GUILESS_MAIN(TstUpdateCommand)
#include "tst_updatecommand.moc"
