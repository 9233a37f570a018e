#include "support/CatalogueBuilder.h"
#include "support/RecordingDesktop.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "catalogue/DbMaintenance.h"
#include "orders/Basket.h"
#include "platform/db/Query.h"
#include "shell/AboutDialog.h"
#include "shell/MainWindow.h"
#include "shell/MdiTabBar.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using Answer = Prompts::Answer;

namespace {

// Plain widgets stand in for the windows of later subsystems; each is named as its class.
QWidget* standIn(const QString& windowClass, const QString& title) {
    auto* w = new QWidget;
    w->setObjectName(windowClass);
    w->setWindowTitle(title);
    w->resize(240, 160);
    return w;
}

// A numbered search window takes the main window's number as the real ones do.
QWidget* numberedStandIn(ShellServices& shell, const QString& windowClass, const QString& caption) {
    QWidget* w = standIn(windowClass, caption);
    const int number = shell.nextWindowNumber();
    if (number != 0) {
        w->setProperty(kWindowNumberProperty, number);
        w->setWindowTitle(caption + QStringLiteral(" [") + QString::number(number) + QLatin1Char(']'));
    }
    return w;
}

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

// "text" per entry, "-" for a separator, "[hidden]" after an entry that is not visible, "{...}" after a
// submenu with its own entries.
QString describe(const QMenu* menu) {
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

class TstMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<MainWindow> m_main;
    QStringList m_log;

    void seedCatalogue() {
        db::Connection conn;
        conn.open(m_home->dbPath());
        CatalogueBuilder(conn)
            .category(1, 0, 1, QStringLiteral("Каталог"))
            .category(2, 1, 1, QStringLiteral("Фильтры"))
            .item(10, QStringLiteral("KV-1"), QStringLiteral("Алтера"), 2)
            .item(11, QStringLiteral("NM-1"), QStringLiteral("Нордмаш"), 2)
            .group(1, QStringLiteral("Масла"), 0.1)
            .price(10, 100, 90, 1, QStringLiteral("5"))
            .price(11, 200, 180, 1, QStringLiteral(">50"));
    }

    // Every window kind as a stand-in; each creation is logged.
    ShellWindows standIns() {
        ShellWindows w;
        w.price = [this](ShellServices&) {
            m_log << QStringLiteral("price");
            return standIn(QStringLiteral("TF_Price"), QStringLiteral("Прайс ТС"));
        };
        w.basket = [this](ShellServices&) {
            m_log << QStringLiteral("basket");
            return standIn(QStringLiteral("TfrmBasketBrowse"), QStringLiteral("Корзина"));
        };
        w.orderJournal = [](ShellServices&) {
            return standIn(QStringLiteral("TF_StatOrder"), QStringLiteral("Заказы"));
        };
        w.search = [](ShellServices& s) { return numberedStandIn(s, QStringLiteral("TfrmSearch"), "Поиск"); };
        w.searchCat = [](ShellServices& s) {
            return numberedStandIn(s, QStringLiteral("TfrmSearchCat"), "Поиск по категориям");
        };
        w.searchProd = [](ShellServices& s) {
            return numberedStandIn(s, QStringLiteral("TfrmSearchProd"), "Поиск по изготовителям");
        };
        w.editCross = [](ShellServices&) {
            return standIn(QStringLiteral("TfrmEditCrossData"), QStringLiteral("Кроссировки"));
        };
        w.editCat = [](ShellServices&) {
            return standIn(QStringLiteral("TfrmEditCat"), QStringLiteral("Категории"));
        };
        w.searchWithNumber = [this](ShellServices& s, const QString& number) {
            m_log << QStringLiteral("searchWithNumber ") + number;
            QWidget* window = standIn(QStringLiteral("TfrmSearch"), QStringLiteral("Поиск"));
            s.addChild(window)->show();
            return window;
        };
        const auto dialog = [this](const QString& name) {
            return [this, name](ShellServices&, QWidget* parent) {
                m_log << name;
                auto d = std::make_unique<QDialog>(parent);
                d->setObjectName(name);
                QTimer::singleShot(0, d.get(), &QDialog::accept);
                return d;
            };
        };
        w.update = dialog(QStringLiteral("TF_UpdateData"));
        w.importCross = dialog(QStringLiteral("importCross"));
        w.importPrice = dialog(QStringLiteral("TF_Import"));
        w.statCross = dialog(QStringLiteral("TfrmStats"));
        w.statPrice = dialog(QStringLiteral("TF_StatPrice"));
        w.param = dialog(QStringLiteral("TF_Parameter"));
        w.proxyParam = dialog(QStringLiteral("TF_ProxyParam"));
        return w;
    }

    MainWindow& start(ShellWindows windows) {
        m_main = std::make_unique<MainWindow>(*m_catalogue, std::move(windows));
        m_main->show();
        if (!QTest::qWaitForWindowExposed(m_main.get()))
            qWarning("main window not exposed");
        if (!QTest::qWaitFor([this] { return m_main->started(); }, 10000))
            qWarning("start-up did not finish");
        return *m_main;
    }

    QAction* cmd(const char* name) { return m_main->command(QString::fromLatin1(name)); }

    QList<QMdiSubWindow*> childrenOf(const QString& windowClass) {
        QList<QMdiSubWindow*> out;
        for (QMdiSubWindow* sub : m_main->childList()) {
            if (sub->widget() && sub->widget()->objectName() == windowClass)
                out << sub;
        }
        return out;
    }

    void putLineIntoBasket() {
        const Item item(10, QStringLiteral("KV-1"), QStringLiteral("Алтера"), QString(), QString());
        m_main->basket().setQuantity(&item, 3);
    }

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init() {
        m_log.clear();
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        seedCatalogue();
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
    }

    void cleanup() {
        m_main.reset();
        m_catalogue.reset();
        m_home.reset();
    }

    void startUpRunsFirstStartCheckSplashThenPrice() {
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
        qApp->installEventFilter(&showLog);

        bool listsLoadedBeforePrice = false;
        ShellWindows windows;
        windows.price = [&](ShellServices& shell) {
            m_log << QStringLiteral("price");
            listsLoadedBeforePrice =
                !shell.catalogue().listsDirty && shell.catalogue().producerList.size() == 2;
            return standIn(QStringLiteral("TF_Price"), QStringLiteral("Прайс ТС"));
        };
        m_main = std::make_unique<MainWindow>(*m_catalogue, windows);
        QCOMPARE(m_catalogue->connection.scalar(QStringLiteral("select FIRST_LOAD from PARAMETR")).toInt(),
                 0);
        QCOMPARE(m_main->windowTitle(), QStringLiteral("Velotrix 4.2"));
        QVERIFY(m_main->windowState() & Qt::WindowMaximized);

        auto* timer = m_main->findChild<QTimer*>(QStringLiteral("Timer1"));
        QVERIFY(timer);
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
        row("Act_Exit", "Сервис", "Выход", "Alt+X", true, true);
        row("Act_Search", "Кроссировки", "Поиск", "", true, false);
        row("Act_SearchCat", "Кроссировки", "Поиск по категориям", "", true, false);
        row("Act_SearchProd", "Кроссировки", "Поиск по изготовителям", "", true, false);
        row("Act_Cross", "Кроссировки", "Кроссировки", "", true, true);
        row("Act_ImpCross", "Импорт", "Кроссировок", "", true, false);
        row("Act_ImpDetail", "Импорт", "Деталей", "", false, false);
        row("Act_ImpPrice", "Импорт", "Прайсов", "", false, false);
        row("Act_ImpCatItems", "Импорт", "Категорий товаров", "", false, false);
        row("Act_ImpCatDescr", "Импорт", "Категорий описаний", "", false, false);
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

    void menus_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("entries");
        QTest::newRow("Товары") << "mnuGoods"
                                << "Прайс; Корзина; Заказы; Обновить данные...; -; Выход";
        QTest::newRow("Кроссировки") << "mnuCross"
                                     << "Поиск; -; Поиск по категориям; Поиск по изготовителям";
        QTest::newRow("Сервис")
            << "mnuService"
            << "Импорт{Деталей[hidden]; Прайса[hidden]; Кроссировок; Категорий товаров[hidden]; "
               "Категорий описаний[hidden]}; Статистика{Кроссировок; Прайса}; Восстановить БД; Параметры...; "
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

    void menuBarOrderAndHiddenEditors() {
        MainWindow main(*m_catalogue);
        QStringList titles;
        for (QAction* a : main.menuBar()->actions())
            titles << a->text() + (a->isVisible() ? QString() : QStringLiteral("[hidden]"));
        QCOMPARE(titles, (QStringList{"&Товары", "Кроссировки", "Сервис", "Окна", "?", "Редакторы[hidden]"}));
    }

    void menuEntriesWithOwnCaptionFollowTheirCommand() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        auto* entry = main.findChild<QAction*>(QStringLiteral("mnuOrder"));
        QVERIFY(entry);
        QVERIFY(entry->isEnabled());
        entry->trigger();
        QVERIFY(main.basketWindow());
        QCOMPARE(main.findChild<QAction*>(QStringLiteral("mnuImpPrice"))->isVisible(), false);

        MainWindow bare(*m_catalogue);
        QVERIFY(!bare.findChild<QAction*>(QStringLiteral("mnuOrder"))->isEnabled());
    }

    void priceWindowPlacement() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        QList<QMdiSubWindow*> prices = childrenOf(QStringLiteral("TF_Price"));
        QCOMPARE(prices.size(), 1);
        QCOMPARE(prices.first()->pos(), QPoint(0, 0)); // the only child: its default position

        // One price window at the origin: the next one is not offset from it.
        cmd("Act_Price")->trigger();
        QMdiSubWindow* second = childrenOf(QStringLiteral("TF_Price")).first();
        QVERIFY(second != prices.first());
        QVERIFY(second->pos() != QPoint(25, 25));
        QCOMPARE(main.tabBar()->count(), 2);

        // Farthest price window at (40, 10): the next one opens at (65, 35).
        second->close();
        QTRY_COMPARE(childrenOf(QStringLiteral("TF_Price")).size(), 1);
        prices.first()->move(40, 10);
        cmd("Act_Price")->trigger();
        QMdiSubWindow* third = childrenOf(QStringLiteral("TF_Price")).first();
        QCOMPARE(third->pos(), QPoint(65, 35));
        QCOMPARE(main.mdiArea()->activeSubWindow(), third);

        // Windows of other classes do not count, but the active one decides about maximising.
        cmd("Act_Search")->trigger();
        childrenOf(QStringLiteral("TfrmSearch")).first()->move(300, 200);
        cmd("Act_Price")->trigger();
        QCOMPARE(childrenOf(QStringLiteral("TF_Price")).first()->pos(), QPoint(90, 60));
        QCOMPARE(main.tabBar()->count(), 4);
    }

