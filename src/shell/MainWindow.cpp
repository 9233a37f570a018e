/*
 * Builds the MDI main window and runs its child windows. The constructor puts a QMdiArea above an
 * MdiTabBar, creates the commands and menus, and runs the first-start check on the catalogue. The
 * first show defers to firstShow, which waits for the window to be exposed, runs the splash, opens
 * the first price window, starts the timer and sends the outbox. Children enter through addChild:
 * single-instance windows are tracked by QPointer members in openSingleInstance, and numbered
 * windows get their number and position from openNumbered. An event filter on the viewport keeps a
 * lone price window filling the area until the user changes it.
 */
#include "MainWindow.h"

#include "catalogue/AppConfig.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DbMaintenance.h"
#include "catalogue/StandardError.h"
#include "catalogue/WindowPlacement.h"
#include "orders/Basket.h"
#include "orders/OutboxRun.h"
#include "platform/db/ReadOnlyFiles.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Prompts.h"
#include "shell/AboutDialog.h"
#include "shell/MdiChildFrame.h"
#include "shell/MdiTabBar.h"
#include "shell/SplashScreen.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Started in firstShow; its timeout stops it again, so it fires at most once per start.
constexpr int kTimerInterval = 4000;
// Каскадом, Черепицей, separator, Закрыть все окна, separator.
constexpr int kFixedWindowEntries = 5;

// The class key used in ChildWindow lists and compared with the class strings passed to
// openNumbered: the object name, or the meta-object class name when that is empty; empty for null.
QString windowClassOf(const QWidget* w) {
    if (!w)
        return {};
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// A missing property gives an invalid QVariant, whose toInt() is 0, so unnumbered windows count as
// number 0.
int windowNumberOf(const QWidget* w) {
    return w ? w->property(kWindowNumberProperty).toInt() : 0;
}

// Beside the executable in a build tree; under share/velotrix when installed.
QString bundledHelpFile() {
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString beside = bin.filePath(QStringLiteral("help/index.html"));
    const QString installed = bin.filePath(QStringLiteral("../share/velotrix/help/index.html"));
    // The installed path wins only when the build-tree file is missing and the installed one
    // exists; when neither exists the build-tree path is kept, so showHelp's error names it.
    // cleanPath folds the "../" away.
    return QFileInfo::exists(beside) || !QFileInfo::exists(installed) ? beside : QDir::cleanPath(installed);
}

} // namespace

// m_helpFile is resolved once here; setHelpFile can replace it later.
MainWindow::MainWindow(Catalogue& catalogue, ShellWindows windows, QWidget* parent)
    : QMainWindow(parent), m_catalogue(catalogue), m_windows(std::move(windows)),
      m_helpFile(bundledHelpFile()) {
    setObjectName(QStringLiteral("TF_Main"));
    setWindowTitle(QString::fromUtf16(kApplicationTitle));
    setWindowState(Qt::WindowMaximized);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_mdiArea = new QMdiArea(central);
    m_mdiArea->setObjectName(QStringLiteral("MDIArea"));
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The tab bar sits below the area, one text line plus 14 px high, and gets no stretch, unlike
    // the area's factor 1.
    m_tabBar = new MdiTabBar(m_mdiArea, central);
    m_tabBar->setAutoFillBackground(true);
    m_tabBar->setMinimumHeight(m_tabBar->fontMetrics().height() + 14);
    // Viewport resizes drive the area-filler logic in eventFilter.
    m_mdiArea->viewport()->installEventFilter(this);
    layout->addWidget(m_mdiArea, 1);
    layout->addWidget(m_tabBar);
    setCentralWidget(central);

    m_outbox = new OutboxRun(this);
    connect(m_outbox, &OutboxRun::finished, this, &MainWindow::outboxSent);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(kTimerInterval);
    connect(m_timer, &QTimer::timeout, this, &MainWindow::stopStartupTimer);

    createCommands();
    createMenus();
    if (db::isReadOnly(m_catalogue.connection)) {
        auto* panel = new QLabel(QStringLiteral("Только чтение"), statusBar());
        panel->setObjectName(QStringLiteral("ReadOnlyPanel"));
        panel->setToolTip(QStringLiteral("Каталог открыт только для чтения: изменения в нём не сохраняются"));
        statusBar()->addPermanentWidget(panel);
    }

    // Set by openUpdate and by importPrice; finishClose compacts the database only when it is
    // true.
    m_compactOnExit = false;
    m_basket = std::make_unique<Basket>();
    // Runs after the basket exists, with the window not yet shown.
    firstStartCheck(m_catalogue);
}

