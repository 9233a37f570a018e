// The table chooser and the cross-reference import window over a real catalogue in a temporary home.
#include "ImportSourceFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "import/ui/CrossImportWindow.h"
#include "import/ui/TableSelectDialog.h"
#include "platform/mdb/SourceDatabase.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QStringList kColumns{"number1", "producer1", "number2", "producer2"};

QString label(const QWidget& w, const char* name) {
    auto* l = w.findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<missing>");
}

} // namespace

class TestCrossImportWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tableChooser_data() {
        QTest::addColumn<QStringList>("tables");
        // An empty string leaves the list with no current item before the button is pressed.
        QTest::addColumn<QString>("select"); // empty: nothing selected
        QTest::addColumn<QString>("press");  // "ok", "double", "cancel"
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("listed");
        const QStringList tables{"пары", "Cross", "alpha"};
        // Cyrillic sorts before Latin and case is ignored, so "alpha" comes before "Cross" even
        // though 'C' precedes 'a' in code points.
        const QStringList sorted{"пары", "alpha", "Cross"}; // Russian order: Cyrillic first, case ignored
        QTest::newRow("ok with selection") << tables << "Cross"
                                           << "ok"
                                           << "Cross" << sorted;
        // With no selection, OK still accepts and yields the first listed table ("пары"), not the
        // first table passed in.
        QTest::newRow("ok without selection") << tables << ""
                                              << "ok"
                                              << "пары" << sorted;
        QTest::newRow("double click") << tables << "пары"
                                      << "double"
                                      << "пары" << sorted;
        QTest::newRow("cancel") << tables << "Cross"
                                << "cancel"
                                << "" << sorted;
        // On an empty list, OK still accepts the dialog but yields an empty table name.
        QTest::newRow("ok on an empty list") << QStringList{} << ""
                                             << "ok"
                                             << "" << QStringList{};
    }
    // Builds the dialog from the given names, checks its object name, title and the display order
    // of TableList, then selects the row's item and ends the dialog the way the row says.
    void tableChooser() {
        QFETCH(QStringList, tables);
        QFETCH(QString, select);
        QFETCH(QString, press);
        QFETCH(QString, chosen);
        QFETCH(QStringList, listed);
        TableSelectDialog dialog(tables);
        QCOMPARE(dialog.objectName(), QStringLiteral("TfrmTableSelect"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Выбрать таблицу"));
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("TableList"));
        QVERIFY(list);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        QCOMPARE(shown, listed);
        QListWidgetItem* item = nullptr;
        if (!select.isEmpty()) {
            // value(0) gives null when no exact match exists, so the QVERIFY catches a misspelled
            // row instead of selecting nothing.
            item = list->findItems(select, Qt::MatchExactly).value(0);
            QVERIFY(item);
            list->setCurrentItem(item);
        }
        // The double click is emitted straight through the list's signal rather than simulated
        // with the mouse. The other presses look up the buttons btnOK or btnCancel by object name.
        if (press == QLatin1String("double"))
            Q_EMIT list->itemDoubleClicked(item);
        else
            dialog
                .findChild<QPushButton*>(press == QLatin1String("ok") ? QStringLiteral("btnOK")
                                                                      : QStringLiteral("btnCancel"))
                ->click();
        // Only Cancel rejects; OK and double click both accept, even when the list is empty.
        QCOMPARE(dialog.result(),
                 press == QLatin1String("cancel") ? int(QDialog::Rejected) : int(QDialog::Accepted));
        QCOMPARE(dialog.chosenTable(), chosen);
    }

    void run_data() {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<QVariantList>>("rows");
        // "two rows": the first row brings A-1 and B-2 (item 2) and one pair (cross 1). The second
        // row has an empty number2, so it counts as corrupt. Both rows count in total 2, and no
        // row is skipped.
        QTest::addColumn<QStringList>("counters"); // item, cross, skip, corrupt, total
        QTest::addColumn<QString>("prompt");       // empty: none
        QTest::addColumn<bool>("timeShown");
        QTest::newRow("two rows") << kColumns
                                  << QList<QVariantList>{{"A-1", "Альфа", "B-2", "Бета"},
                                                         {"A-1", "Альфа", "", "Бета"}}
                                  << QStringList{"2", "1", "0", "1", "2"} << "Импорт завершен" << true;
        QTest::newRow("empty table") << kColumns << QList<QVariantList>{}
                                     << QStringList{"0", "0", "0", "0", "0"} << QString() << false;
        // A fifth column stops the import before any row is read: all counters stay 0, one prompt
        // lists the expected and the found columns, and the time label stays hidden.
        QTest::newRow("five columns")
            << (kColumns + QStringList{"note"}) << QList<QVariantList>{{"A-1", "Альфа", "B-2", "Бета", "x"}}
            << QStringList{"0", "0", "0", "0", "0"}
            << "Неправельный формат таблицы!\nНужны ровно 4 столбца: number1, producer1, number2, "
               "producer2.\n"
               "В таблице: number1, producer1, number2, producer2, note."
            << false;
    }
    // Writes the row's table "pairs" into a SQLite source in a temporary home, runs the window
    // against a real catalogue, then checks the counter labels, the prompts, the time label, the
    // log file and the source and log captions.
    void run() {
        QFETCH(QStringList, columns);
        QFETCH(QList<QVariantList>, rows);
        QFETCH(QStringList, counters);
        QFETCH(QString, prompt);
        QFETCH(bool, timeShown);
        TestHome home;
        home.createCatalogue();
        const QString source = home.filePath(QStringLiteral("source.db"));
        writeSqliteSource(source, QStringLiteral("pairs"), columns, rows);
        ScriptedPrompts prompts;
        Catalogue catalogue(home.path());
        // Cleared after the catalogue is opened, so the prompt counts below see only what the
        // window raises.
        prompts.clear();
        CrossImportWindow window(catalogue, source, QStringLiteral("pairs"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Импорт кроссировок"));
        window.show();
        // The spy exists before the start click, and wait() must then see finished arrive after
        // click() returns, within 30 seconds.
        QSignalSpy done(&window, &CrossImportWindow::finished);
        auto* start = window.findChild<QPushButton*>(QStringLiteral("RzBitBtn1"));
        start->click();
        // RzBitBtn1 starts the import. It is disabled at once and stays disabled after finishing,
        // so one window runs one import.
        QVERIFY(!start->isEnabled());
        QVERIFY(done.wait(30000));
        const QStringList got{label(window, "item"), label(window, "cross"), label(window, "skip"),
                              label(window, "corrupt"), label(window, "total")};
        QCOMPARE(got, counters);
        // The label named pro must read "0" once the run has finished, whatever the rows.
        QCOMPARE(label(window, "pro"), QStringLiteral("0"));
        QVERIFY(!start->isEnabled());
        // The time label shows only when rows were read; the empty table and the bad layout leave
        // it hidden.
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("lab_time"))->isVisible(), timeShown);
        if (prompt.isEmpty()) {
            QCOMPARE(prompts.count(), 0);
        } else {
            QCOMPARE(prompts.count(), 1);
            QCOMPARE(prompts.last().text, prompt);
        }
        // The log is written under LOG in the home even when nothing is imported or the layout is
        // rejected.
        const QString log = home.filePath(QStringLiteral("LOG/ImportCross.log"));
        QVERIFY(QFile::exists(log));
        QCOMPARE(label(window, "sourceLabel"),
                 QStringLiteral("Файл: ") + source + QStringLiteral("\nТаблица: pairs"));
        QCOMPARE(label(window, "logLabel"), QStringLiteral("Журнал: ") + log);
        // RzBtn closes the window, and its result must be Accepted.
        window.findChild<QPushButton*>(QStringLiteral("RzBtn"))->click();
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }

    // Writes a file that begins with four zero bytes and a 16-byte signature text, followed by
    // 9000 filler bytes. start() is called directly, without the button. The expected outcome is
    // exactly one prompt with the damaged-file text for that path and the error icon.
    void damagedSourceIsReported() {
        TestHome home;
        home.createCatalogue();
        const QString source = home.filePath(QStringLiteral("broken.mdb"));
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4, '\0') + QByteArray("Standard Jet DB\0", 16) + QByteArray(9000, 'x'));
        f.close();
        ScriptedPrompts prompts;
        Catalogue catalogue(home.path());
        prompts.clear();
        CrossImportWindow window(catalogue, source, QStringLiteral("pairs"));
        QSignalSpy done(&window, &CrossImportWindow::finished);
        window.start();
        QVERIFY(done.wait(30000));
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, damagedAccessFileText(source));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
    }
};

QTEST_MAIN(TestCrossImportWindow)
#include "tst_crossimportwindow.moc"
