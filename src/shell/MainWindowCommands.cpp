// The main window's command table and its menus.

#include "MainWindow.h"

#include "catalogue/Catalogue.h"
#include "catalogue/StandardError.h"
#include "platform/db/ReadOnlyFiles.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

using Availability = bool (*)(const ShellWindows&);

// One row of the command table. name becomes the action's object name, by which command() finds it
// later. category is kept as a dynamic property named "category", caption is the action text, and
// execute is the handler that the action runs through runCommand.
struct CommandDef {
    const char* name;
    const char16_t* category;
    const char16_t* caption;
    const char* shortcut; // portable text, empty for none
    // A MainWindow member taking no arguments. It is never connected directly but called through
    // runCommand, so a std::exception it throws ends as a standard error message.
    void (MainWindow::*execute)();
    Availability available; // nullptr: always
    bool hidden;            // disabled and hidden
};

// Whether this build's ShellWindows provides the window or dialog a command opens.
template <auto window> bool provided(const ShellWindows& windows) {
    // Converts the std::function member chosen by the template argument to bool, which is true
    // when it holds a factory. Example: provided<&ShellWindows::update> is false when update was
    // left empty, so Act_Update starts disabled.
    return bool(windows.*window);
}

} // namespace

// Creates every command as a QAction owned by the main window, whether or not a menu shows it. It
// must run before createMenus, which looks each command up by name and puts that same action into
// its menus.
void MainWindow::createCommands() {
    const CommandDef commands[] = {
        {"Act_Price", u"Прайс", u"Прайс", "", &MainWindow::openPriceWindow, provided<&ShellWindows::price>,
         false},
        {"Act_Order", u"Заказ", u"Заказ", "", &MainWindow::openBasket, provided<&ShellWindows::basket>,
         false},
        {"Act_StatOrder", u"Заказ", u"Заказы", "", &MainWindow::openOrderJournal,
         provided<&ShellWindows::orderJournal>, false},
        {"Act_Update", u"Сервис", u"Обновить данные...", "", &MainWindow::openUpdate,
         provided<&ShellWindows::update>, false},
        {"Act_PriceChanges", u"Сервис", u"Изменения цен...", "", &MainWindow::showPriceChanges,
         provided<&ShellWindows::priceChanges>, false},
        {"Act_Exit", u"Сервис", u"Выход", "Alt+X", &MainWindow::exitProgram, nullptr, false},
        {"Act_Search", u"Кроссировки", u"Поиск", "", &MainWindow::openNumberSearch,
         provided<&ShellWindows::search>, false},
        {"Act_SearchCat", u"Кроссировки", u"Поиск по категориям", "", &MainWindow::openCategorySearch,
         provided<&ShellWindows::searchCat>, false},
        {"Act_SearchProd", u"Кроссировки", u"Поиск по изготовителям", "", &MainWindow::openProducerSearch,
         provided<&ShellWindows::searchProd>, false},
        {"Act_Cross", u"Кроссировки", u"Кроссировки", "", &MainWindow::openCrossReferences, nullptr, false},
        {"Act_ImpCross", u"Импорт", u"Кроссировок", "", &MainWindow::importCrossReferences,
         provided<&ShellWindows::importCross>, false},
        {"Act_ImpDetail", u"Импорт", u"Деталей", "", &MainWindow::importDescriptions,
         provided<&ShellWindows::importDetail>, false},
        {"Act_ImpPrice", u"Импорт", u"Прайсов", "", &MainWindow::importPrice,
         provided<&ShellWindows::importPrice>, false},
        {"Act_ImpCatItems", u"Импорт", u"Категорий товаров", "", &MainWindow::importCategoryItems,
         provided<&ShellWindows::importCatItems>, false},
        {"Act_ImpCatDescr", u"Импорт", u"Категорий описаний", "", &MainWindow::importCategoryDescriptions,
         provided<&ShellWindows::importCatDescr>, false},
        {"Act_StatCross", u"Статистика", u"Кроссировок", "", &MainWindow::showCrossReferenceStats,
         provided<&ShellWindows::statCross>, false},
        {"Act_StatPrice", u"Статистика", u"Прайса", "", &MainWindow::showPriceStats,
         provided<&ShellWindows::statPrice>, false},
        {"Act_Restore", u"Сервис", u"Восстановить БД", "", &MainWindow::restoreDatabase, nullptr, false},
        {"Act_Param", u"Сервис", u"Параметры...", "", &MainWindow::editParameters,
         provided<&ShellWindows::param>, false},
        {"Act_ProxyParam", u"Сервис", u"Прокси-сервер...", "", &MainWindow::editProxySettings,
         provided<&ShellWindows::proxyParam>, false},
        {"Act_EditCross", u"Редакторы", u"Кроссировок", "", &MainWindow::openCrossReferenceEditor,
         provided<&ShellWindows::editCross>, false},
        {"Act_EditCat", u"Редакторы", u"Категорий", "", &MainWindow::openCategoryEditor,
         provided<&ShellWindows::editCat>, false},
        {"Act_Cascad", u"Окна", u"Каскадом", "", &MainWindow::cascadeWindows, nullptr, false},
        {"Act_Vert", u"Окна", u"Вертикально", "", &MainWindow::tileVertically, nullptr, false},
        {"Act_Horiz", u"Окна", u"Горизонтально", "", &MainWindow::tileHorizontally, nullptr, false},
        {"Act_CloseAll", u"Окна", u"Закрыть все окна", "", &MainWindow::closeAllWindows, nullptr, false},
        {"Act_Help", u"?", u"Помощь", "F1", &MainWindow::showHelp, nullptr, false},
        {"Act_About", u"?", u"О программе", "", &MainWindow::showAbout, nullptr, false},
    };

    for (const CommandDef& def : commands) {
        auto* action = new QAction(QString::fromUtf16(def.caption), this);
        action->setObjectName(QString::fromLatin1(def.name));
        action->setProperty("category", QString::fromUtf16(def.category));
        // An empty shortcut string starts with its terminator, so no key sequence is set. Only
        // Act_Exit and Act_Help carry a shortcut.
        if (*def.shortcut)
            action->setShortcut(QKeySequence::fromString(QString::fromLatin1(def.shortcut)));
        // With WindowShortcut, Alt+X and F1 fire while focus is anywhere inside the main window,
        // MDI children included.
        action->setShortcutContext(Qt::WindowShortcut);
        // The availability test runs once, here. Example: Act_Exit has nullptr and comes out
        // enabled, while Act_Price comes out enabled only when ShellWindows::price holds a
        // factory.
        action->setEnabled(!def.hidden && (!def.available || def.available(m_windows)));
        action->setVisible(!def.hidden);
        // The member pointer is copied into the lambda because def refers into the local table,
        // which is gone once this function returns.
        const auto execute = def.execute;
        connect(action, &QAction::triggered, this, [this, execute] { runCommand(execute); });
        addAction(action); // shortcuts work whether or not a visible menu holds the command
    }
    // Runs after every action exists and after availability has been applied, so a read-only
    // catalogue wins over an available factory.
    disableChangingCommandsWhenReadOnly();
}