// The unique_ptr deletes the taken central widget, and the MDI children inside it, at the end of
// this body, before the members such as m_basket are destroyed.
MainWindow::~MainWindow() {
    // Children go first, while the basket and the data module they may refer to still exist.
    const std::unique_ptr<QWidget> central(takeCentralWidget());
}

Basket& MainWindow::basket() {
    // finishClose resets the basket, so a call after the close finds it empty.
    Q_ASSERT(m_basket);
    return *m_basket;
}

// Start-up

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Later shows, for example after a minimise, do not repeat the start-up.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The splash is modal: it runs once the window is on the screen, not inside its show event.
    QTimer::singleShot(0, this, &MainWindow::firstShow);
}

void MainWindow::firstShow() {
    // A close that happened before this deferred call arrived skips the whole start-up.
    if (m_closed)
        return;
    // The splash's loading holds the event loop: the main window is painted first, not left black.
    QWindow* handle = windowHandle();
    // The post-increment compares the old count, so there are at most 200 retries of 10 ms, about
    // 2 s; after that start-up goes on even if the window is still unexposed.
    if ((!handle || !handle->isExposed()) && m_exposeWaits++ < kMaxExposeWaits) {
        QTimer::singleShot(kExposeWaitMs, this, &MainWindow::firstShow);
        return;
    }
    // A synchronous paint, done before the modal splash takes over.
    repaint();
    {
        // The block ends the splash's lifetime before the price window opens.
        SplashScreen hello(m_catalogue, this);
        hello.exec();
    }
    runCommand(&MainWindow::openPriceWindow);
    m_timer->start();
    m_started = true;
    sendOutbox();
    Q_EMIT startupFinished();
}

void MainWindow::stopStartupTimer() {
    // A one-shot after start-up: a maximised Qt window is not bound to the screen's client area, so there
    // is nothing to release.
    m_timer->stop();
}

// Children

QList<QMdiSubWindow*> MainWindow::childList() const {
    // Qt's stacking order runs bottom to top, so walking it backwards puts the topmost frame
    // first. Hidden frames and MdiChildFrames that report closed but are not yet deleted are left
    // out.
    QList<QMdiSubWindow*> out;
    const QList<QMdiSubWindow*> stacking = m_mdiArea->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
        const auto* frame = qobject_cast<const MdiChildFrame*>(*it);
        if (!(*it)->isHidden() && !(frame && frame->isClosed()))
            out << *it;
    }
    return out;
}

QMdiSubWindow* MainWindow::subWindowOf(const QWidget* w) const {
    if (!w)
        return nullptr;
    // A linear search; a widget that was never added (a top-level dialog) gives nullptr.
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList()) {
        if (sub->widget() == w)
            return sub;
    }
    return nullptr;
}

QMdiSubWindow* MainWindow::addChild(QWidget* w) {
    if (!w)
        return nullptr;
    // Adding the same widget twice returns its existing frame.
    if (QMdiSubWindow* sub = subWindowOf(w))
        return sub;
    // Closing the frame then deletes the widget.
    w->setAttribute(Qt::WA_DeleteOnClose);
    // The area sizes a new frame by its size hint, bounded by the viewport, which may not have its final
    // size yet: a window that set its own size keeps it.
    const QSize ownSize = w->testAttribute(Qt::WA_Resized) ? w->size() : QSize();
    auto* sub = new MdiChildFrame;
    sub->setWidget(w);
    m_mdiArea->addSubWindow(sub);
    if (ownSize.isValid()) {
        sub->ensurePolished();
        // grownBy turns the widget's own size into a frame size by adding the frame margins, with
        // minimumSizeHint as the lower bound.
        sub->resize(ownSize.grownBy(sub->contentsMargins()).expandedTo(sub->minimumSizeHint()));
    }
    // A window that closes itself leaves an empty frame behind: close the frame once the window is gone.
    connect(w, &QObject::destroyed, sub, &QWidget::close, Qt::QueuedConnection);
    return sub;
}

