/*
 * Tests the proxy settings dialog against a temporary catalogue whose PARAMETR row is seeded with
 * a proxy configuration before each test. The tests check the stored values and type captions the
 * dialog shows, how the check box enables the fields, the port rules, writing on confirm and
 * rollback on a failed write. Through the main window's command, they check that the catalogue
 * picks up saved settings. Results are read back as raw column values through the catalogue's
 * connection, and ScriptedPrompts collects any messages shown.
 */
#include "support/CatalogueBuilder.h"
#include "support/DialogDriver.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "shell/MainWindow.h"
#include "shell/ShellWindows.h"
#include "update/ui/ProxySettingsDialog.h"
#include "update/ProxySettingsStore.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Icon = Prompts::Icon;

namespace {

// Returns null when no child has the name, so a wrong name crashes at the dereference.
QLineEdit* box(QWidget& d, const char* name) {
    return d.findChild<QLineEdit*>(QLatin1String(name));
}
QCheckBox* useProxy(QWidget& d) {
    return d.findChild<QCheckBox*>("cbUseProxy");
}
// Item data holds the stored type name and item text holds the Russian caption, so tests select
// and compare by data.
QComboBox* type(QWidget& d) {
    return d.findChild<QComboBox*>("RzComboBox1");
}

// The quote and the Cyrillic letters check that the password round-trips through SQL unchanged.
// The error test also uses the stored value to show that an edited password is not written.
const QString kSecret = QStringLiteral("s3cr'ет");

} // namespace

