/*
 * Tests the customer parameters dialog and the branch lookup against a temporary catalogue whose
 * PARAMETR row and UPDFILES table are seeded before each test. A fresh home and catalogue are
 * built in init and dropped in cleanup, and the seeding connection is closed before the catalogue
 * opens, so the catalogue starts from the seeded row. Tests drive the dialog through its named
 * line edits and buttons or through confirm(), then read the row back with direct queries and
 * compare the catalogue's in-memory fields. ScriptedPrompts collects the messages the dialog
 * shows, so each test can check how many appeared and their text and icon.
 */
#include "support/CatalogueBuilder.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "params/CustomerParameters.h"
#include "params/ui/ParametersDialog.h"
#include "platform/db/Query.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Icon = Prompts::Icon;

namespace {

// Box name, column, label order as the dialog lays them out.
const QList<std::pair<QString, QString>> kContactBoxes = {
    {"Edit1", "NAME"},  {"Edit2", "POST_KOD"}, {"Edit3", "CITY"},     {"Edit4", "ADRESS"},
    {"Edit5", "PHONE"}, {"Edit6", "EMAIL"},    {"Edit9", "RECIPIENT"}};

// findChild returns null when no child has the name, so a misspelt box name crashes the test at
// the dereference instead of failing a comparison.
QLineEdit* box(QWidget& d, const QString& name) {
    return d.findChild<QLineEdit*>(name);
}

} // namespace

class TstParameters : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Destroyed before m_home in cleanup, so the catalogue goes away before the home it was opened
    // from.
    std::unique_ptr<Catalogue> m_catalogue;

    // Reads through the catalogue's own connection, so it sees what the dialog wrote. The column
    // is pasted into the SQL text, so it must be a plain column name.
    QString stored(const QString& column) {
        return m_catalogue->connection
            .scalar(QStringLiteral("select ") + column + " from PARAMETR where ID=1")
            .toString();
    }
    // init seeds two rows, so 2 means the update bookkeeping was left alone and 0 means the save
    // emptied it.
    int updFiles() { return m_catalogue->connection.scalar("select count(*) from UPDFILES").toInt(); }