void MainWindow::addTab(QWidget* w) {
    m_tabBar->addWindow(subWindowOf(w));
}

void MainWindow::activateChild(QWidget* w) {
    if (QMdiSubWindow* sub = subWindowOf(w)) {
        // MDI children are restored and activated inside the area; any other widget, such as the
        // about dialog, is raised as a top-level window.
        sub->showNormal();
        m_mdiArea->setActiveSubWindow(sub);
        sub->raise();
        w->setFocus();
        return;
    }
    w->showNormal();
    w->raise();
    w->activateWindow();
}

QWidget* MainWindow::openSingleInstance(QPointer<QWidget>& ref, const ShellWindows::Child& create,
                                        bool withTab) {
    // The QPointer clears itself when the widget is destroyed, so a live value means the single
    // instance is still open and is brought forward.
    if (ref) {
        activateChild(ref);
        return ref;
    }
    if (!create)
        return nullptr;
    QWidget* w = create(*this);
    if (!w)
        return nullptr;
    ref = w;
    QMdiSubWindow* sub = addChild(w);
    // A closed window is gone for the shell at once, before its deferred deletion: a new one may be
    // opened in its place right away.
    if (auto* frame = qobject_cast<MdiChildFrame*>(sub))
        connect(frame, &MdiChildFrame::closed, this, [&ref, w] {
            if (ref == w)
                ref.clear();
        });
    if (withTab)
        addTab(w);
    sub->show();
    return w;
}

QWidget* MainWindow::showBasketWindow() {
    return openSingleInstance(m_basketWindow, m_windows.basket, true);
}

bool MainWindow::basketReadOnly() const {
    // False when there is no basket window or the factory gives no basketLocked test.
    return m_basketWindow && m_windows.basketLocked && m_windows.basketLocked(*m_basketWindow);
}

void MainWindow::refreshBasketWindow() {
    if (m_basketWindow && m_windows.refreshBasket)
        m_windows.refreshBasket(*m_basketWindow);
}

bool MainWindow::chooseDraft(QWidget* parent) {
    if (!m_windows.draftChooser)
        return false;
    // The dialog is parented to the given widget or to this window, and is deleted when exec
    // returns.
    const std::unique_ptr<QDialog> dialog = m_windows.draftChooser(*this, parent ? parent : this);
    return dialog && dialog->exec() == QDialog::Accepted;
}

QWidget* MainWindow::showOrderJournal() {
    return openSingleInstance(m_orderJournal, m_windows.orderJournal, true);
}

QWidget* MainWindow::openSearchWithNumber(const QString& number) {
    return m_windows.searchWithNumber ? m_windows.searchWithNumber(*this, number) : nullptr;
}

void MainWindow::openNumbered(const ShellWindows::Child& create, const QString& windowClass) {
    if (!create)
        return;
    QList<ChildWindow> children;
    for (QMdiSubWindow* sub : childList())
        children << ChildWindow{windowClassOf(sub->widget()), sub->pos(), windowNumberOf(sub->widget())};
    const NumberedWindowPlacement placement = newNumberedWindow(children, windowClass);

    // Set before the factory runs, so the new window can read it through nextWindowNumber().
    m_nextWindowNumber = placement.number;
    QWidget* w = create(*this);
    if (!w)
        return;
    // A number the window set for itself is kept; otherwise it gets the placement number.
    if (!w->property(kWindowNumberProperty).isValid())
        w->setProperty(kWindowNumberProperty, placement.number);
    QMdiSubWindow* sub = addChild(w);
    // The frame moved is the first one whose class and number match the placement, looked up over
    // every sub-window.
    if (placement.pos) {
        for (QMdiSubWindow* other : m_mdiArea->subWindowList()) {
            if (windowClassOf(other->widget()) == windowClass &&
                windowNumberOf(other->widget()) == placement.number) {
                other->move(*placement.pos);
                break;
            }
        }
    }
    sub->show();
    addTab(w);
}

std::optional<int> MainWindow::runDialog(const ShellWindows::Dialog& create, QPointer<QDialog>* ref) {
    if (!create)
        return std::nullopt;
    const std::unique_ptr<QDialog> dialog = create(*this, this);
    if (!dialog)
        return std::nullopt;
    // The QPointer holds the dialog only while exec runs; it clears when the unique_ptr deletes
    // the dialog.
    if (ref)
        *ref = dialog.get();
    return dialog->exec();
}

