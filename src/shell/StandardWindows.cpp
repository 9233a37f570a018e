#include "ShellWindows.h"

#include "catalogue/ShellServices.h"
#include "import/CrossImportWindow.h"
#include "import/ImportFileChoice.h"
#include "price/PriceWindow.h"
#include "search/CategorySearchWindow.h"
#include "search/NumberSearchWindow.h"
#include "search/ProducerSearchWindow.h"

#include <QMdiSubWindow>

ShellWindows standardShellWindows() {
    ShellWindows windows;
    windows.price = [](ShellServices& shell) -> QWidget* { return new PriceWindow(shell); };
    windows.search = [](ShellServices& shell) -> QWidget* { return new NumberSearchWindow(shell); };
    windows.searchCat = [](ShellServices& shell) -> QWidget* { return new CategorySearchWindow(shell); };
    windows.searchProd = [](ShellServices& shell) -> QWidget* { return new ProducerSearchWindow(shell); };
    windows.searchWithNumber = [](ShellServices& shell, const QString& number) -> QWidget* {
        auto* w = new NumberSearchWindow(shell);
        QMdiSubWindow* sub = shell.addChild(w);
        w->openWithNumber(number);
        if (sub)
            sub->show();
        else
            w->show();
        return w;
    };
    windows.importCross = [](ShellServices& shell, QWidget* parent) -> std::unique_ptr<QDialog> {
        const ImportChoice choice = chooseImportTable(parent);
        if (choice.table.isEmpty())
            return nullptr;
        return std::make_unique<CrossImportWindow>(shell.catalogue(), choice.file, choice.table, parent);
    };
    return windows;
}
