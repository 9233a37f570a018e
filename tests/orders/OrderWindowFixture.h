/*
 * Runs the application's main window over the OrderFixture catalogue, with scripted prompts and a
 * recording desktop created before it. closeWindows tears everything down in reverse order. The
 * basket, basket window and order journal are reached through the main window, and the two windows
 * open by triggering its Act_Order and Act_StatOrder commands. Static helpers read named children,
 * basket lines and grid columns for assertions.
 */
#pragma once

#include "OrderFixture.h"

#include "support/DialogDriver.h"
#include "support/RecordingDesktop.h"
#include "support/ScriptedPrompts.h"

#include "orders/ui/BasketWindow.h"
#include "orders/ui/OrderJournalWindow.h"
#include "platform/ui/DataGrid.h"
#include "shell/MainWindow.h"
#include "shell/ShellWindows.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QPushButton>

// The real main window with the real ordering windows over the order catalogue (no price window opens
// at start). Test classes call openWindows() in init() and closeWindows() in cleanup().
class OrderWindowFixture : public OrderFixture {
protected:
    void openWindows() {
        // The catalogue must exist first, because MainWindow is given a reference to it.
        openCatalogue();
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_desktop = std::make_unique<RecordingDesktop>();
        startMain();
    }
    void startMain() {
        ShellWindows windows = standardShellWindows();
        windows.price = {};
        m_main = std::make_unique<MainWindow>(*m_catalogue, std::move(windows));
        m_main->resize(1100, 800);
        m_main->show();
        // Waits first for the window to be exposed, then up to 10 seconds for started() to report
        // true.
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        QVERIFY(QTest::qWaitFor([this] { return m_main->started(); }, 10000));
    }
    void closeWindows() {
        // finishClose runs only when a main window exists, so cleanup still works after
        // openWindows stopped partway. The main window is reset before the catalogue it refers to.
        if (m_main)
            m_main->finishClose();
        m_main.reset();
        m_desktop.reset();
        m_prompts.reset();
        closeCatalogue();
    }

    Basket& basket() { return m_main->basket(); }
    void put(int id, int qty, const QString& info = {}) { OrderFixture::put(basket(), id, qty, info); }

    BasketWindow* basketWindow() { return qobject_cast<BasketWindow*>(m_main->basketWindow()); }
    BasketWindow* openBasketWindow() {
        m_main->command(QStringLiteral("Act_Order"))->trigger();
        return basketWindow();
    }
    OrderJournalWindow* openJournal() {
        m_main->command(QStringLiteral("Act_StatOrder"))->trigger();
        return qobject_cast<OrderJournalWindow*>(m_main->orderJournalWindow());
    }
    // Lets deferred deletions of closed windows run.
    static void settle() {
        // Sending DeferredDelete explicitly runs pending deleteLater calls, which processEvents
        // alone does not run outside an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    template <typename T> static T* find(QWidget* w, const char* name) {
        return w->findChild<T*>(QLatin1String(name));
    }
    // One "id:qty" entry per line in the basket's iteration order; item 10 with quantity 2 gives
    // "10:2".
    static QStringList basketLines(const Basket& b) {
        QStringList out;
        for (const auto& [id, line] : b)
            out << QStringLiteral("%1:%2").arg(id).arg(line.qty);
        return out;
    }
    // The field's values as text, one per grid row, in row order.
    static QStringList column(DataGrid* grid, const QString& field) {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->value(r, field).toString();
        return out;
    }

    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<RecordingDesktop> m_desktop;
    std::unique_ptr<MainWindow> m_main;
};