void MainWindow::openPriceWindow() {
    if (!m_windows.price)
        return;
    QWidget* w = m_windows.price(*this);
    if (!w)
        return;
    const QList<QMdiSubWindow*> open = childList();
    QList<ChildWindow> children;
    for (QMdiSubWindow* sub : open)
        children << ChildWindow{windowClassOf(sub->widget()), sub->pos(), windowNumberOf(sub->widget())};
    const std::optional<QPoint> pos =
        newPriceWindowPosition(children, !open.isEmpty() && open.first()->isMaximized());
    QMdiSubWindow* sub = addChild(w);
    // A window fills the area only when it is the first child and no position was computed.
    const bool fillArea = !pos && open.isEmpty();
    if (pos)
        sub->move(*pos);
    else if (fillArea)
        sub->setGeometry(m_mdiArea->viewport()->rect());
    addTab(w);
    sub->show();
    // The only window fills the area, also while the main window takes its maximised size, unless it
    // has a stored placement or the user moves or resizes it.
    m_areaFiller = fillArea ? sub : nullptr;
    // Stored so that eventFilter can tell whether the user has since changed the frame.
    m_areaFillerGeometry = sub->geometry();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // While the filler keeps its stored geometry, it follows the viewport: with a 800×600 filler
    // at (0,0), a viewport resize to 1600×900 sets it to (0,0,1600,900). Any other geometry, or
    // maximising or minimising, drops the filler for good.
    if (event->type() == QEvent::Resize && watched == m_mdiArea->viewport() && m_areaFiller) {
        if (m_areaFiller->geometry() == m_areaFillerGeometry && !m_areaFiller->isMaximized() &&
            !m_areaFiller->isMinimized()) {
            m_areaFiller->setGeometry(QRect(QPoint(), static_cast<QResizeEvent*>(event)->size()));
            m_areaFillerGeometry = m_areaFiller->geometry();
        } else {
            m_areaFiller.clear();
        }
    }
    // The event is always passed on, never consumed.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::openBasket() {
    showBasketWindow();
}

void MainWindow::openOrderJournal() {
    showOrderJournal();
}

void MainWindow::openUpdate() {
    if (!m_windows.update)
        return;
    // Taken before the close, so the children can be opened again as they were.
    const QList<ClosedChild> children = describeChildren();
    closeAllWindows();
    // A window that refused its close (its question's Cancel, an order on its way) keeps the user's work:
    // the update does not run under it.
    if (!childList().isEmpty()) {
        reopenChildren(children);
        return;
    }
    destroyClosedChildren(children);
    runDialog(m_windows.update);
    // Set whatever the update dialog returned.
    m_compactOnExit = true;
    reopenChildren(children);
    sendOutbox();
}

void MainWindow::exitProgram() {
    // Goes through closeEvent, with its order wait and basket question.
    close();
}

void MainWindow::openNumberSearch() {
    openNumbered(m_windows.search, QStringLiteral("TfrmSearch"));
}

void MainWindow::openCategorySearch() {
    openNumbered(m_windows.searchCat, QStringLiteral("TfrmSearchCat"));
}

void MainWindow::openProducerSearch() {
    openNumbered(m_windows.searchProd, QStringLiteral("TfrmSearchProd"));
}

void MainWindow::openCrossReferences() {}

void MainWindow::importCrossReferences() {
    runDialog(m_windows.importCross);
}

void MainWindow::importDescriptions() {
    runDialog(m_windows.importDetail);
}

void MainWindow::importPrice() {
    // The optional is true whenever a dialog ran, so any result, rejected too, schedules
    // compaction.
    if (runDialog(m_windows.importPrice))
        m_compactOnExit = true;
}

void MainWindow::importCategoryItems() {
    runDialog(m_windows.importCatItems);
}

void MainWindow::importCategoryDescriptions() {
    runDialog(m_windows.importCatDescr);
}

void MainWindow::showCrossReferenceStats() {
    // statsWindow() exposes the dialog while it runs.
    runDialog(m_windows.statCross, &m_stats);
}

