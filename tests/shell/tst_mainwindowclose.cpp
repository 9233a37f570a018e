// Closing: the basket question and saving at exit, compaction after an update, restoring the backup.
#include "MainWindowFixture.h"

#include "support/ScriptedPrompts.h"

#include "catalogue/DbMaintenance.h"
#include "catalogue/StandardError.h"
#include "orders/Basket.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QScreen>
#include <QtTest>

using Answer = Prompts::Answer;

namespace {

// Opens its own connection to the given file and returns the NUM column in ID order. The checks
// use it to compare file contents before and after files are moved.
QStringList itemNumbers(const QString& dbFile) {
    db::Connection conn;
    conn.open(dbFile);
    db::Query q(conn, QStringLiteral("select NUM from ITEMS order by ID"));
    q.open();
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.field(0).asString();
    return out;
}

// Records what the compaction notice painted: its caption and texts, each time a part of it is painted.
class NoticeWatcher : public QObject {
public:
    // Installed on the application, so it sees paint events of every widget. It records only
    // visible widgets whose top-level window is named TfrmCompactDB.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget &&
            widget->window()->objectName() == QLatin1String("TfrmCompactDB") && widget->isVisible()) {
            // Each paint event adds one entry, so the same caption can appear several times.
            captions << widget->window()->windowTitle();
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
        }
        // Returns false, so painting goes on normally.
        return false;
    }
    QStringList captions;
    QStringList texts;
};

} // namespace

class TstMainWindowClose : public QObject, protected MainWindowFixture {
    Q_OBJECT

    void putLineIntoBasket() {
        // Item id 10 at quantity 3 gives a basket of one line, which the checks on a cancelled
        // close expect.
        const Item item(10, QStringLiteral("KV-1"), QStringLiteral("Алтера"), QString(), QString());
        m_main->basket().setQuantity(&item, 3);
    }

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init() { openCatalogue(); }

    void cleanup() { closeAll(); }

    void updateClosesChildrenAndFlagsCompaction() {
        ScriptedPrompts prompts;
        ShellWindows windows = standIns();
        MainWindow* main = nullptr;
        int childrenDuringUpdate = -1;
        // The factory records how many children exist when it is called. Zero proves they were all
        // closed before the update window was asked for. It returns no dialog.
        windows.update = [&](ShellServices&, QWidget*) -> std::unique_ptr<QDialog> {
            childrenDuringUpdate = int(main->childList().size());
            return nullptr;
        };
        // main is set here before any trigger, because the lambda reads it by reference.
        main = &start(windows);
        cmd("Act_Search")->trigger();
        // Price plus search.
        QCOMPARE(main->childList().size(), 2);
        cmd("Act_Update")->trigger();
        QCOMPARE(childrenDuringUpdate, 0);
        QVERIFY(main->compactOnExit());
    }

