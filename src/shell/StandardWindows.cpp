#include "ShellWindows.h"

#include "price/U_Price.h"
#include "search/ufrmSearch.h"
#include "search/ufrmSearchCat.h"
#include "shell/ShellServices.h"

#include <QMdiSubWindow>

ShellWindows standardShellWindows() {
    ShellWindows windows;
    windows.price = [](ShellServices& shell) -> QWidget* { return new TF_Price(shell); };
    windows.search = [](ShellServices& shell) -> QWidget* { return new TfrmSearch(shell); };
    windows.searchCat = [](ShellServices& shell) -> QWidget* { return new TfrmSearchCat(shell); };
    windows.searchProd = [](ShellServices& shell) -> QWidget* { return new TfrmSearchProd(shell); };
    windows.searchWithNumber = [](ShellServices& shell, const QString& number) -> QWidget* {
        auto* w = new TfrmSearch(shell);
        QMdiSubWindow* sub = shell.addChild(w);
        w->OpenWithNumber(number);
        if (sub)
            sub->show();
        else
            w->show();
        return w;
    };
    return windows;
}
