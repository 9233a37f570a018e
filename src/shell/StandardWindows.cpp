#include "ShellWindows.h"

#include "price/U_Price.h"

ShellWindows standardShellWindows() {
    ShellWindows windows;
    windows.price = [](ShellServices& shell) -> QWidget* { return new TF_Price(shell); };
    return windows;
}
