/*
 * Builds the program's ShellWindows by filling in every member with the program's concrete
 * windows, through four helpers grouped by area that standardShellWindows runs in turn. Child
 * factories return a new unparented widget. Dialog factories return an owned dialog over the given
 * parent, or nullptr when the user's file or table choice leaves nothing to show. The basket hooks
 * cast the given widget to BasketWindow and do nothing, or answer false or 0, for any other
 * widget.
 */
#include "ShellWindows.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ui/ShellServices.h"
#include "editors/ui/CategoryEditor.h"
#include "editors/ui/CrossReferenceEditor.h"
#include "import/ui/CategoryImportWindow.h"
#include "import/ui/CrossImportWindow.h"
#include "import/ui/DescrImportWindow.h"
#include "import/ui/ImportFileChoice.h"
#include "import/ui/PriceImportWindow.h"
#include "orders/ui/BasketWindow.h"
#include "orders/ui/DraftChooser.h"
#include "orders/ui/OrderJournalWindow.h"
#include "params/ui/CrossReferenceStatsWindow.h"
#include "params/ui/ParametersDialog.h"
#include "params/ui/PriceStatsWindow.h"
#include "price/ui/PriceChangesWindow.h"
#include "price/ui/PriceWindow.h"
#include "search/ui/CategorySearchWindow.h"
#include "search/ui/NumberSearchWindow.h"
#include "search/ui/ProducerSearchWindow.h"
#include "update/ui/ProxySettingsDialog.h"
#include "update/ui/UpdateWindow.h"

#include <QMdiSubWindow>

