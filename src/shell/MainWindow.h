#pragma once

#include "catalogue/ui/ShellServices.h"
#include "shell/AboutDialog.h"
#include "shell/ShellWindows.h"

#include <QDialog>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStatusBar>
#include <QVariantMap>
#include <memory>
#include <optional>

class Basket;
class MdiTabBar;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class Catalogue;

// The main window: the MDI frame with the menu, the commands and the tab bar of its children. Owns the
// basket and the single-instance windows for the run; opens every other window through the factories
// it was given. User-interface thread only.
class OutboxRun;

class MainWindow : public QMainWindow, public ShellServices {
    Q_OBJECT
public:
    // How long a confirmation stays in the status bar.
    static constexpr int kStatusMessageMs = 15000;

    // Runs the first-start check (and the migration) on catalogue; catalogue must outlive the window.
    explicit MainWindow(Catalogue& catalogue, ShellWindows windows = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    Catalogue& catalogue() override { return m_catalogue; }
    Basket& basket() override;
    QWidget* basketWindow() const override { return m_basketWindow; }
    QWidget* showBasketWindow() override;
    QWidget* openSearchWithNumber(const QString& number) override;
    QMdiSubWindow* addChild(QWidget* w) override;
    void addTab(QWidget* w) override;
    int nextWindowNumber() const override { return m_nextWindowNumber; }
    bool basketReadOnly() const override;
    void refreshBasketWindow() override;
    bool hasDraftChooser() const override { return bool(m_windows.draftChooser); }
    bool chooseDraft(QWidget* parent) override;
    QWidget* orderJournalWindow() const override { return m_orderJournal; }
    QWidget* showOrderJournal() override;
    void showStatusMessage(const QString& text) override { statusBar()->showMessage(text, kStatusMessageMs); }

    QMdiArea* mdiArea() const { return m_mdiArea; }
    MdiTabBar* tabBar() const { return m_tabBar; }
    QMenu* windowsMenu() const { return m_windowsMenu; }
    // The command of that name ("Act_Price"), nullptr when there is none.
    QAction* command(const QString& name) const;
    // The open MDI children in child-list order: the active (topmost) one first.
    QList<QMdiSubWindow*> childList() const;

    QWidget* orderJournal() const { return m_orderJournal; }
    QWidget* crossEditor() const { return m_crossEditor; }
    QWidget* categoryEditor() const { return m_categoryEditor; }
    QDialog* statsWindow() const { return m_stats; }
    AboutDialog* aboutWindow() const { return m_about; }

    bool compactOnExit() const { return m_compactOnExit; }
    // The bundled help page that "Помощь" opens; help/index.html beside the executable by default.
    QString helpFile() const { return m_helpFile; }
    void setHelpFile(const QString& path) { m_helpFile = path; }
    // True once the first show's work (splash, first price window, timer) is done.
    bool started() const { return m_started; }
    // True while a close waits for an order on its way; the status bar then says so.
    bool closeWaitsForOrder() const { return m_closeWaitsForOrder; }

    // The close query: asks about an unsaved basket and clears canClose when the window must stay open.
    // With an empty basket it asks only when canClose arrives cleared.
    void queryClose(bool& canClose);
    // The close handler, run once the close is granted: compaction when flagged, the single-instance
    // windows and the basket destroyed, the remaining children closed.
    void finishClose();

Q_SIGNALS:
    // The splash has closed, the first price window is open and the 4000 ms timer runs.
    void startupFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createCommands();
    void disableChangingCommandsWhenReadOnly();
    void createMenus();
    void runCommand(void (MainWindow::*handler)());
    void firstShow();
    void stopStartupTimer();

    void openPriceWindow();
    void openBasket();
    void openOrderJournal();
    void openUpdate();
    void exitProgram();
    void openNumberSearch();
    void openCategorySearch();
    void openProducerSearch();
    void openCrossReferences();
    void importCrossReferences();
    void importDescriptions();
    void importPrice();
    void importCategoryItems();
    void importCategoryDescriptions();
    void showCrossReferenceStats();
    void showPriceStats();
    void showPriceChanges();
    void restoreDatabase();
    void showNoBackup();
    void editParameters();
    void editProxySettings();
    void openCrossReferenceEditor();
    void openCategoryEditor();
    void cascadeWindows();
    void tileVertically();
    void tileHorizontally();
    void closeAllWindows();
    // A child the data update closed, as it was: opened again once the update has ended.
    struct ClosedChild {
        QPointer<QMdiSubWindow> frame;
        QString windowClass;
        int number = 0;
        QRect geometry;
        bool maximized = false;
        bool active = false;
        bool areaFiller = false;
        QVariantMap view;
    };
    QList<ClosedChild> describeChildren() const;
    // Destroys the frames that closed, so that nothing of them (a shared list) outlives the old data.
    void destroyClosedChildren(const QList<ClosedChild>& children);
    // Opens again, in their order, the children that are gone; the one that was active comes to the front.
    void reopenChildren(const QList<ClosedChild>& children);
    QWidget* reopenChild(const ClosedChild& child);
    void showHelp();
    void showAbout();

    QMdiSubWindow* subWindowOf(const QWidget* w) const;
    void activateChild(QWidget* w);
    QWidget* openSingleInstance(QPointer<QWidget>& ref, const ShellWindows::Child& create, bool withTab);
    void openNumbered(const ShellWindows::Child& create, const QString& windowClass);
    // Runs a factory's dialog modally; no value when the factory showed none.
    std::optional<int> runDialog(const ShellWindows::Dialog& create, QPointer<QDialog>* ref = nullptr);
    void tile(Qt::Orientation orientation);
    void rebuildWindowList();
    void showChildByCaption(const QString& caption);
    // The Yes answer of the close query; false when the basket could not be saved.
    bool saveBasketAtExit();
    void destroyWindow(QPointer<QWidget>& ref);
    // True when an order is on its way: the close is put off until it has ended.
    bool waitForOrderBeforeClose();
    void orderEndedWhileClosing();
    // Sends the outbox in the background (start-up, after an update); a server out of reach is quiet.
    void sendOutbox();
    void outboxSent();

    Catalogue& m_catalogue;
    ShellWindows m_windows;
    std::unique_ptr<Basket> m_basket;
    bool m_compactOnExit = false;
    int m_nextWindowNumber = 0;
    QString m_helpFile;
    bool m_shownOnce = false;
    // Start-up waits for the window system to show the window, at most kMaxExposeWaits × kExposeWaitMs.
    static constexpr int kExposeWaitMs = 10;
    static constexpr int kMaxExposeWaits = 200;
    int m_exposeWaits = 0;
    bool m_started = false;
    bool m_closed = false;
    bool m_closeWaitsForOrder = false;

    QPointer<QWidget> m_basketWindow;
    QPointer<QWidget> m_orderJournal;
    QPointer<QWidget> m_crossEditor;
    QPointer<QWidget> m_categoryEditor;
    QPointer<QDialog> m_stats;
    QPointer<AboutDialog> m_about;
    QPointer<QMdiSubWindow> m_areaFiller;
    QRect m_areaFillerGeometry;

    QMdiArea* m_mdiArea = nullptr;
    MdiTabBar* m_tabBar = nullptr;
    QMenu* m_windowsMenu = nullptr;
    QTimer* m_timer = nullptr;
    OutboxRun* m_outbox = nullptr;
    // Parent of the "Окна" menu's window entries; replaced on each opening of the menu.
    std::unique_ptr<QObject> m_windowEntries;
};
