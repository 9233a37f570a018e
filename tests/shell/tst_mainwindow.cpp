// Start-up, commands and menus, modal commands, help and about.
#include "MainWindowFixture.h"

#include "support/RecordingDesktop.h"
#include "support/ScriptedPrompts.h"

#include "shell/AboutDialog.h"
#include "shell/MdiTabBar.h"

#include "platform/db/ErrorText.h"
#include "platform/db/ReadOnlyFiles.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// "text" per entry, "-" for a separator, "[hidden]" after an entry that is not visible, "{...}" after a
// submenu with its own entries.
QString describe(const QMenu* menu) {
    // Recurses into submenus, so nested entries appear in braces after their parent's text. For
    // example, a menu with "A", a separator and a hidden "B" gives "A; -; B[hidden]".
    QStringList parts;
    for (QAction* a : menu->actions()) {
        QString part = a->isSeparator() ? QStringLiteral("-") : a->text();
        if (a->menu())
            part += QLatin1Char('{') + describe(a->menu()) + QLatin1Char('}');
        if (!a->isVisible())
            part += QStringLiteral("[hidden]");
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

class TstMainWindow : public QObject, protected MainWindowFixture {
    Q_OBJECT

private Q_SLOTS:
    // Keeps the application running when a test's last window closes, since windows and dialogs
    // close many times in one run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init() { openCatalogue(); }

    void cleanup() { closeAll(); }

    void startUpRunsFirstStartCheckSplashThenPrice() {
        // With FIRST_LOAD at 1 the first-start check runs. It must have reset the flag to 0 by the
        // end of the constructor below.
        m_catalogue->connection.execute(QStringLiteral("update PARAMETR set FIRST_LOAD = 1"));
        ScriptedPrompts prompts;

        // The splash's show and the price window's creation, in the order they happen.
        struct ShowLog : QObject {
            QStringList& log;
            explicit ShowLog(QStringList& l) : log(l) {}
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Show && o->objectName() == QLatin1String("TF_Hello"))
                    log << QStringLiteral("splash");
                return false;
            }
        } showLog(m_log);
        // Installed before the window exists, so the splash's first show is seen. It is removed
        // after start-up, before showLog leaves scope.
        qApp->installEventFilter(&showLog);

        bool listsLoadedBeforePrice = false;
        ShellWindows windows;
        // The flag records whether the lists were already loaded (not dirty, two producers from
        // the fixture's seed) when the price window is made.
        windows.price = [&](ShellServices& shell) {
            m_log << QStringLiteral("price");
            listsLoadedBeforePrice =
                !shell.catalogue().listsDirty && shell.catalogue().producerList.size() == 2;
            return standIn(QStringLiteral("TF_Price"), QStringLiteral("Прайс ТС"));
        };
        // Construction alone runs the first-start check; the splash and price window wait for
        // show().
        m_main = std::make_unique<MainWindow>(*m_catalogue, windows);
        QCOMPARE(m_catalogue->connection.scalar(QStringLiteral("select FIRST_LOAD from PARAMETR")).toInt(),
                 0);
        QCOMPARE(m_main->windowTitle(), QStringLiteral("Velotrix"));
        QVERIFY(m_main->windowState() & Qt::WindowMaximized);

        auto* timer = m_main->findChild<QTimer*>(QStringLiteral("Timer1"));
        QVERIFY(timer);
        // Timer1 stays off until start-up ends, then runs every 4000 ms.
        QVERIFY(!timer->isActive());
        QSignalSpy finished(m_main.get(), &MainWindow::startupFinished);
        m_main->show();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        qApp->removeEventFilter(&showLog);

        QCOMPARE(m_log, (QStringList{"splash", "price"}));
        QVERIFY(listsLoadedBeforePrice);
        QVERIFY(m_main->findChildren<QDialog*>(QStringLiteral("TF_Hello")).isEmpty());
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 4000);
        QCOMPARE(childrenOf(QStringLiteral("TF_Price")).size(), 1);
        QCOMPARE(m_main->tabBar()->count(), 1);
        QCOMPARE(prompts.count(), 0);

        // Showing the window again runs nothing a second time.
        m_main->hide();
        m_main->show();
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(childrenOf(QStringLiteral("TF_Price")).size(), 1);
    }

    void startUpWithoutPriceWindowStillFinishes() {
        ScriptedPrompts prompts;
        // With no factories, start-up finishes with no children and the price command disabled.
        MainWindow& main = start({});
        QVERIFY(main.childList().isEmpty());
        QVERIFY(!cmd("Act_Price")->isEnabled());
        QCOMPARE(prompts.count(), 0);
    }

    void commands_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("enabledWithoutWindows");
        // Names and shortcuts are Latin-1, categories and captions UTF-8; an empty shortcut means
        // none.
        const auto row = [](const char* name, const char* category, const char* caption, const char* shortcut,
                            bool visible, bool enabled) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(category)
                                << QString::fromUtf8(caption) << QString::fromLatin1(shortcut) << visible
                                << enabled;
        };
        row("Act_Price", "Прайс", "Прайс", "", true, false);
        row("Act_Order", "Заказ", "Заказ", "", true, false);
        row("Act_StatOrder", "Заказ", "Заказы", "", true, false);
        row("Act_Update", "Сервис", "Обновить данные...", "", true, false);
        row("Act_PriceChanges", "Сервис", "Изменения цен...", "", true, false);
        row("Act_Exit", "Сервис", "Выход", "Alt+X", true, true);
        row("Act_Search", "Кроссировки", "Поиск", "", true, false);
        row("Act_SearchCat", "Кроссировки", "Поиск по категориям", "", true, false);
        row("Act_SearchProd", "Кроссировки", "Поиск по изготовителям", "", true, false);
        row("Act_Cross", "Кроссировки", "Кроссировки", "", true, true);
        row("Act_ImpCross", "Импорт", "Кроссировок", "", true, false);
        row("Act_ImpDetail", "Импорт", "Деталей", "", true, false);
        row("Act_ImpPrice", "Импорт", "Прайсов", "", true, false);
        row("Act_ImpCatItems", "Импорт", "Категорий товаров", "", true, false);
        row("Act_ImpCatDescr", "Импорт", "Категорий описаний", "", true, false);
        row("Act_StatCross", "Статистика", "Кроссировок", "", true, false);
        row("Act_StatPrice", "Статистика", "Прайса", "", true, false);
        row("Act_Restore", "Сервис", "Восстановить БД", "", true, true);
        row("Act_Param", "Сервис", "Параметры...", "", true, false);
        row("Act_ProxyParam", "Сервис", "Прокси-сервер...", "", true, false);
        row("Act_EditCross", "Редакторы", "Кроссировок", "", true, false);
        row("Act_EditCat", "Редакторы", "Категорий", "", true, false);
        row("Act_Cascad", "Окна", "Каскадом", "", true, true);
        row("Act_Vert", "Окна", "Вертикально", "", true, true);
        row("Act_Horiz", "Окна", "Горизонтально", "", true, true);
        row("Act_CloseAll", "Окна", "Закрыть все окна", "", true, true);
        row("Act_Help", "?", "Помощь", "F1", true, true);
        row("Act_About", "?", "О программе", "", true, true);
    }
    void commands() {
        QFETCH(QString, name);
        QFETCH(QString, category);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(bool, visible);
        QFETCH(bool, enabledWithoutWindows);

        // With no factories, only the rows marked enabled, such as exit, restore, the cross
        // command, window arrangement, help and about, are on.
        MainWindow bare(*m_catalogue);
        QAction* action = bare.command(name);
        QVERIFY(action);
        QCOMPARE(action->property("category").toString(), category);
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
        QCOMPARE(action->isVisible(), visible);
        QCOMPARE(action->isEnabled(), enabledWithoutWindows);

        // With every window present only the hidden imports stay disabled.
        MainWindow full(*m_catalogue, standIns());
        QCOMPARE(full.command(name)->isEnabled(), visible);
    }

    // Opened read-only: a status bar panel says so, the commands that only change the catalogue are off,
    // reading ones stay, and a write answers with the read-only message, the file unchanged.
    void readOnlyCatalogueDisablesWritingCommands() {
        {
            // Scoped so the writable window is gone before the catalogue is reset.
            const MainWindow writable(*m_catalogue, standIns());
            QVERIFY(!writable.findChild<QLabel*>(QStringLiteral("ReadOnlyPanel")));
            QVERIFY(writable.command(QStringLiteral("Act_Update"))->isEnabled());
        }
        // The catalogue is closed, the file hashed and made read-only, then reopened on the same
        // home.
        m_catalogue.reset();
        // SHA-256 of the whole database file, compared after the failed write to show nothing
        // reached the disk.
        const auto hash = [this] {
            QFile f(m_home->dbPath());
            return f.open(QIODevice::ReadOnly)
                       ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                       : QByteArray();
        };
        const QByteArray before = hash();
        db::keepReadOnly(m_home->dbPath());
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
        MainWindow window(*m_catalogue, standIns());
        auto* panel = window.findChild<QLabel*>(QStringLiteral("ReadOnlyPanel"));
        QVERIFY(panel);
        QCOMPARE(panel->text(), QStringLiteral("Только чтение"));
        for (const char* name : {"Act_Update", "Act_ImpPrice", "Act_Restore", "Act_Param", "Act_EditCross"})
            QVERIFY2(!window.command(QString::fromLatin1(name))->isEnabled(), name);
        for (const char* name : {"Act_Price", "Act_Order", "Act_Search", "Act_StatPrice"})
            QVERIFY2(window.command(QString::fromLatin1(name))->isEnabled(), name);
        // The write must throw db::Error, and its user message must begin with the read-only text.
        try {
            m_catalogue->connection.execute(QStringLiteral("delete from ITEMS"));
            QFAIL("a write into a read-only catalogue went through");
        } catch (const db::Error& e) {
            QVERIFY2(db::userMessage(e).startsWith(db::readOnlyDatabaseText()),
                     qPrintable(db::userMessage(e)));
        }
        QCOMPARE(hash(), before);
    }

    void menus_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("entries");
        // "-" marks a separator and braces hold a submenu, as describe() writes them; no entry in
        // these rows is hidden.
        QTest::newRow("Товары") << "mnuGoods"
                                << "Прайс; Корзина; Заказы; Обновить данные...; Изменения цен...; -; Выход";
        QTest::newRow("Кроссировки") << "mnuCross"
                                     << "Поиск; -; Поиск по категориям; Поиск по изготовителям";
        QTest::newRow("Сервис")
            << "mnuService"
            << "Импорт{Деталей; Прайса; Кроссировок; Категорий товаров; "
               "Категорий описаний}; Статистика{Кроссировок; Прайса}; Восстановить БД; Параметры...; "
               "Прокси-сервер...";
        QTest::newRow("Окна") << "mnuWindows"
                              << "Каскадом; Черепицей{Вертикально; Горизонтально}; -; "
                                 "Закрыть все окна; -";
        QTest::newRow("?") << "mnuHelp"
                           << "Помощь; О программе";
        QTest::newRow("Редакторы") << "mnuEditors"
                                   << "Кроссировок; Категорий";
    }
    void menus() {
        QFETCH(QString, menu);
        QFETCH(QString, entries);
        MainWindow main(*m_catalogue);
        auto* m = main.findChild<QMenu*>(menu);
        QVERIFY(m);
        QCOMPARE(describe(m), entries);
    }

    // The editors are exposed in this build; every top menu has its mnemonic.
    void menuBarOrder() {
        // Each title has "&" before its mnemonic letter. A hidden menu would add "[hidden]", and
        // none does.
        MainWindow main(*m_catalogue);
        QStringList titles;
        for (QAction* a : main.menuBar()->actions())
            titles << a->text() + (a->isVisible() ? QString() : QStringLiteral("[hidden]"));
        QCOMPARE(titles, (QStringList{"&Товары", "&Кроссировки", "&Сервис", "&Окна", "&?", "&Редакторы"}));
    }

    void menuEntriesWithOwnCaptionFollowTheirCommand() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        // mnuOrder is a menu entry of its own. Triggering it opens the basket, and in a window
        // without factories it is disabled.
        auto* entry = main.findChild<QAction*>(QStringLiteral("mnuOrder"));
        QVERIFY(entry);
        QVERIFY(entry->isEnabled());
        entry->trigger();
        QVERIFY(main.basketWindow());
        QCOMPARE(main.findChild<QAction*>(QStringLiteral("mnuImpPrice"))->isVisible(), true);

        MainWindow bare(*m_catalogue);
        QVERIFY(!bare.findChild<QAction*>(QStringLiteral("mnuOrder"))->isEnabled());
    }

    void modalCommandsRunTheirDialogs() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        // The setting is cleared in memory but written to PARAMETR, so the check below passes only
        // if accepting the dialog re-reads it from the database.
        m_catalogue->proxy.server.clear();
        m_catalogue->connection.execute(QStringLiteral("update PARAMETR set PROXY_SERVER = 'proxy.local'"));
        cmd("Act_ProxyParam")->trigger();
        QCOMPARE(m_catalogue->proxy.server, QStringLiteral("proxy.local")); // re-read after OK

        cmd("Act_StatCross")->trigger();
        cmd("Act_Param")->trigger();
        QVERIFY(!main.statsWindow());
        QVERIFY(!main.compactOnExit());
        // mid(1) skips the "price" entry that start-up logged; each dialog logs its name as its
        // factory runs.
        QCOMPARE(m_log.mid(1), (QStringList{"TF_ProxyParam", "TfrmStats", "TF_Parameter"}));
        // The price import marks the database for compaction on exit.
        main.findChild<QAction*>(QStringLiteral("mnuImpPrice"))->trigger();
        QCOMPARE(m_log.last(), QStringLiteral("TF_Import"));
        QVERIFY(main.compactOnExit());
    }

    void helpOpensTheBundledPage() {
        ScriptedPrompts prompts;
        RecordingDesktop desktop;
        MainWindow& main = start({});
        // An empty file is enough; only its existence and the URL handed to the desktop matter.
        const QString page = m_home->filePath(QStringLiteral("index.html"));
        QFile f(page);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        main.setHelpFile(page);
        // F1 reaches its shortcut only while the main window is active.
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_F1);
        QCOMPARE(desktop.urls(), (QList<QUrl>{QUrl::fromLocalFile(page)}));
        QCOMPARE(prompts.count(), 0);

        // A missing page opens nothing and gives one error prompt instead.
        main.setHelpFile(m_home->filePath(QStringLiteral("missing.html")));
        cmd("Act_Help")->trigger();
        QCOMPARE(desktop.urls().size(), 1);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
    }

    void helpFileDefaultsToTheExecutablesFolder() {
        MainWindow main(*m_catalogue);
        // The default help page sits at help/index.html under the executable's folder.
        QCOMPARE(main.helpFile(), QDir(QCoreApplication::applicationDirPath()).filePath("help/index.html"));
    }

    void aboutIsSingleInstance() {
        ScriptedPrompts prompts;
        MainWindow& main = start({});
        cmd("Act_About")->trigger();
        AboutDialog* about = main.aboutWindow();
        QVERIFY(about);
        QVERIFY(about->isVisible());
        // A second trigger reuses the open dialog instead of making another.
        cmd("Act_About")->trigger();
        QCOMPARE(main.aboutWindow(), about);
        QCOMPARE(main.findChildren<AboutDialog*>().size(), 1);

        // Once OK closes it, aboutWindow() turns null, and the next trigger makes a new dialog.
        about->okButton->click();
        QTRY_VERIFY(!main.aboutWindow());
        cmd("Act_About")->trigger();
        QVERIFY(main.aboutWindow());
    }

    void commandErrorsReachTheStandardErrorBox() {
        ScriptedPrompts prompts;
        ShellWindows windows;
        // The factory throws instead of returning a dialog. The command must catch it and show the
        // standard error box: a message for the missing table, then a newline and the raw error
        // text.
        windows.param = [](ShellServices&, QWidget*) -> std::unique_ptr<QDialog> {
            throw db::Error(QStringLiteral("no such table: PARAMETR"));
        };
        MainWindow& main = start(windows);
        cmd("Act_Param")->trigger();
        QCOMPARE(prompts.count(), 1);
        QVERIFY(prompts.last().text.startsWith(QStringLiteral("В базе данных нет таблицы PARAMETR")));
        QVERIFY(prompts.last().text.endsWith(QStringLiteral("\nno such table: PARAMETR")));
        QCOMPARE(prompts.last().caption, QStringLiteral("Velotrix"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        // The main window stays open after the error.
        QVERIFY(main.isVisible());
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
