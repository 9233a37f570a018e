/*
 * Tests WelcomeWindow, which on a first start creates an empty or demo catalogue in a home, or
 * takes a chosen folder that already holds one. Homes live under QTemporaryDirs, catalogues are
 * made by the program from cliProgram(), and ScriptedPrompts records the messages shown. init
 * points XDG_CONFIG_HOME at a fresh directory and clears VELOTRIX_HOME, so each test starts with
 * no remembered folder and chooseHomeFolder sees only what the test itself stores.
 */
#include "support/CliRunner.h"
#include "support/ScriptedPrompts.h"

#include "catalogue/HomeFolder.h"
#include "platform/db/Connection.h"
#include "shell/DemoDistributor.h"
#include "shell/WelcomeWindow.h"

#include <QCommandLinkButton>
#include <QLabel>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// The first start of a new user, on real temporary homes, with the real velotrix-cli and demo server.
class TstWelcomeWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_config;

    // Finds the button by object name and clicks it. Callers read result() right after, so the
    // choice is expected to complete within the click.
    static void click(WelcomeWindow& w, const char* name) {
        auto* button = w.findChild<QCommandLinkButton*>(QString::fromLatin1(name));
        QVERIFY(button);
        button->click();
    }

private Q_SLOTS:
    void init() {
        // The remembered folder goes to a store of this test's own.
        m_config = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
        qunsetenv("VELOTRIX_HOME");
    }

    void emptyCatalogueIsCreatedInTheHome() {
        QTemporaryDir root;
        // A folder name with non-ASCII letters that does not exist yet, so the window must create
        // it.
        const QString home = root.filePath(QStringLiteral("Мои данные"));
        ScriptedPrompts prompts;
        WelcomeWindow w(home, cliProgram());
        QVERIFY(w.findChild<QLabel*>(QStringLiteral("lblHome"))->text().endsWith(home));
        click(w, "btnEmpty");
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(w.home(), home);
        QVERIFY(!w.demoChosen());
        db::Connection conn;
        conn.open(databasePath(home));
        QCOMPARE(conn.scalar(QStringLiteral("select count(*) from ITEMS")).toInt(), 0);
        // The new catalogue has no items but does have parameter rows.
        QVERIFY(conn.scalar(QStringLiteral("select count(*) from PARAMETR")).toInt() > 0);
    }

    // The demo catalogue comes with its distributor's files; the distributor then serves them on 127.0.0.1
    // and points the home's velotrix.ini at itself, and ends with its owner.
    void demoCatalogueComesWithItsDistributor() {
        QTemporaryDir root;
        const QString home = root.filePath(QStringLiteral("demo"));
        ScriptedPrompts prompts;
        WelcomeWindow w(home, cliProgram());
        click(w, "btnDemo");
        // On failure, the last prompt's text becomes the failure message.
        QVERIFY2(w.result() == QDialog::Accepted, prompts.count() ? qPrintable(prompts.last().text) : "");
        QVERIFY(w.demoChosen());
        QVERIFY(QFileInfo::exists(databasePath(home)));
        QVERIFY(DemoDistributor::isDemoHome(home));

        // The port is kept outside the block so that it can be probed after the distributor is
        // destroyed.
        quint16 port = 0;
        {
            DemoDistributor distributor;
            QString problem;
            port = distributor.start(home, &problem);
            QVERIFY2(port != 0, qPrintable(problem));
            const QSettings ini(QDir(home).filePath(QStringLiteral("velotrix.ini")), QSettings::IniFormat);
            QCOMPARE(ini.value(QStringLiteral("Ftp/Host")).toString(), QStringLiteral("127.0.0.1"));
            QCOMPARE(ini.value(QStringLiteral("Ftp/Port")).toInt(), int(port));
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), port);
            QVERIFY(socket.waitForConnected(10000));
            QVERIFY(socket.waitForReadyRead(10000));
            // The distributor answers with an FTP 220 greeting.
            QVERIFY(socket.readLine().startsWith("220"));

            // An order of the demo catalogue reaches the distributor.
            db::Connection conn;
            conn.open(databasePath(home));
            const QString number =
                conn.scalar(QStringLiteral("select I.NUM from OUR_ITEMS O join ITEMS I on I.ID = O.ID limit 1"))
                    .toString();
            conn.close();
            QFile lines(root.filePath(QStringLiteral("order.txt")));
            QVERIFY(lines.open(QIODevice::WriteOnly));
            // One order line in the form "number;2", for the first priced item of the demo
            // catalogue.
            lines.write((number + QStringLiteral(";2\n")).toUtf8());
            lines.close();
            const CliResult sent = runCli(home, {QStringLiteral("order"), lines.fileName()});
            QVERIFY2(sent.code == 0, qPrintable(sent.err));
            const QStringList received = QDir(QDir(home).filePath(QStringLiteral("demo-server")))
                                             .entryList({QStringLiteral("*.prd")}, QDir::Files);
            // The order arrives as exactly one .prd file in the home's demo-server folder.
            QCOMPARE(received.size(), 1);
        }
        QTcpSocket after;
        after.connectToHost(QStringLiteral("127.0.0.1"), port);
        // Once the distributor is destroyed, nothing accepts connections on its port.
        QVERIFY(!after.waitForConnected(3000));
    }

    void failedDemoLeavesTheWindowOpen() {
        QTemporaryDir root;
        const QString home = root.filePath(QStringLiteral("demo"));
        ScriptedPrompts prompts;
        // A CLI path that does not exist makes demo creation fail. The window stays open with one
        // message, and no database appears.
        WelcomeWindow w(home, root.filePath(QStringLiteral("no-such-cli")));
        click(w, "btnDemo");
        QVERIFY(w.result() != QDialog::Accepted);
        QCOMPARE(prompts.count(), 1);
        QVERIFY2(
            prompts.last().text.startsWith(QStringLiteral("Не удалось создать демонстрационный каталог")),
            qPrintable(prompts.last().text));
        QVERIFY(!QFileInfo::exists(databasePath(home)));
    }

    // A chosen folder is taken only when it holds a catalogue, and is the home of the next start.
    void chosenFolderIsRemembered() {
        QTemporaryDir root;
        const QString home = root.filePath(QStringLiteral("new"));
        const QString existing = root.filePath(QStringLiteral("Каталог 2"));
        ScriptedPrompts prompts;
        WelcomeWindow w(home, cliProgram());
        // The temporary root holds no catalogue, so it is rejected and nothing is remembered;
        // chooseHomeFolder still falls back to UserData.
        w.useFolder(root.path());
        QVERIFY(w.result() != QDialog::Accepted);
        QCOMPARE(prompts.count(), 1);
        QVERIFY(prompts.last().text.contains(QStringLiteral("нет каталога")));
        QCOMPARE(chooseHomeFolder(QString(), QString()).source, HomeSource::UserData);

        // Creates a catalogue in the second folder first, so that useFolder accepts it and stores
        // it for the next start.
        QCOMPARE(runCli(existing, {QStringLiteral("init")}).code, 0);
        w.useFolder(existing);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.home(), existing);
        const HomeChoice next = chooseHomeFolder(QString(), QString());
        QCOMPARE(next.source, HomeSource::Remembered);
        QCOMPARE(next.path, existing);
    }
};

QTEST_MAIN(TstWelcomeWindow)
#include "tst_welcomewindow.moc"
