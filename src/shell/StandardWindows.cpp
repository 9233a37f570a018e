#include "ShellWindows.h"

ShellWindows standardShellWindows() {
    ShellWindows windows;
    return windows;
}