void MainWindow::showPriceStats() {
    runDialog(m_windows.statPrice);
}

void MainWindow::showPriceChanges() {
    runDialog(m_windows.priceChanges);
}

void MainWindow::editParameters() {
    runDialog(m_windows.param);
}

void MainWindow::editProxySettings() {
    // A missing dialog gives nullopt, which never equals Accepted.
    if (runDialog(m_windows.proxyParam) == QDialog::Accepted)
        m_catalogue.loadProxySettings();
}

void MainWindow::openCrossReferenceEditor() {
    openSingleInstance(m_crossEditor, m_windows.editCross, false);
}

void MainWindow::openCategoryEditor() {
    openSingleInstance(m_categoryEditor, m_windows.editCat, false);
}

void MainWindow::cascadeWindows() {
    m_mdiArea->cascadeSubWindows();
}

void MainWindow::tileVertically() {
    tile(Qt::Horizontal);
}

void MainWindow::tileHorizontally() {
    tile(Qt::Vertical);
}

void MainWindow::tile(Qt::Orientation orientation) {
    QList<QMdiSubWindow*> windows;
    // Creation order, without hidden or minimised frames.
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isHidden() && !sub->isMinimized())
            windows << sub;
    }
    const QList<QRect> rects = tileRects(int(windows.size()), m_mdiArea->viewport()->rect(), orientation);
    for (qsizetype i = 0; i < rects.size(); ++i) {
        // A maximised frame is brought back to normal before it gets its tile.
        if (windows[i]->isMaximized())
            windows[i]->showNormal();
        windows[i]->setGeometry(rects[i]);
    }
}

void MainWindow::closeAllWindows() {
    const QList<QMdiSubWindow*> children = childList();
    // childList is topmost first, so this closes from the bottom up and the active child last. A
    // child may refuse its close; openUpdate then checks childList again.
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        (*it)->close();
}

void MainWindow::showHelp() {
    // A relative help path is resolved against the current directory, and messages show it with
    // native separators.
    const QString file = QFileInfo(m_helpFile).absoluteFilePath();
    if (!QFileInfo::exists(file)) {
        showError(QStringLiteral("Файл справки не найден: ") + QDir::toNativeSeparators(file),
                  QString::fromUtf16(kApplicationTitle));
        return;
    }
    if (!Desktop::instance().open(QUrl::fromLocalFile(file)))
        showError(QStringLiteral("Не удалось открыть справку: ") + QDir::toNativeSeparators(file),
                  QString::fromUtf16(kApplicationTitle));
}

void MainWindow::showAbout() {
    // One non-modal about dialog at a time; it is not an MDI child, so activateChild raises it as
    // a top-level window.
    if (m_about) {
        activateChild(m_about);
        return;
    }
    m_about = new AboutDialog(distributorWebAddress(m_catalogue.homeFolder()), this);
    m_about->show();
}

// The "Окна" menu

void MainWindow::rebuildWindowList() {
    // Deleting the old parent deletes its actions, which removes them from the menu. Anything
    // still past the five fixed entries is then removed.
    m_windowEntries.reset();
    const QList<QAction*> entries = m_windowsMenu->actions();
    for (qsizetype i = entries.size() - 1; i >= kFixedWindowEntries; --i)
        m_windowsMenu->removeAction(entries[i]);

    m_windowEntries = std::make_unique<QObject>();
    QMdiSubWindow* active = m_mdiArea->activeSubWindow();
    for (QMdiSubWindow* sub : childList()) {
        // Each entry belongs to m_windowEntries and lives until the next rebuild.
        auto* entry = new QAction(windowMenuText(sub->windowTitle()), m_windowEntries.get());
        entry->setCheckable(true);
        entry->setChecked(sub == active);
        connect(entry, &QAction::triggered, this,
                [this, entry] { showChildByCaption(captionOfWindowMenuText(entry->text())); });
        m_windowsMenu->addAction(entry);
    }
}

void MainWindow::showChildByCaption(const QString& caption) {
    // When several children share a caption, only the first in child-list order is activated.
    for (QMdiSubWindow* sub : childList()) {
        if (sub->windowTitle() != caption)
            continue;
        if (sub->isMinimized())
            sub->showNormal();
        m_mdiArea->setActiveSubWindow(sub);
        return;
    }
}
