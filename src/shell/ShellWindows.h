#pragma once

#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QWidget;
class ShellServices;

// The windows the main window opens, one factory per kind: standardShellWindows() in the program, stand-ins
// in the main window's own tests. A command whose factory is left empty stays disabled.
struct ShellWindows {
    // Creates an MDI child's widget, not yet parented and not shown; its objectName() is its class name.
    // The main window makes it an MDI child, places it, adds its tab where the command says, shows it.
    using Child = std::function<QWidget*(ShellServices&)>;
    // Creates a modal dialog over parent; the main window runs it and then destroys it. May do its own
    // work first (choosing a file) and return nullptr when there is nothing to show.
    using Dialog = std::function<std::unique_ptr<QDialog>(ShellServices&, QWidget* parent)>;

    Child price;
    Child basket;       // single instance
    Child orderJournal; // single instance
    Child search;       // numbered
    Child searchCat;    // numbered
    Child searchProd;   // numbered
    Child editCross;    // single instance
    Child editCat;      // single instance

    // Creates a NumberSearchWindow, makes it an MDI child through ShellServices::addChild, runs
    // openWithNumber on number and shows it.
    std::function<QWidget*(ShellServices&, const QString& number)> searchWithNumber;

    // Saves the basket as a draft through the basket window at exit: switches off the window's placement
    // storage and presses its "Сохранить в черновики" button.
    std::function<void(QWidget& basketWindow)> saveBasketAtExit;
    // Whether the basket window takes no new parts (it shows a stored order, or an order is on its way).
    std::function<bool(const QWidget& basketWindow)> basketLocked;
    // Makes the basket window reload its lines.
    std::function<void(QWidget& basketWindow)> refreshBasket;
    // When an order is on its way from the basket window: arranges for orderEnded to run once, on the
    // user-interface thread, when its upload has ended and the order is stored (or its failure shown), and
    // returns the order's number. 0 when no order is on its way.
    std::function<int(QWidget& basketWindow, std::function<void()> orderEnded)> whenOrderEnds;
    // The draft chooser; the draft opened there fills the basket.
    Dialog draftChooser;

    Dialog update;         // the data update
    Dialog importCross;    // cross-reference import
    Dialog importDetail;   // description import
    Dialog importPrice;    // price import on a chosen file
    Dialog importCatItems; // category items import
    Dialog importCatDescr; // category descriptions import
    Dialog statCross;      // cross-reference statistics
    Dialog statPrice;      // price list statistics
    Dialog priceChanges;   // the price changes of each update
    Dialog param;          // customer parameters
    Dialog proxyParam;     // proxy settings
};

// The program's windows.
ShellWindows standardShellWindows();