// A catalogue opened read-only: the commands that only change it are off; the rest answer a write with the
// read-only message of the database layer.
void MainWindow::disableChangingCommandsWhenReadOnly() {
    if (db::isReadOnly(m_catalogue.connection)) {
        // Each name is a row of the command table. Commands not listed here, such as the
        // statistics and the price changes, keep the state that availability gave them.
        for (const char* name : {"Act_Update", "Act_ImpCross", "Act_ImpDetail", "Act_ImpPrice",
                                 "Act_ImpCatItems", "Act_ImpCatDescr", "Act_Restore", "Act_Param",
                                 "Act_ProxyParam", "Act_EditCross", "Act_EditCat"})
            command(QString::fromLatin1(name))->setEnabled(false);
    }
}

// Only direct children are searched, so the menu entries that createMenus makes belong to their
// menus and are never returned. A name with no command gives nullptr.
QAction* MainWindow::command(const QString& name) const {
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

// Only std::exception is caught and shown; anything else that is thrown leaves this function.
void MainWindow::runCommand(void (MainWindow::*handler)()) {
    try {
        (this->*handler)();
    } catch (const std::exception& e) {
        showStandardError(e);
    }
}

// Builds the menu bar from the commands that createCommands made, so it must run after it. Most
// entries are the command actions themselves, so their enabled and visible state shows in the
// menus with no further work.
void MainWindow::createMenus() {
    QMenuBar* bar = menuBar();
    // Each menu is parented to the bar, or to the menu that holds it as a submenu, and gets an
    // object name it can be found by.
    const auto menu = [](QWidget* parent, const QString& title, const char* name) {
        auto* m = new QMenu(title, parent);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    const auto add = [this](QMenu* m, const char* name) { m->addAction(command(QString::fromLatin1(name))); };
    // A menu entry with its own caption that stands for a command: triggers it, mirrors its state.
    const auto addAs = [this](QMenu* m, const char* name, const QString& text, const char* entryName) {
        QAction* cmd = command(QString::fromLatin1(name));
        // The entry belongs to the menu, not to the main window, so command() never finds it and
        // it is deleted with its menu.
        auto* entry = new QAction(text, m);
        entry->setObjectName(QString::fromLatin1(entryName));
        const auto mirror = [entry, cmd] {
            entry->setEnabled(cmd->isEnabled());
            entry->setVisible(cmd->isVisible());
        };
        // The state is copied once now so the entry starts like the command, for example disabled
        // on a read-only catalogue. changed only fires on later changes.
        mirror();
        connect(cmd, &QAction::changed, entry, mirror);
        // Triggering the entry triggers the command, whose own connection then runs the handler
        // through runCommand.
        connect(entry, &QAction::triggered, cmd, &QAction::trigger);
        m->addAction(entry);
    };

    // Every top menu opens with Alt and its first letter; the words are the ones the user knows.
    QMenu* goods = menu(bar, QStringLiteral("&Товары"), "mnuGoods");
    add(goods, "Act_Price");
    // The basket command appears here as "Корзина" instead of its table caption "Заказ".
    addAs(goods, "Act_Order", QStringLiteral("Корзина"), "mnuOrder");
    add(goods, "Act_StatOrder");
    add(goods, "Act_Update");
    add(goods, "Act_PriceChanges");
    goods->addSeparator();
    add(goods, "Act_Exit");
    bar->addMenu(goods);

    QMenu* cross = menu(bar, QStringLiteral("&Кроссировки"), "mnuCross");
    add(cross, "Act_Search");
    cross->addSeparator();
    add(cross, "Act_SearchCat");
    add(cross, "Act_SearchProd");
    bar->addMenu(cross);

    QMenu* service = menu(bar, QStringLiteral("&Сервис"), "mnuService");
    QMenu* import = menu(service, QStringLiteral("Импорт"), "mnuImport");
    add(import, "Act_ImpDetail");
    // Shown as "Прайса" in this menu, while the table caption is "Прайсов".
    addAs(import, "Act_ImpPrice", QStringLiteral("Прайса"), "mnuImpPrice");
    add(import, "Act_ImpCross");
    add(import, "Act_ImpCatItems");
    add(import, "Act_ImpCatDescr");
    service->addMenu(import);
    QMenu* stat = menu(service, QStringLiteral("Статистика"), "mnuStat");
    add(stat, "Act_StatCross");
    add(stat, "Act_StatPrice");
    service->addMenu(stat);
    add(service, "Act_Restore");
    add(service, "Act_Param");
    add(service, "Act_ProxyParam");
    bar->addMenu(service);

    m_windowsMenu = menu(bar, QStringLiteral("&Окна"), "mnuWindows");
    add(m_windowsMenu, "Act_Cascad");
    QMenu* tileMenu = menu(m_windowsMenu, QStringLiteral("Черепицей"), "mnuTile");
    add(tileMenu, "Act_Vert");
    add(tileMenu, "Act_Horiz");
    m_windowsMenu->addMenu(tileMenu);
    m_windowsMenu->addSeparator();
    add(m_windowsMenu, "Act_CloseAll");
    m_windowsMenu->addSeparator();
    // Each time this menu is about to open, rebuildWindowList runs first.
    connect(m_windowsMenu, &QMenu::aboutToShow, this, &MainWindow::rebuildWindowList);
    bar->addMenu(m_windowsMenu);

    QMenu* help = menu(bar, QStringLiteral("&?"), "mnuHelp");
    add(help, "Act_Help");
    add(help, "Act_About");
    bar->addMenu(help);

    // Added last, so Редакторы stands after ? on the menu bar.
    QMenu* editors = menu(bar, QStringLiteral("&Редакторы"), "mnuEditors");
    add(editors, "Act_EditCross");
    add(editors, "Act_EditCat");
    bar->addMenu(editors);
}