class TstProxySettings : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Catalogue> m_catalogue;

    // Returns the raw QVariant so port rows can tell an empty value from 0 and compare numbers
    // directly.
    QVariant stored(const QString& column) {
        return m_catalogue->connection.scalar(QStringLiteral("select ") + column +
                                              " from PARAMETR where ID=1");
    }

    // The connection closes at the end of this method, before init constructs the catalogue over
    // the same file.
    void seed(const QVariantMap& values) {
        db::Connection conn;
        conn.open(m_home->dbPath());
        CatalogueBuilder(conn).params(values);
    }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        seed({{"USE_PROXY", 1},
              {"PROXY_SERVER", "proxy.local"},
              {"PROXY_PORT", 3128},
              {"PROXY_USER", "пользователь"},
              {"PROXY_PASS", kSecret},
              {"PROXY_TYPE", "UserSite"}});
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
    }
    void cleanup() {
        m_catalogue.reset();
        m_home.reset();
    }

    // Edit1 to Edit4 are server, port, user and password. The password box hides its text but
    // still holds the stored secret.
    void showsStored() {
        ProxySettingsDialog d(*m_catalogue);
        QCOMPARE(d.windowTitle(), QStringLiteral("Настройки прокси-сервера"));
        QCOMPARE(box(d, "Edit1")->text(), QStringLiteral("proxy.local"));
        QCOMPARE(box(d, "Edit2")->text(), QStringLiteral("3128"));
        QCOMPARE(box(d, "Edit3")->text(), QStringLiteral("пользователь"));
        QCOMPARE(box(d, "Edit4")->text(), kSecret);
        QCOMPARE(box(d, "Edit4")->echoMode(), QLineEdit::Password);
        QCOMPARE(type(d)->currentData().toString(), QStringLiteral("UserSite"));
        QCOMPARE(type(d)->currentText(), QStringLiteral("Вход на прокси, затем USER пользователь@сервер"));
        QVERIFY(useProxy(d)->isChecked());
        // Russian captions over the stored names.
        const QStringList items = {"HttpProxyWithFtp", "None",     "Open",    "Site",
                                   "Transparent",      "UserPass", "UserSite"};
        const QStringList captions = {"HTTP-прокси",
                                      "Без прокси",
                                      "Команда OPEN сервер",
                                      "Команда SITE сервер",
                                      "Прозрачный: USER пользователь@сервер",
                                      "USER и PASS с именем и паролем прокси",
                                      "Вход на прокси, затем USER пользователь@сервер"};
        // The count check together with the loop pins the exact seven items in this order, each
        // stored name with its caption.
        QCOMPARE(type(d)->count(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(type(d)->itemData(i).toString(), items.at(i));
            QCOMPARE(type(d)->itemText(i), captions.at(i));
        }
    }

    // The boxes and the list follow the check box.
    void checkBoxEnables() {
        ProxySettingsDialog d(*m_catalogue);
        // The sequence false, true, false checks both enabling and disabling again, not just the
        // starting state.
        for (bool on : {false, true, false}) {
            useProxy(d)->setChecked(on);
            for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"})
                QCOMPARE(box(d, name)->isEnabled(), on);
            QCOMPARE(type(d)->isEnabled(), on);
        }
    }

    // An unknown stored type shows no selection, and saving then writes an empty type.
    void unknownTypeSavedEmpty() {
        // Socks5 is not among the seven item names, so the combo finds no matching item.
        m_catalogue->connection.execute("update PARAMETR set PROXY_TYPE = 'Socks5' where ID=1");
        ScriptedPrompts prompts;
        ProxySettingsDialog d(*m_catalogue);
        // -1 means no item is selected. Confirming then stores an empty string instead of keeping
        // the unknown name.
        QCOMPARE(type(d)->currentIndex(), -1);
        d.confirm();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(stored("PROXY_TYPE").toString(), QString());
    }

    // Unticking keeps every value, with the flag 0.
    void untickKeepsValues() {
        ScriptedPrompts prompts;
        ProxySettingsDialog d(*m_catalogue);
        // Unticking only turns USE_PROXY to 0. Server, port, password and type are all still
        // written back unchanged.
        useProxy(d)->setChecked(false);
        d.confirm();
        QCOMPARE(stored("USE_PROXY").toInt(), 0);
        QCOMPARE(stored("PROXY_SERVER").toString(), QStringLiteral("proxy.local"));
        QCOMPARE(stored("PROXY_PORT").toInt(), 3128);
        QCOMPARE(stored("PROXY_PASS").toString(), kSecret);
        QCOMPARE(stored("PROXY_TYPE").toString(), QStringLiteral("UserSite"));
    }

    // stored is what PROXY_PORT holds afterwards, and 3128 means the seeded value was kept. A
    // non-empty refusal is the exact warning text expected, and an empty one means the dialog
    // accepts.
    void port_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("used");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        const QString range =
            QStringLiteral("Порт прокси-сервера %1 вне допустимого диапазона 1–65535.\n"
                           "Исправьте его в настройках прокси-сервера (Сервис → Прокси-сервер...).");
        const QString notNumber =
            QStringLiteral("Порт прокси-сервера «%1» не является числом.\n"
                           "Исправьте его в настройках прокси-сервера (Сервис → Прокси-сервер...).");
        const QString notWhole = QStringLiteral(
            "Порт прокси-сервера должен быть целым числом от 0 до 65535. Настройки не сохранены.");
        QTest::newRow("number") << "8080" << true << QVariant(8080) << QString();
        // Surrounding spaces are trimmed, so " 21 " stores 21.
        QTest::newRow("spaces around") << " 21 " << true << QVariant(21) << QString();
        // An empty port is refused only with the proxy in use, using the not-a-number message with
        // empty quotes. Without the proxy, the next row accepts it and stores an empty value.
        QTest::newRow("empty, proxy used") << "" << true << QVariant(3128) << notNumber.arg(QString());
        QTest::newRow("zero, proxy used") << "0" << true << QVariant(3128) << range.arg(0);
        QTest::newRow("empty, no proxy") << "" << false << QVariant() << QString();
        // Zero lies in 0–65535, so it passes the general check. With the proxy in use, the 1–65535
        // rule refuses it; without the proxy it is stored as 0.
        QTest::newRow("zero, no proxy") << "0" << false << QVariant(0) << QString();
        // Letters, a minus sign or a value above 65535 fail the whole-number check before the
        // range rule applies.
        QTest::newRow("letters") << "abc" << true << QVariant(3128) << notWhole;
        QTest::newRow("digits and letters") << "80a" << true << QVariant(3128) << notWhole;
        QTest::newRow("negative") << "-1" << true << QVariant(3128) << notWhole;
        QTest::newRow("too large") << "70000" << true << QVariant(3128) << notWhole;
        // A fraction is refused even with the proxy off, because the whole-number check applies
        // whatever the check box says.
        QTest::newRow("fraction") << "80.5" << false << QVariant(3128) << notWhole;
    }
    // The dialog keeps the consumers' rule: with the proxy in use the port is 1–65535, and it refuses
    // anything else with the message the consumers give; nothing is written then and the dialog stays.
    void port() {
        QFETCH(QString, typed);
        QFETCH(bool, used);
        QFETCH(QVariant, stored);
        QFETCH(QString, refusal);
        ScriptedPrompts prompts;
        ProxySettingsDialog d(*m_catalogue);
        useProxy(d)->setChecked(used);
        // The server is changed too, so PROXY_SERVER shows whether anything at all was written.
        box(d, "Edit1")->setText("other.proxy");
        box(d, "Edit2")->setText(typed);
        d.confirm();
        const bool accepted = refusal.isEmpty();
        QCOMPARE(d.result() == QDialog::Accepted, accepted);
        // "this->" is needed because the fetched variable named stored hides the member function
        // of the same name.
        QCOMPARE(this->stored("PROXY_PORT"), stored);
        QCOMPARE(this->stored("PROXY_SERVER").toString(),
                 accepted ? QStringLiteral("other.proxy") : QStringLiteral("proxy.local"));
        if (accepted) {
            QCOMPARE(prompts.count(), 0);
        } else {
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.last().text, refusal);
            QCOMPARE(prompts.last().icon, Icon::Warning);
        }
    }

    // A failed write is rolled back and reported without the password; the dialog closes with OK.
    void failedWriteHidesPassword() {
        // The trigger makes every update of PARAMETR abort, forcing the write to fail.
        m_catalogue->connection.execute(
            "create trigger refuse before update on PARAMETR begin select raise(abort, 'refused'); end");
        ScriptedPrompts prompts;
        ProxySettingsDialog d(*m_catalogue);
        box(d, "Edit4")->setText("новый-пароль");
        d.confirm();
        // The failure is reported as an error and the dialog still closes with Accepted.
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("При изменении данных произошла ошибка."));
        QCOMPARE(prompts.last().icon, Icon::Error);
        // The error text must not include the typed password, and the row keeps the seeded secret.
        QVERIFY(!prompts.last().text.contains("новый-пароль"));
        QCOMPARE(stored("PROXY_PASS").toString(), kSecret);
        QVERIFY(!m_catalogue->connection.inTransaction());
    }

    // Through the main window's command: OK stores the settings and the catalogue reads them again.
    void commandReloadsCatalogue() {
        ScriptedPrompts prompts;
        MainWindow main(*m_catalogue, standardShellWindows());
        QAction* command = main.findChild<QAction*>("Act_ProxyParam");
        QVERIFY(command->isEnabled());
        QVERIFY(command->isVisible());
        // The handler is registered before trigger() so it is in place when the command opens the
        // dialog. It fills the fields, picks the Site type by its stored name and presses OK.
        onNextDialog<ProxySettingsDialog>([](ProxySettingsDialog& d) {
            box(d, "Edit1")->setText("10.0.0.1");
            box(d, "Edit2")->setText("8080");
            box(d, "Edit3")->setText("ivan");
            box(d, "Edit4")->setText("pa'ss");
            type(d)->setCurrentIndex(type(d)->findData(QStringLiteral("Site")));
            d.findChild<QPushButton*>("BitBtn1")->click();
        });
        command->trigger();
        // The catalogue holds the port as a string. useProxy stays 1 because the check box was not
        // touched.
        QCOMPARE(m_catalogue->proxy.server, QStringLiteral("10.0.0.1"));
        QCOMPARE(m_catalogue->proxy.port, QStringLiteral("8080"));
        QCOMPARE(m_catalogue->proxy.user, QStringLiteral("ivan"));
        QCOMPARE(m_catalogue->proxy.password, QStringLiteral("pa'ss"));
        QCOMPARE(m_catalogue->proxy.type, QStringLiteral("Site"));
        QCOMPARE(m_catalogue->proxy.useProxy, 1);
        QCOMPARE(prompts.count(), 0);
    }

    // Cancel through the command leaves row and catalogue as they were.
    void commandCancel() {
        MainWindow main(*m_catalogue, standardShellWindows());
        onNextDialog<ProxySettingsDialog>([](ProxySettingsDialog& d) {
            box(d, "Edit1")->setText("10.0.0.1");
            // In this dialog the cancel button is named RzBitBtn2.
            d.findChild<QPushButton*>("RzBitBtn2")->click();
        });
        main.findChild<QAction*>("Act_ProxyParam")->trigger();
        // Neither the row nor the catalogue's copy sees the typed server.
        QCOMPARE(stored("PROXY_SERVER").toString(), QStringLiteral("proxy.local"));
        QCOMPARE(m_catalogue->proxy.server, QStringLiteral("proxy.local"));
    }

    void keys_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focus"); // empty: closed with OK
        QTest::newRow("Enter") << "Edit1" << int(Qt::Key_Return) << 0 << "Edit2";
        QTest::newRow("Down") << "Edit2" << int(Qt::Key_Down) << 0 << "Edit3";
        // Up from the port box goes back to the server box.
        QTest::newRow("Up") << "Edit2" << int(Qt::Key_Up) << 0 << "Edit1";
        QTest::newRow("Ctrl+Enter") << "Edit3" << int(Qt::Key_Return) << int(Qt::ControlModifier) << "";
        // F2 accepts from any box, like Ctrl+Enter.
        QTest::newRow("F2") << "Edit2" << int(Qt::Key_F2) << 0 << "";
    }
    void keys() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, focus);
        ScriptedPrompts prompts;
        ProxySettingsDialog d(*m_catalogue);
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // The changed server is the save marker: accepting stores "changed.proxy", while moving
        // focus leaves "proxy.local".
        box(d, "Edit1")->setText("changed.proxy");
        auto* start = d.findChild<QLineEdit*>(from);
        start->setFocus();
        QTest::keyClick(start, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (focus.isEmpty()) {
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(stored("PROXY_SERVER").toString(), QStringLiteral("changed.proxy"));
        } else {
            QVERIFY(d.isVisible());
            QCOMPARE(d.focusWidget()->objectName(), focus);
            QCOMPARE(stored("PROXY_SERVER").toString(), QStringLiteral("proxy.local"));
        }
    }
};

QTEST_MAIN(TstProxySettings)
#include "tst_proxysettings.moc"