    void closeQuery_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        // start({}) creates no windows, so no basket window exists and Yes cannot save anything.
        QTest::newRow("Yes without a basket window closes like No") << int(Answer::Yes) << true;
        QTest::newRow("No closes") << int(Answer::No) << true;
        QTest::newRow("Cancel stays") << int(Answer::Cancel) << false;
    }
    void closeQuery() {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        ScriptedPrompts prompts{Answer(answer)};
        MainWindow& main = start({});
        putLineIntoBasket();

        QCOMPARE(main.close(), closed);
        QCOMPARE(prompts.count(), 1);
        // The text holds 43 spaces and then "\r\t" before the question. It must match to the
        // character.
        QCOMPARE(prompts.last().text, QStringLiteral("В корзине есть несохраненные позиции!") +
                                          QString(43, QLatin1Char(' ')) +
                                          QStringLiteral("\r\tСохранить в черновики?"));
        QCOMPARE(prompts.last().caption, QStringLiteral("Вопрос"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Question);
        QCOMPARE(prompts.last().buttons, Prompts::Buttons::YesNoCancel);
        // Only the cancelled case keeps the window, the basket line and the open connection.
        QCOMPARE(main.isVisible(), !closed);
        if (!closed) {
            QCOMPARE(main.basket().lineCount(), 1);
            QCOMPARE(main.basket().begin()->second.qty, 3);
            QVERIFY(m_catalogue->connection.isOpen());
        }
    }

    void closeQueryYesSavesThroughTheBasketWindow() {
        ScriptedPrompts prompts{Answer::Yes};
        ShellWindows windows = standIns();
        int saves = 0;
        int leftEdge = -1;
        // The hook gets the basket window, empties the basket and closes the window, as a finished
        // save would.
        windows.saveBasketAtExit = [&](QWidget& basketWindow) {
            ++saves;
            leftEdge = basketWindow.parentWidget()->x(); // the MDI frame
            m_main->basket().clear();
            basketWindow.close();
        };
        MainWindow& main = start(windows);
        putLineIntoBasket();
        QVERIFY(main.close());
        QCOMPARE(saves, 1);
        // The frame's x equals the screen width, so the basket window was placed just beyond the
        // right edge of the screen before saving.
        QCOMPARE(leftEdge, main.screen()->geometry().width());
        // The basket window is built once, for the save at exit.
        QCOMPARE(m_log.count(QStringLiteral("basket")), 1);
        QVERIFY(!main.isVisible());
    }

    void closeQueryKeepsProgramWhenSavingFails() {
        ScriptedPrompts prompts{Answer::Yes};
        ShellWindows windows = standIns();
        // The exception text becomes the error prompt.
        windows.saveBasketAtExit = [](QWidget&) { throw db::Error(QStringLiteral("disk I/O error")); };
        MainWindow& main = start(windows);
        putLineIntoBasket();
        // When the save throws, the close is refused and the basket keeps its line.
        QVERIFY(!main.close());
        // Two prompts: the basket question, then the error.
        QCOMPARE(prompts.count(), 2);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        QCOMPARE(prompts.last().text, QStringLiteral("disk I/O error"));
        QCOMPARE(main.basket().lineCount(), 1);
    }

    void emptyBasketClosesWithoutQuestion() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        QVERIFY(main.close());
        QCOMPARE(prompts.count(), 0);
    }

    void exitQuestionOnlyWhenAskedWithClearedFlag_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("canClose");
        QTest::newRow("Yes") << int(Answer::Yes) << true;
        QTest::newRow("No") << int(Answer::No) << false;
    }
    void exitQuestionOnlyWhenAskedWithClearedFlag() {
        QFETCH(int, answer);
        QFETCH(bool, canClose);
        ScriptedPrompts prompts{Answer(answer)};
        MainWindow main(*m_catalogue);
        bool flag = false;
        // Called on a window that was never started, with the flag cleared. The single exit
        // question decides the flag's new value.
        main.queryClose(flag);
        QCOMPARE(flag, canClose);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Вы действительно хотите выйти из программы?"));
        QCOMPARE(prompts.last().caption, QStringLiteral("Вопрос"));
        QCOMPARE(prompts.last().buttons, Prompts::Buttons::YesNo);
    }

    void altXGoesThroughTheCloseQuery() {
        // Answers are consumed in order: Cancel for the first Alt+X, No for the second.
        ScriptedPrompts prompts{Answer::Cancel, Answer::No};
        MainWindow& main = start(standIns());
        putLineIntoBasket();
        main.activateWindow();
        // Key clicks reach the shortcut only when the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&main));

        QTest::keyClick(&main, Qt::Key_X, Qt::AltModifier);
        QCOMPARE(prompts.count(), 1);
        QVERIFY(main.isVisible());
        QCOMPARE(main.basket().lineCount(), 1);

        QTest::keyClick(&main, Qt::Key_X, Qt::AltModifier);
        QCOMPARE(prompts.count(), 2);
        // Answering No closes without saving. The window may hide only after pending events run.
        QTRY_VERIFY(!main.isVisible());
    }

    void closeHandlerDestroysSingleInstanceWindowsAndChildren() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        cmd("Act_Order")->trigger();
        cmd("Act_StatOrder")->trigger();
        cmd("Act_EditCat")->trigger();
        cmd("Act_About")->trigger();
        QVERIFY(main.aboutWindow());
        QVERIFY(main.close());
        QVERIFY(!main.basketWindow());
        QVERIFY(!main.orderJournal());
        QVERIFY(!main.categoryEditor());
        QVERIFY(!main.aboutWindow());
        QVERIFY(main.childList().isEmpty());
        QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 0);
        // compactOnExit was never set, so the close leaves the connection open.
        QVERIFY(m_catalogue->connection.isOpen()); // nothing to compact
    }

    void compactionOnExitRotatesFiles() {
        ScriptedPrompts prompts;
        ShellWindows windows = standIns();
        // An update without a dialog is enough to set compactOnExit.
        windows.update = [](ShellServices&, QWidget*) { return std::unique_ptr<QDialog>(); };
        MainWindow& main = start(windows);
        cmd("Act_Update")->trigger();
        QVERIFY(main.compactOnExit());
        const QStringList before = itemNumbers(m_home->dbPath());

        // The user sees why the exit takes time: a painted notice under the program's title.
        NoticeWatcher watcher;
        // The filter is installed on the application only for the close, so it catches the
        // notice's paint events.
        qApp->installEventFilter(&watcher);
        QVERIFY(main.close());
        qApp->removeEventFilter(&watcher);
        QVERIFY(!watcher.captions.isEmpty());
        // The notice carries the program's title from kApplicationTitle.
        QCOMPARE(watcher.captions.first(), QString::fromUtf16(kApplicationTitle));
        QCOMPARE(watcher.texts.value(0), QStringLiteral("Сжатие базы данных…"));
        QCOMPARE(prompts.count(), 0);
        // The connection is closed so that the files can be moved.
        QVERIFY(!m_catalogue->connection.isOpen());
        const QString backup = m_home->filePath(QStringLiteral("DB/BackUp/DataBase.db"));
        QVERIFY(QFileInfo::exists(backup));
        // After compaction the old file sits in DB/BackUp and the temporary db2.db is gone. Both
        // files hold the same item numbers.
        QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("DB/db2.db"))));
        QCOMPARE(itemNumbers(m_home->dbPath()), before);
        QCOMPARE(itemNumbers(backup), before);
        // The override cursor set during compaction has been restored.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void failedCompactionIsShownAndTheProgramStillCloses() {
        ScriptedPrompts prompts;
        ShellWindows windows = standIns();
        windows.update = [](ShellServices&, QWidget*) { return std::unique_ptr<QDialog>(); };
        MainWindow& main = start(windows);
        cmd("Act_Update")->trigger();
        // A directory is created where db2.db would be written, so the compaction cannot write its
        // target.
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("DB/db2.db"))); // the target cannot be written
        const QStringList before = itemNumbers(m_home->dbPath());

        QVERIFY(main.close());
        QVERIFY(!main.isVisible());
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        QVERIFY(prompts.last().text.startsWith(QStringLiteral("Не удалось сжать базу данных")));
        // On failure no backup is made and the working file keeps its contents.
        QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("DB/BackUp/DataBase.db"))));
        QCOMPARE(itemNumbers(m_home->dbPath()), before);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void restoreCopiesBackupAndCloses() {
        // A backup holding one item more than the working file.
        const QString backup = m_home->filePath(QStringLiteral("DB/BackUp/DataBase.db"));
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("DB/BackUp")));
        {
            db::Connection conn;
            conn.open(m_home->dbPath());
            // SQLite's "vacuum into" writes a compacted copy to the bound file name, which becomes
            // the backup.
            conn.execute(QStringLiteral("vacuum into :f"), {{QStringLiteral("f"), backup}});
        }
        {
            db::Connection conn;
            conn.open(backup);
            // Item 12 is added to the backup only, so a restore can be seen in the item list.
            CatalogueBuilder(conn).item(12, QStringLiteral("ZZ-9"), QStringLiteral("Korvex"));
        }
        const QStringList expected = itemNumbers(backup);

        ScriptedPrompts prompts{Answer::Yes};
        MainWindow& main = start(standIns());
        cmd("Act_Restore")->trigger();
        QCOMPARE(prompts.count(), 2);
        QCOMPARE(prompts.records()[0].text,
                 QStringLiteral("Вы действительно хотите восстановить предыдущюю копию?"));
        QCOMPARE(prompts.records()[0].caption, QStringLiteral("Вопрос"));
        QCOMPARE(prompts.records()[0].buttons, Prompts::Buttons::YesNo);
        QCOMPARE(prompts.records()[1].text, QStringLiteral("Необходимо перезапустить программу!"));
        QCOMPARE(prompts.records()[1].caption, QStringLiteral("Velotrix"));
        QCOMPARE(prompts.records()[1].icon, Prompts::Icon::Warning);
        QVERIFY(!main.isVisible());
        // The fixture's connection is closed before the working file is read back.
        m_catalogue->connection.close();
        QCOMPARE(itemNumbers(m_home->dbPath()), expected);
    }

    void restoreWithBasketAsksTwiceAsTheCloseRuns() {
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("DB/BackUp")));
        QVERIFY(QFile::copy(m_home->dbPath(), m_home->filePath(QStringLiteral("DB/BackUp/DataBase.db"))));
        // Yes to the question, Ok to the restart note, then No to each of the two close queries.
        ScriptedPrompts prompts{Answer::Yes, Answer::Ok, Answer::No, Answer::No};
        MainWindow& main = start(standIns());
        putLineIntoBasket();
        cmd("Act_Restore")->trigger();
        // The question, the restart note, then the close query once by hand and once by the close.
        QCOMPARE(prompts.count(), 4);
        // Both close queries are the basket question with three buttons.
        QCOMPARE(prompts.records()[2].buttons, Prompts::Buttons::YesNoCancel);
        QCOMPARE(prompts.records()[3].buttons, Prompts::Buttons::YesNoCancel);
        QVERIFY(!main.isVisible());
    }

    void restoreAnsweredNoChangesNothing() {
        ScriptedPrompts prompts{Answer::No};
        MainWindow& main = start(standIns());
        cmd("Act_Restore")->trigger();
        // Only the question was asked. Nothing was closed or restored.
        QCOMPARE(prompts.count(), 1);
        QVERIFY(main.isVisible());
        QVERIFY(m_catalogue->connection.isOpen());
    }

    void restoreWithoutBackupSaysSoAndChangesNothing() {
        ScriptedPrompts prompts{Answer::Yes};
        MainWindow& main = start(standIns());
        const QStringList before = itemNumbers(m_home->dbPath());
        cmd("Act_Restore")->trigger();
        // The question, then the note that no backup exists.
        QCOMPARE(prompts.count(), 2);
        QCOMPARE(prompts.last().text,
                 QStringLiteral("Резервная копия базы данных не найдена. Восстанавливать нечего."));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Information);
        QVERIFY(main.isVisible());
        QVERIFY(m_catalogue->connection.isOpen());
        QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("DB/BackUp/DataBase.db"))));
        // The connection is closed before reading, and the item list matches the one taken
        // earlier.
        m_catalogue->connection.close();
        QCOMPARE(itemNumbers(m_home->dbPath()), before);
    }
};

QTEST_MAIN(TstMainWindowClose)
#include "tst_mainwindowclose.moc"