private Q_SLOTS:
    void init() {
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        {
            // This connection lives only inside the block, so it is closed before the Catalogue
            // below is constructed and reads the seeded values.
            db::Connection conn;
            conn.open(m_home->dbPath());
            CatalogueBuilder(conn).params({{"NAME", "ООО Ромашка"},
                                           {"POST_KOD", "83000"},
                                           {"CITY", "Город"},
                                           {"ADRESS", "ул. Садовая, 1"},
                                           {"PHONE", "123"},
                                           {"EMAIL", "a@b.example"},
                                           {"RECIPIENT", "orders@b.example"},
                                           {"POK_ART", "D0042"},
                                           {"POK_V", "01"},
                                           {"BRANCH", "MSK"},
                                           {"BRANCH_DESCR", "Москва"}});
            // Two rows let the tests tell kept bookkeeping (count 2) from emptied bookkeeping
            // (count 0).
            conn.execute("insert into UPDFILES (FNAME, FDATE) values ('goods.txt', 1), ('price.txt', 2)");
        }
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
    }
    void cleanup() {
        m_catalogue.reset();
        m_home.reset();
    }

    // Each row gives a customer code and the branch code and name that branchForCode is expected
    // to return. Rows are named after the two leading characters that select the branch, e.g.
    // "1100345" starts with 11 and gives Lug, and "41x" gives Lvo.
    void branchTable_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("branchName");
        QTest::newRow("11") << "1100345"
                            << "Lug"
                            << "Луганск";
        QTest::newRow("31") << "31"
                            << "Zap"
                            << "Запорожье";
        QTest::newRow("41") << "41x"
                            << "Lvo"
                            << "Львов";
        QTest::newRow("51") << "5199"
                            << "Don"
                            << "Донецк";
        QTest::newRow("61") << "610"
                            << "Har"
                            << "Харьков";
        QTest::newRow("81") << "8100"
                            << "Dnep"
                            << "Днепр";
        QTest::newRow("06") << "0601"
                            << "KievCO"
                            << "Киев";
        QTest::newRow("71") << "7100"
                            << "KievKF"
                            << "Киев";
        // The own-account code maps to All only when spelt in upper case. The lower-case spelling
        // in the next row falls back to the default KievCO.
        QTest::newRow("own account") << "ДАЛЬВЕРТ_КФ"
                                     << "All"
                                     << "Киев";
        QTest::newRow("own account, other case") << "дальверт_кф"
                                                 << "KievCO"
                                                 << "Киев";
        QTest::newRow("statement account") << "Выписка"
                                           << "All"
                                           << "Киев";
        // A single character, an unknown prefix and an empty code all get the default KievCO /
        // Киев rather than an error.
        QTest::newRow("one character") << "1"
                                       << "KievCO"
                                       << "Киев";
        QTest::newRow("unknown prefix") << "99123"
                                        << "KievCO"
                                        << "Киев";
        QTest::newRow("empty") << ""
                               << "KievCO"
                               << "Киев";
    }
    void branchTable() {
        QFETCH(QString, code);
        QFETCH(QString, branch);
        QFETCH(QString, branchName);
        const Branch b = branchForCode(code);
        QCOMPARE(b.code, branch);
        QCOMPARE(b.name, branchName);
    }

    // Edit7 holds the customer code (POK_ART) and Edit8 its version (POK_V). Both are filled from
    // the seeded row when the dialog is constructed.
    void opensWithStoredValues() {
        ParametersDialog d(*m_catalogue);
        QCOMPARE(d.objectName(), QStringLiteral("TF_Parameter"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Параметры"));
        QCOMPARE(box(d, "Edit1")->text(), QStringLiteral("ООО Ромашка"));
        QCOMPARE(box(d, "Edit4")->text(), QStringLiteral("ул. Садовая, 1"));
        QCOMPARE(box(d, "Edit9")->text(), QStringLiteral("orders@b.example"));
        QCOMPARE(box(d, "Edit7")->text(), QStringLiteral("D0042"));
        QCOMPARE(box(d, "Edit8")->text(), QStringLiteral("01"));
    }

    // Empty contact boxes read "нет" in the box and in the row.
    void emptyContactsStoreNone() {
        ScriptedPrompts prompts;
        ParametersDialog d(*m_catalogue);
        // Clears all seven contact boxes in layout order, so the loop below can check each box and
        // its column.
        for (const auto& [name, column] : kContactBoxes)
            box(d, name)->clear();
        // One box gets a value so the test shows that a filled box is stored as typed, while the
        // six cleared ones become "нет".
        box(d, "Edit6")->setText("new@b.example");
        // BitBtn1 is the OK button. It must close the dialog as Accepted without showing any
        // prompt.
        d.findChild<QPushButton*>("BitBtn1")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(prompts.count(), 0);
        for (const auto& [name, column] : kContactBoxes) {
            const QString expected =
                name == "Edit6" ? QStringLiteral("new@b.example") : QStringLiteral("нет");
            QCOMPARE(box(d, name)->text(), expected);
            QCOMPARE(stored(column), expected);
        }
    }

    // Untouched code and version keep code, version and branch, and the update bookkeeping stays.
    void sameCodeKeepsBranch() {
        ScriptedPrompts prompts;
        ParametersDialog d(*m_catalogue);
        // The apostrophe checks that a quote inside a value reaches the row unchanged.
        box(d, "Edit1")->setText("ЧП Д'Артаньян");
        d.confirm();
        QCOMPARE(stored("NAME"), QStringLiteral("ЧП Д'Артаньян"));
        QCOMPARE(stored("POK_ART"), QStringLiteral("D0042"));
        QCOMPARE(stored("POK_V"), QStringLiteral("01"));
        QCOMPARE(stored("BRANCH"), QStringLiteral("MSK"));
        QCOMPARE(stored("BRANCH_DESCR"), QStringLiteral("Москва"));
        // Code and version were not touched, so both UPDFILES rows stay.
        QCOMPARE(updFiles(), 2);
    }

    // storedVersion is what POK_V holds after saving, which can differ from what was typed. Every
    // row counts as a new code or version because it differs from the seeded D0042 / 01.
    void newCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("storedVersion");
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("branchName");
        // An empty version is stored as "0", so the file stem becomes "3100777_0".
        QTest::newRow("31, empty version") << "3100777"
                                           << ""
                                           << "0"
                                           << "Zap"
                                           << "Запорожье";
        QTest::newRow("one character") << "7"
                                       << "02"
                                       << "02"
                                       << "KievCO"
                                       << "Киев";
        // Changing only the version is enough to count as new. D0042 has no known prefix, so the
        // branch turns from the seeded MSK to KievCO.
        QTest::newRow("only the version") << "D0042"
                                          << "02"
                                          << "02"
                                          << "KievCO"
                                          << "Киев";
        // The prefix "Д'" is not a known branch, so the row gets KievCO. The apostrophe in the
        // code must be stored unchanged.
        QTest::newRow("Cyrillic with apostrophe") << "Д'Арт_11"
                                                  << "1"
                                                  << "1"
                                                  << "KievCO"
                                                  << "Киев";
    }
    // A new code or version takes its branch, empties UPDFILES and reaches the catalogue at once.
    void newCode() {
        QFETCH(QString, code);
        QFETCH(QString, version);
        QFETCH(QString, storedVersion);
        QFETCH(QString, branch);
        QFETCH(QString, branchName);
        ScriptedPrompts prompts;
        ParametersDialog d(*m_catalogue);
        box(d, "Edit7")->setText(code);
        box(d, "Edit8")->setText(version);
        d.confirm();
        // A new code is saved silently: no confirmation and no message.
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(stored("POK_ART"), code);
        QCOMPARE(stored("POK_V"), storedVersion);
        QCOMPARE(stored("BRANCH"), branch);
        QCOMPARE(stored("BRANCH_DESCR"), branchName);
        QCOMPARE(updFiles(), 0);
        // The catalogue fields change without reopening the catalogue. customerFileStem joins code
        // and stored version with an underscore, e.g. "7" and "02" give "7_02".
        QCOMPARE(m_catalogue->customerCode, code);
        QCOMPARE(m_catalogue->customerCodeVersion, storedVersion);
        QCOMPARE(m_catalogue->customerFileStem, code + "_" + storedVersion);
        QCOMPARE(m_catalogue->branchCode, branch);
        QCOMPARE(m_catalogue->branchName, branchName);
    }

    // The limits are 2 characters for the version and 30 for the code. Each row is one character
    // over: "123" has three characters, and the code row has 31 sevens.
    void tooLongRefused_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("message");
        QTest::newRow("version") << "3100"
                                 << "123"
                                 << "Версия не может быть длиннее 2 символов. Параметры не сохранены.";
        QTest::newRow("code") << QString(31, QLatin1Char('7')) << "1"
                              << "Артикул не может быть длиннее 30 символов. Параметры не сохранены.";
    }
    // Refused before anything is written; the dialog stays open with what was typed.
    void tooLongRefused() {
        QFETCH(QString, code);
        QFETCH(QString, version);
        QFETCH(QString, message);
        ScriptedPrompts prompts;
        ParametersDialog d(*m_catalogue);
        // Edit1 is cleared so the test can see the refusal comes before the contact boxes would be
        // turned into "нет". The box still reads empty afterwards.
        box(d, "Edit1")->clear();
        box(d, "Edit7")->setText(code);
        box(d, "Edit8")->setText(version);
        d.confirm();
        // result() keeps QDialog's initial Rejected value, which shows that confirm() did not
        // accept or close the dialog.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, message);
        QCOMPARE(prompts.last().icon, Icon::Warning);
        QCOMPARE(box(d, "Edit1")->text(), QString());
        QCOMPARE(stored("POK_ART"), QStringLiteral("D0042"));
        QCOMPARE(stored("NAME"), QStringLiteral("ООО Ромашка"));
        // Nothing was written, so the name and code keep their seeded values and UPDFILES keeps
        // its two rows.
        QCOMPARE(updFiles(), 2);
    }

    // A failing write rolls everything back, also the emptied bookkeeping and what the catalogue read.
    void failedWriteRollsBack() {
        // The trigger makes every update of PARAMETR abort, so the save fails partway. The code
        // changes, so the save would also empty UPDFILES. The test expects the two rows back, the
        // catalogue still on D0042 and no transaction left open.
        m_catalogue->connection.execute(
            "create trigger refuse before update on PARAMETR begin select raise(abort, 'refused'); end");
        ScriptedPrompts prompts;
        ParametersDialog d(*m_catalogue);
        box(d, "Edit7")->setText("3100");
        d.confirm();
        // Unlike a length refusal, a failed write reports an error and still closes with Accepted.
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("При изменении данных произошла ошибка."));
        QCOMPARE(prompts.last().icon, Icon::Error);
        QCOMPARE(stored("POK_ART"), QStringLiteral("D0042"));
        QCOMPARE(updFiles(), 2);
        QCOMPARE(m_catalogue->customerCode, QStringLiteral("D0042"));
        QVERIFY(!m_catalogue->connection.inTransaction());
    }

    void keys_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focus"); // empty: the dialog closed with OK
        // Enter and Down move forward, and Up moves back, through the boxes in layout order.
        QTest::newRow("Enter") << "Edit1" << int(Qt::Key_Return) << 0 << "Edit2";
        QTest::newRow("Down") << "Edit2" << int(Qt::Key_Down) << 0 << "Edit3";
        QTest::newRow("Up") << "Edit3" << int(Qt::Key_Up) << 0 << "Edit2";
        // From the recipient box Edit9, Enter goes to the code box Edit7, following the layout
        // rather than the numbering.
        QTest::newRow("Enter from recipient to code") << "Edit9" << int(Qt::Key_Return) << 0 << "Edit7";
        // Ctrl+Enter and F2 both accept from any box.
        QTest::newRow("Ctrl+Enter") << "Edit4" << int(Qt::Key_Return) << int(Qt::ControlModifier) << "";
        QTest::newRow("F2") << "Edit8" << int(Qt::Key_F2) << 0 << "";
    }
    void keys() {
        QFETCH(QString, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, focus);
        ScriptedPrompts prompts;
        ParametersDialog d(*m_catalogue);
        // Key navigation and focusWidget() only work once the dialog is shown and active, so the
        // test waits for that before sending keys.
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // Clearing the PHONE box makes its column a marker: an accepted save stores "нет", while
        // plain navigation leaves the seeded "123".
        box(d, "Edit5")->clear();
        box(d, from)->setFocus();
        QTest::keyClick(box(d, from), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (focus.isEmpty()) {
            QVERIFY(!d.isVisible());
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(stored("PHONE"), QStringLiteral("нет"));
        } else {
            QVERIFY(d.isVisible());
            QCOMPARE(d.focusWidget()->objectName(), focus);
            QCOMPARE(stored("PHONE"), QStringLiteral("123"));
        }
    }

    // Even a changed code is dropped on Cancel, so UPDFILES keeps its rows. BitBtn2 is the cancel
    // button.
    void cancelStoresNothing() {
        ParametersDialog d(*m_catalogue);
        box(d, "Edit1")->setText("другое");
        box(d, "Edit7")->setText("3100");
        d.findChild<QPushButton*>("BitBtn2")->click();
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(stored("NAME"), QStringLiteral("ООО Ромашка"));
        QCOMPARE(updFiles(), 2);
    }
};

// Qt Test runs every private slot as a test and calls init and cleanup around each function and
// each data row, so every row starts from a freshly seeded catalogue.
QTEST_MAIN(TstParameters)
#include "tst_parameters.moc"
