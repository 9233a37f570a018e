#pragma once

// The main window over a small seeded catalogue in a fresh home, with plain widgets and auto-accepting
// dialogs standing in for the windows of later subsystems.

#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "shell/MainWindow.h"

#include <QDialog>
#include <QMdiSubWindow>
#include <QTimer>
#include <QtTest>
#include <memory>

// Plain widgets stand in for the windows of later subsystems; each is named as its class.
inline QWidget* standIn(const QString& windowClass, const QString& title) {
    // The widget has no parent, so the caller or the MDI area that adopts it owns it. Its object
    // name is what childrenOf() compares with the window class.
    auto* w = new QWidget;
    w->setObjectName(windowClass);
    w->setWindowTitle(title);
    w->resize(240, 160);
    return w;
}

// A numbered search window takes the main window's number as the real ones do.
inline QWidget* numberedStandIn(ShellServices& shell, const QString& windowClass, const QString& caption) {
    QWidget* w = standIn(windowClass, caption);
    // Each call asks the shell for a number. On 0 the widget keeps the bare caption and gets no
    // number property; on, say, 2 the title becomes "caption [2]" and kWindowNumberProperty is set
    // to 2.
    const int number = shell.nextWindowNumber();
    if (number != 0) {
        w->setProperty(kWindowNumberProperty, number);
        w->setWindowTitle(caption + QStringLiteral(" [") + QString::number(number) + QLatin1Char(']'));
    }
    return w;
}

// Test classes derive from it and call openCatalogue() in init(), closeAll() in cleanup().
class MainWindowFixture {
protected:
    // Members are destroyed in reverse declaration order (log, main window, catalogue, home), the
    // same order closeAll() uses explicitly.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<MainWindow> m_main;
    // Names appended by the logging factories and by tests; cleared at each openCatalogue().
    QStringList m_log;

    void openCatalogue() {
        m_log.clear();
        m_home = std::make_unique<TestHome>();
        // The catalogue file must exist before seedCatalogue() opens a connection on it. That
        // connection's scope ends before the Catalogue opens the same database.
        m_home->createCatalogue();
        seedCatalogue();
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
    }

    void closeAll() {
        // The main window goes first, since it was built over *m_catalogue. Then the catalogue
        // goes, then the home directory holding its file.
        m_main.reset();
        m_catalogue.reset();
        m_home.reset();
    }

    // Every window kind as a stand-in; each creation is logged.
    ShellWindows standIns() {
        // Factories left unset stay empty. The logging lambdas capture this, so they must not
        // outlive the fixture.
        ShellWindows w;
        w.price = [this](ShellServices&) {
            m_log << QStringLiteral("price");
            return standIn(QStringLiteral("TF_Price"), QStringLiteral("Прайс ТС"));
        };
        w.basket = [this](ShellServices&) {
            m_log << QStringLiteral("basket");
            return standIn(QStringLiteral("TfrmBasketBrowse"), QStringLiteral("Корзина"));
        };
        // The order journal, plain search, search and editor factories log nothing; only price,
        // basket, searchWithNumber and the dialog factories do.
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
        // Unlike the other window factories, this one adds its window to the MDI area and shows it
        // itself. It logs the number it was given, for example "searchWithNumber KV-1".
        w.searchWithNumber = [this](ShellServices& s, const QString& number) {
            m_log << QStringLiteral("searchWithNumber ") + number;
            QWidget* window = standIn(QStringLiteral("TfrmSearch"), QStringLiteral("Поиск"));
            s.addChild(window)->show();
            return window;
        };
        // Builds one modal-dialog factory per name. Each call logs the name, parents the dialog to
        // the given widget and queues accept() on a zero timer, so exec() returns Accepted once
        // its loop runs. The timer is bound to the dialog and does not fire if the dialog is
        // destroyed first.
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
        w.importDetail = dialog(QStringLiteral("TfrmImportDescr"));
        w.importPrice = dialog(QStringLiteral("TF_Import"));
        w.importCatItems = dialog(QStringLiteral("TF_ImportCatItems"));
        w.importCatDescr = dialog(QStringLiteral("TF_ImportCatDescr"));
        w.statCross = dialog(QStringLiteral("TfrmStats"));
        w.statPrice = dialog(QStringLiteral("TF_StatPrice"));
        w.priceChanges = dialog(QStringLiteral("TF_PriceChanges"));
        w.param = dialog(QStringLiteral("TF_Parameter"));
        w.proxyParam = dialog(QStringLiteral("TF_ProxyParam"));
        return w;
    }

    // Waits for exposure, then polls started() for up to 10 s. Either timeout only warns, so the
    // test fails later on its own checks.
    MainWindow& start(ShellWindows windows) {
        m_main = std::make_unique<MainWindow>(*m_catalogue, std::move(windows));
        m_main->show();
        if (!QTest::qWaitForWindowExposed(m_main.get()))
            qWarning("main window not exposed");
        if (!QTest::qWaitFor([this] { return m_main->started(); }, 10000))
            qWarning("start-up did not finish");
        return *m_main;
    }

    // Looks a command up by its object name, such as "Act_Price"; the name must be Latin-1.
    QAction* cmd(const char* name) { return m_main->command(QString::fromLatin1(name)); }

    QList<QMdiSubWindow*> childrenOf(const QString& windowClass) {
        QList<QMdiSubWindow*> out;
        // Subwindows without a widget are skipped.
        for (QMdiSubWindow* sub : m_main->childList()) {
            if (sub->widget() && sub->widget()->objectName() == windowClass)
                out << sub;
        }
        return out;
    }

private:
    void seedCatalogue() {
        // Seeds two categories (root 1 and its child 2), two items from different producers in
        // category 2, one discount group and one price row per item. The price factory in the
        // start-up test relies on the two producers.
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
};