    void priceWindowBesideMaximisedChildGetsNoOffset() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        QMdiSubWindow* first = childrenOf(QStringLiteral("TF_Price")).first();
        first->move(40, 10);
        first->showMaximized();
        QVERIFY(main.childList().first()->isMaximized());

        cmd("Act_Price")->trigger();
        QMdiSubWindow* added = childrenOf(QStringLiteral("TF_Price")).first();
        QVERIFY(added != first);
        added->showNormal();
        QVERIFY(added->pos() != QPoint(65, 35));
    }

    void searchWindowsAreNumbered() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        for (int i = 0; i < 3; ++i)
            cmd("Act_Search")->trigger();
        QStringList titles;
        for (QMdiSubWindow* sub : childrenOf(QStringLiteral("TfrmSearch")))
            titles << sub->widget()->windowTitle();
        QCOMPARE(titles, (QStringList{"Поиск [3]", "Поиск [2]", "Поиск [1]"}));
        QCOMPARE(main.nextWindowNumber(), 3);

        // Windows 1 and 3 open: the next is 4, offset from the farthest of its class.
        QMdiSubWindow* two = childrenOf(QStringLiteral("TfrmSearch"))[1];
        two->close();
        QTRY_COMPARE(childrenOf(QStringLiteral("TfrmSearch")).size(), 2);
        childrenOf(QStringLiteral("TfrmSearch"))[0]->move(100, 10);
        childrenOf(QStringLiteral("TfrmSearch"))[1]->move(20, 50);
        cmd("Act_Search")->trigger();
        QMdiSubWindow* four = childrenOf(QStringLiteral("TfrmSearch")).first();
        QCOMPARE(four->widget()->windowTitle(), QStringLiteral("Поиск [4]"));
        QCOMPARE(four->widget()->property(kWindowNumberProperty).toInt(), 4);
        QCOMPARE(four->pos(), QPoint(125, 75));
        QCOMPARE(main.tabBar()->tabText(main.tabBar()->currentIndex()), QStringLiteral("Поиск [4]"));

        // Each class counts on its own.
        cmd("Act_SearchCat")->trigger();
        cmd("Act_SearchProd")->trigger();
        QCOMPARE(childrenOf(QStringLiteral("TfrmSearchCat")).first()->widget()->windowTitle(),
                 QStringLiteral("Поиск по категориям [1]"));
        QCOMPARE(childrenOf(QStringLiteral("TfrmSearchProd")).first()->widget()->windowTitle(),
                 QStringLiteral("Поиск по изготовителям [1]"));
    }

    void searchWithNumberGoesToItsFactory() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        QWidget* w = main.openSearchWithNumber(QStringLiteral("KV-1"));
        QVERIFY(w);
        QVERIFY(m_log.contains(QStringLiteral("searchWithNumber KV-1")));
        QCOMPARE(childrenOf(QStringLiteral("TfrmSearch")).size(), 1);
        QCOMPARE(main.tabBar()->count(), 1); // no tab for it

        MainWindow bare(*m_catalogue);
        QVERIFY(!bare.openSearchWithNumber(QStringLiteral("KV-1")));
    }

    void windowListIsRebuiltNotDoubled() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        cmd("Act_Search")->trigger();
        QMenu* menu = main.windowsMenu();
        for (int round = 0; round < 2; ++round) {
            Q_EMIT menu->aboutToShow();
            const QList<QAction*> entries = menu->actions();
            QCOMPARE(entries.size(), 5 + 2);
            QCOMPARE(entries[5]->text(), QStringLiteral("Поиск [1]"));
            QVERIFY(entries[5]->isChecked());
            QCOMPARE(entries[6]->text(), QStringLiteral("Прайс ТС"));
            QVERIFY(!entries[6]->isChecked());
        }
        // After a window closed, its entry is gone at the next opening.
        childrenOf(QStringLiteral("TfrmSearch")).first()->close();
        QTRY_COMPARE(main.childList().size(), 1);
        Q_EMIT menu->aboutToShow();
        QCOMPARE(menu->actions().size(), 6);
    }

    void windowListFindsCaptionWithAmpersand() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        QMdiSubWindow* price = childrenOf(QStringLiteral("TF_Price")).first();
        price->widget()->setWindowTitle(QStringLiteral("Прайс & Ко"));
        cmd("Act_Search")->trigger();
        QVERIFY(main.mdiArea()->activeSubWindow() != price);

        QMenu* menu = main.windowsMenu();
        Q_EMIT menu->aboutToShow();
        QAction* entry = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->text() == QStringLiteral("Прайс && Ко"))
                entry = a;
        }
        QVERIFY(entry);
        entry->trigger();
        QCOMPARE(main.mdiArea()->activeSubWindow(), price);
    }

    void tabBarFollowsWindows() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        cmd("Act_Search")->trigger();
        MdiTabBar* tabs = main.tabBar();
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Прайс ТС"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Поиск [1]"));
        QCOMPARE(tabs->currentIndex(), 1);

        // Choosing a tab brings its window forward.
        QMdiSubWindow* price = tabs->windowAt(0);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QCOMPARE(main.mdiArea()->activeSubWindow(), price);
        QCOMPARE(tabs->currentIndex(), 0);

        // Activating a window moves the current tab; a new caption renames the tab.
        main.mdiArea()->setActiveSubWindow(tabs->windowAt(1));
        QCOMPARE(tabs->currentIndex(), 1);
        price->widget()->setWindowTitle(QStringLiteral("Прайс 2"));
        QCOMPARE(tabs->tabText(0), QStringLiteral("Прайс 2"));

        // A minimised window comes back through its tab.
        price->showMinimized();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
        QVERIFY(!price->isMinimized());

        // A window closed by its frame or by itself takes its tab along.
        tabs->windowAt(1)->close();
        QTRY_COMPARE(tabs->count(), 1);
        price->widget()->close();
        QTRY_COMPARE(tabs->count(), 0);
        QTRY_VERIFY(main.childList().isEmpty());
    }

    void cascadeTileAndCloseAll() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        cmd("Act_Search")->trigger();
        cmd("Act_Search")->trigger();
        const QRect area = main.mdiArea()->viewport()->rect();

        cmd("Act_Vert")->trigger();
        QList<QMdiSubWindow*> windows = main.mdiArea()->subWindowList(QMdiArea::CreationOrder);
        QCOMPARE(windows.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(windows[i]->y(), 0);
            QCOMPARE(windows[i]->height(), area.height());
            QCOMPARE(windows[i]->x(), i * (area.width() / 3));
        }
        cmd("Act_Horiz")->trigger();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(windows[i]->x(), 0);
            QCOMPARE(windows[i]->width(), area.width());
            QCOMPARE(windows[i]->y(), i * (area.height() / 3));
        }
        cmd("Act_Cascad")->trigger();
        QVERIFY(windows[0]->pos() != windows[1]->pos());

        cmd("Act_CloseAll")->trigger();
        QVERIFY(main.childList().isEmpty());
        QTRY_COMPARE(main.mdiArea()->subWindowList().size(), 0);
        QCOMPARE(main.tabBar()->count(), 0);
    }

    void singleInstanceWindows() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        cmd("Act_Order")->trigger();
        QWidget* basketWindow = main.basketWindow();
        QVERIFY(basketWindow);
        cmd("Act_Search")->trigger();
        QVERIFY(main.mdiArea()->activeSubWindow()->widget() != basketWindow);
        QCOMPARE(main.showBasketWindow(), basketWindow);
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), basketWindow);
        QCOMPARE(childrenOf(QStringLiteral("TfrmBasketBrowse")).size(), 1);
        QCOMPARE(m_log.count(QStringLiteral("basket")), 1);
        QCOMPARE(main.tabBar()->count(), 3);

        cmd("Act_StatOrder")->trigger();
        cmd("Act_StatOrder")->trigger();
        QCOMPARE(childrenOf(QStringLiteral("TF_StatOrder")).size(), 1);
        QCOMPARE(main.tabBar()->count(), 4);
        cmd("Act_EditCross")->trigger();
        cmd("Act_EditCat")->trigger();
        QVERIFY(main.crossEditor());
        QVERIFY(main.categoryEditor());
        QCOMPARE(main.tabBar()->count(), 4); // editors get no tab

        // Each reference clears when its window closes, also when the window closes itself.
        basketWindow->close();
        QTRY_VERIFY(!main.basketWindow());
        main.crossEditor()->close();
        QTRY_VERIFY(!main.crossEditor());
        cmd("Act_Order")->trigger();
        QVERIFY(main.basketWindow());
        QCOMPARE(m_log.count(QStringLiteral("basket")), 2);
    }

    void modalCommandsRunTheirDialogs() {
        ScriptedPrompts prompts;
        MainWindow& main = start(standIns());
        m_catalogue->proxy.server.clear();
        m_catalogue->connection.execute(QStringLiteral("update PARAMETR set PROXY_SERVER = 'proxy.local'"));
        cmd("Act_ProxyParam")->trigger();
        QCOMPARE(m_catalogue->proxy.server, QStringLiteral("proxy.local")); // re-read after OK

        cmd("Act_StatCross")->trigger();
        cmd("Act_Param")->trigger();
        QVERIFY(!main.statsWindow());
        QVERIFY(!main.compactOnExit());
        QCOMPARE(m_log.mid(1), (QStringList{"TF_ProxyParam", "TfrmStats", "TF_Parameter"}));
    }

    void updateClosesChildrenAndFlagsCompaction() {
        ScriptedPrompts prompts;
        ShellWindows windows = standIns();
        MainWindow* main = nullptr;
        int childrenDuringUpdate = -1;
        windows.update = [&](ShellServices&, QWidget*) -> std::unique_ptr<QDialog> {
            childrenDuringUpdate = int(main->childList().size());
            return nullptr;
        };
        main = &start(windows);
        cmd("Act_Search")->trigger();
        QCOMPARE(main->childList().size(), 2);
        cmd("Act_Update")->trigger();
        QCOMPARE(childrenDuringUpdate, 0);
        QVERIFY(main->compactOnExit());
    }

    void closeQuery_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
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
        QCOMPARE(prompts.last().text, QStringLiteral("В корзине есть несохраненные позиции!") +
                                          QString(43, QLatin1Char(' ')) +
                                          QStringLiteral("\r\tСохранить в черновики?"));
        QCOMPARE(prompts.last().caption, QStringLiteral("Вопрос"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Question);
        QCOMPARE(prompts.last().buttons, Prompts::Buttons::YesNoCancel);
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
        QCOMPARE(leftEdge, main.screen()->geometry().width());
        QCOMPARE(m_log.count(QStringLiteral("basket")), 1);
        QVERIFY(!main.isVisible());
    }

    void closeQueryKeepsProgramWhenSavingFails() {
        ScriptedPrompts prompts{Answer::Yes};
        ShellWindows windows = standIns();
        windows.saveBasketAtExit = [](QWidget&) { throw db::Error(QStringLiteral("disk I/O error")); };
        MainWindow& main = start(windows);
        putLineIntoBasket();
        QVERIFY(!main.close());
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
        main.queryClose(flag);
        QCOMPARE(flag, canClose);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Вы действительно хотите выйти из программы?"));
        QCOMPARE(prompts.last().caption, QStringLiteral("Вопрос"));
        QCOMPARE(prompts.last().buttons, Prompts::Buttons::YesNo);
    }

    void altXGoesThroughTheCloseQuery() {
        ScriptedPrompts prompts{Answer::Cancel, Answer::No};
        MainWindow& main = start(standIns());
        putLineIntoBasket();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));

        QTest::keyClick(&main, Qt::Key_X, Qt::AltModifier);
        QCOMPARE(prompts.count(), 1);
        QVERIFY(main.isVisible());
        QCOMPARE(main.basket().lineCount(), 1);

        QTest::keyClick(&main, Qt::Key_X, Qt::AltModifier);
        QCOMPARE(prompts.count(), 2);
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
        QVERIFY(m_catalogue->connection.isOpen()); // nothing to compact
    }

    void compactionOnExitRotatesFiles() {
        ScriptedPrompts prompts;
        ShellWindows windows = standIns();
        windows.update = [](ShellServices&, QWidget*) { return std::unique_ptr<QDialog>(); };
        MainWindow& main = start(windows);
        cmd("Act_Update")->trigger();
        QVERIFY(main.compactOnExit());
        const QStringList before = itemNumbers(m_home->dbPath());

        QVERIFY(main.close());
        QCOMPARE(prompts.count(), 0);
        QVERIFY(!m_catalogue->connection.isOpen());
        const QString backup = m_home->filePath(QStringLiteral("DB/BackUp/DataBase.db"));
        QVERIFY(QFileInfo::exists(backup));
        QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("DB/db2.db"))));
        QCOMPARE(itemNumbers(m_home->dbPath()), before);
        QCOMPARE(itemNumbers(backup), before);
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    }

    void failedCompactionIsShownAndTheProgramStillCloses() {
        ScriptedPrompts prompts;
        ShellWindows windows = standIns();
        windows.update = [](ShellServices&, QWidget*) { return std::unique_ptr<QDialog>(); };
        MainWindow& main = start(windows);
        cmd("Act_Update")->trigger();
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("DB/db2.db"))); // the target cannot be written
        const QStringList before = itemNumbers(m_home->dbPath());

        QVERIFY(main.close());
        QVERIFY(!main.isVisible());
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        QVERIFY(prompts.last().text.startsWith(QStringLiteral("Не удалось сжать базу данных")));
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
            conn.execute(QStringLiteral("vacuum into :f"), {{QStringLiteral("f"), backup}});
        }
        {
            db::Connection conn;
            conn.open(backup);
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
        m_catalogue->connection.close();
        QCOMPARE(itemNumbers(m_home->dbPath()), expected);
    }

    void restoreWithBasketAsksTwiceAsTheCloseRuns() {
        ScriptedPrompts prompts{Answer::Yes, Answer::Ok, Answer::No, Answer::No};
        MainWindow& main = start(standIns());
        putLineIntoBasket();
        cmd("Act_Restore")->trigger();
        // The question, the restart note, then the close query once by hand and once by the close.
        QCOMPARE(prompts.count(), 4);
        QCOMPARE(prompts.records()[2].buttons, Prompts::Buttons::YesNoCancel);
        QCOMPARE(prompts.records()[3].buttons, Prompts::Buttons::YesNoCancel);
        QVERIFY(!main.isVisible());
    }

    void restoreAnsweredNoChangesNothing() {
        ScriptedPrompts prompts{Answer::No};
        MainWindow& main = start(standIns());
        cmd("Act_Restore")->trigger();
        QCOMPARE(prompts.count(), 1);
        QVERIFY(main.isVisible());
        QVERIFY(m_catalogue->connection.isOpen());
    }

    void restoreWithoutBackupStillAsksForRestart() {
        ScriptedPrompts prompts{Answer::Yes};
        MainWindow& main = start(standIns());
        const QStringList before = itemNumbers(m_home->dbPath());
        cmd("Act_Restore")->trigger();
        QCOMPARE(prompts.count(), 2);
        QCOMPARE(prompts.last().text, QStringLiteral("Необходимо перезапустить программу!"));
        QVERIFY(!main.isVisible());
        m_catalogue->connection.close();
        QCOMPARE(itemNumbers(m_home->dbPath()), before);
    }

    void helpOpensTheBundledPage() {
        ScriptedPrompts prompts;
        RecordingDesktop desktop;
        MainWindow& main = start({});
        const QString page = m_home->filePath(QStringLiteral("index.html"));
        QFile f(page);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        main.setHelpFile(page);
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTest::keyClick(&main, Qt::Key_F1);
        QCOMPARE(desktop.urls(), (QList<QUrl>{QUrl::fromLocalFile(page)}));
        QCOMPARE(prompts.count(), 0);

        main.setHelpFile(m_home->filePath(QStringLiteral("missing.html")));
        cmd("Act_Help")->trigger();
        QCOMPARE(desktop.urls().size(), 1);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
    }

    void helpFileDefaultsToTheExecutablesFolder() {
        MainWindow main(*m_catalogue);
        QCOMPARE(main.helpFile(), QDir(QCoreApplication::applicationDirPath()).filePath("help/index.html"));
    }

    void aboutIsSingleInstance() {
        ScriptedPrompts prompts;
        MainWindow& main = start({});
        cmd("Act_About")->trigger();
        AboutDialog* about = main.aboutWindow();
        QVERIFY(about);
        QVERIFY(about->isVisible());
        cmd("Act_About")->trigger();
        QCOMPARE(main.aboutWindow(), about);
        QCOMPARE(main.findChildren<AboutDialog*>().size(), 1);

        about->okButton->click();
        QTRY_VERIFY(!main.aboutWindow());
        cmd("Act_About")->trigger();
        QVERIFY(main.aboutWindow());
    }

    void commandErrorsReachTheStandardErrorBox() {
        ScriptedPrompts prompts;
        ShellWindows windows;
        windows.param = [](ShellServices&, QWidget*) -> std::unique_ptr<QDialog> {
            throw db::Error(QStringLiteral("no such table: PARAMETR"));
        };
        MainWindow& main = start(windows);
        cmd("Act_Param")->trigger();
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("no such table: PARAMETR"));
        QCOMPARE(prompts.last().caption, QStringLiteral("Velotrix 4.2"));
        QCOMPARE(prompts.last().icon, Prompts::Icon::Error);
        QVERIFY(main.isVisible());
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