namespace {

void addBrowsingWindows(ShellWindows& windows) {
    windows.price = [](ShellServices& shell) -> QWidget* { return new PriceWindow(shell); };
    windows.search = [](ShellServices& shell) -> QWidget* { return new NumberSearchWindow(shell); };
    windows.searchCat = [](ShellServices& shell) -> QWidget* { return new CategorySearchWindow(shell); };
    windows.searchProd = [](ShellServices& shell) -> QWidget* { return new ProducerSearchWindow(shell); };
    // Unlike the plain child factories, this one registers the window itself through addChild.
    // When addChild returns no frame, the widget itself is shown instead.
    windows.searchWithNumber = [](ShellServices& shell, const QString& number) -> QWidget* {
        auto* w = new NumberSearchWindow(shell);
        QMdiSubWindow* sub = shell.addChild(w);
        // The number is opened after the window is registered and before it is shown.
        w->openWithNumber(number);
        if (sub)
            sub->show();
        else
            w->show();
        return w;
    };
}

void addEditorsAndDialogs(ShellWindows& windows) {
    windows.editCross = [](ShellServices& shell) -> QWidget* { return new CrossReferenceEditor(shell); };
    windows.editCat = [](ShellServices& shell) -> QWidget* { return new CategoryEditor(shell); };
    // The statistics dialogs take only the catalogue's connection; the other dialogs here take the
    // whole catalogue.
    windows.statCross = [](ShellServices& shell, QWidget* parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<CrossReferenceStatsWindow>(shell.catalogue().connection, parent);
    };
    windows.statPrice = [](ShellServices& shell, QWidget* parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<PriceStatsWindow>(shell.catalogue().connection, parent);
    };
    windows.priceChanges = [](ShellServices& shell, QWidget* parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<PriceChangesWindow>(shell.catalogue(), parent);
    };
    windows.param = [](ShellServices& shell, QWidget* parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<ParametersDialog>(shell.catalogue(), parent);
    };
    windows.proxyParam = [](ShellServices& shell, QWidget* parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<ProxySettingsDialog>(shell.catalogue(), parent);
    };
    windows.update = [](ShellServices& shell, QWidget* parent) -> std::unique_ptr<QDialog> {
        return UpdateWindow::create(shell.catalogue(), parent);
    };
}

void addOrderWindows(ShellWindows& windows) {
    windows.basket = [](ShellServices& shell) -> QWidget* { return new BasketWindow(shell); };
    windows.orderJournal = [](ShellServices& shell) -> QWidget* { return new OrderJournalWindow(shell); };
    windows.saveBasketAtExit = [](QWidget& w) {
        // A widget that is not a BasketWindow is ignored. Placement storage goes off before the
        // draft is saved.
        if (auto* basket = qobject_cast<BasketWindow*>(&w)) {
            basket->setPlacementStored(false);
            basket->saveDraft();
        }
    };
    windows.basketLocked = [](const QWidget& w) {
        auto* basket = qobject_cast<const BasketWindow*>(&w);
        // Any other widget counts as not locked.
        return basket && (basket->isReadOnly() || basket->isSending());
    };
    windows.whenOrderEnds = [](QWidget& w, std::function<void()> orderEnded) {
        auto* basket = qobject_cast<BasketWindow*>(&w);
        // Returns 0 without connecting anything when no order is being sent, so orderEnded is then
        // never called from here.
        if (!basket || !basket->isSending())
            return 0;
        // Qt::SingleShotConnection disconnects after the first sendFinished, so orderEnded runs at
        // most once. With the basket as context, the connection is dropped if the basket is
        // destroyed first.
        QObject::connect(
            basket, &BasketWindow::sendFinished, basket, [orderEnded] { orderEnded(); },
            Qt::SingleShotConnection);
        return basket->orderId();
    };
    windows.refreshBasket = [](QWidget& w) {
        if (auto* basket = qobject_cast<BasketWindow*>(&w))
            basket->refreshGrid();
    };
    windows.draftChooser = [](ShellServices& shell, QWidget* parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<DraftChooser>(shell, parent);
    };
}

void addImportWindows(ShellWindows& windows) {
    windows.importCross = [](ShellServices& shell, QWidget* parent) -> std::unique_ptr<QDialog> {
        const ImportChoice choice = chooseImportTable(parent);
        // An empty table means the choice ended without one, and then no dialog is opened.
        if (choice.table.isEmpty())
            return nullptr;
        return std::make_unique<CrossImportWindow>(shell.catalogue(), choice.file, choice.table, parent);
    };
    windows.importDetail = [](ShellServices& shell, QWidget* parent) -> std::unique_ptr<QDialog> {
        const ImportChoice choice = chooseImportTable(parent);
        if (choice.table.isEmpty())
            return nullptr;
        return std::make_unique<DescrImportWindow>(shell.catalogue(), choice.file, choice.table, parent);
    };
    // The category imports open their window also when the table chooser was cancelled: it then reports
    // the missing table itself.
    const auto categoryImport = [](CategoryImportKind kind) {
        // Each call returns a separate factory that holds its own kind, so the item and
        // description imports share this code.
        return [kind](ShellServices& shell, QWidget* parent) -> std::unique_ptr<QDialog> {
            const ImportChoice choice = chooseImportTable(parent);
            if (choice.file.isEmpty())
                return nullptr;
            return std::make_unique<CategoryImportWindow>(shell.catalogue(), kind, choice.file, choice.table,
                                                          parent);
        };
    };
    windows.importCatItems = categoryImport(CategoryImportKind::Items);
    windows.importCatDescr = categoryImport(CategoryImportKind::Descriptions);
    windows.importPrice = [](ShellServices& shell, QWidget* parent) -> std::unique_ptr<QDialog> {
        // The price import asks only for a file, not for a table.
        const QString file = choosePriceImportFile(parent);
        if (file.isEmpty())
            return nullptr;
        return std::make_unique<PriceImportWindow>(shell.catalogue(), file, parent);
    };
}

} // namespace

// Each helper sets different members, so the order of the four calls does not change the result.
ShellWindows standardShellWindows() {
    ShellWindows windows;
    addBrowsingWindows(windows);
    addEditorsAndDialogs(windows);
    addOrderWindows(windows);
    addImportWindows(windows);
    return windows;
}
