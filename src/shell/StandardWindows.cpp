#include "ShellWindows.h"

#include "catalogue/ShellServices.h"
#include "price/PriceWindow.h"
#include "search/CategorySearchWindow.h"
#include "search/NumberSearchWindow.h"
#include "search/ProducerSearchWindow.h"
#include "update/UpdateWindow.h"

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
    windows.update = [](ShellServices& shell, QWidget* parent) -> std::unique_ptr<QDialog> {
        return UpdateWindow::create(shell.catalogue(), parent);
    };
    return windows;
}
