/*
 * Tests ftpProxyOf, which turns stored proxy settings into an ftp::Proxy; the stored fields are a
 * use flag, host, port text, user, password and type name. The data rows show the type name
 * matched with exact case, the port text trimmed, and a flag of 0 giving an unused proxy with
 * empty fields. A port that cannot be read while the flag is on throws ProxySettingsError.
 */
#include "catalogue/FtpProxy.h"

#include <QtTest>

// Registering ProxyMode as a metatype lets it be a QTest data column.
Q_DECLARE_METATYPE(ftp::ProxyMode)

class TestFtpProxy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromStoredSettings_data() {
        QTest::addColumn<int>("use");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("type");
        QTest::addColumn<ftp::ProxyMode>("mode");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("expectedPort");
        QTest::addColumn<bool>("inUse");
        QTest::newRow("user and site") << 1 << "8021"
                                       << "UserSite" << ftp::ProxyMode::UserSite << "gw" << 8021 << true;
        // Blanks around the port text are ignored: " 3128 " gives 3128.
        QTest::newRow("http connect")
            << 1 << " 3128 "
            << "HttpProxyWithFtp" << ftp::ProxyMode::HttpProxyWithFtp << "gw" << 3128 << true;
        // The lower-case type name is not recognised, so the mode is None and the proxy is not in
        // use, yet host, port, user and password are still filled.
        QTest::newRow("unknown type") << 1 << "21"
                                      << "usersite" << ftp::ProxyMode::None << "gw" << 21 << false;
        // With the flag off, host is empty and the port is 0 whatever was stored.
        QTest::newRow("flag off") << 0 << "8021"
                                  << "UserSite" << ftp::ProxyMode::None << "" << 0 << false;
    }
    // A port that is no port while the proxy is on is refused with a message, never used as 0.
    void unusablePortRefused_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("not a number") << "x";
        QTest::newRow("empty") << "";
        QTest::newRow("too large") << "70000";
    }
    void unusablePortRefused() {
        QFETCH(QString, port);
        // The fields go in the same order as in fromStoredSettings: flag, host, port, user,
        // password, type.
        const ProxySettings stored{1,
                                   QStringLiteral("gw"),
                                   port,
                                   QStringLiteral("pu"),
                                   QStringLiteral("secret"),
                                   QStringLiteral("Open")};
        try {
            ftpProxyOf(stored);
            QFAIL("accepted");
        } catch (const ProxySettingsError& e) {
            QVERIFY(e.message().startsWith(QStringLiteral("Порт прокси-сервера")));
            // The stored password must not appear in the message.
            QVERIFY(!e.message().contains(QStringLiteral("secret")));
        }
    }

    void fromStoredSettings() {
        QFETCH(int, use);
        QFETCH(QString, port);
        QFETCH(QString, type);
        const ProxySettings stored{
            use, QStringLiteral("gw"), port, QStringLiteral("pu"), QStringLiteral("pp"), type};
        const ftp::Proxy proxy = ftpProxyOf(stored);
        QTEST(proxy.mode, "mode");
        QTEST(proxy.host, "host");
        QTEST(int(proxy.port), "expectedPort");
        QTEST(proxy.inUse(), "inUse");
        // User and password are carried whenever the flag is on, including the unknown-type row.
        QCOMPARE(proxy.user, use ? QStringLiteral("pu") : QString());
        QCOMPARE(proxy.password, use ? QStringLiteral("pp") : QString());
    }
};

QTEST_GUILESS_MAIN(TestFtpProxy)
#include "tst_ftpproxysettings.moc"
