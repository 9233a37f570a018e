#pragma once

#include <QString>
#include <functional>
#include <memory>

class QDialog;
class QWidget;
class ShellServices;

// The windows the main window opens, one factory per kind. An empty factory means the window is not
// part of this build: its command stays disabled. Later windows plug in here (standardShellWindows())
// without touching the main window's command table.
struct ShellWindows {
    // Creates an MDI child's widget, not yet parented and not shown; its objectName() is its class name.
    // The main window makes it an MDI child, places it, adds its tab where the command says, shows it.
    using Child = std::function<QWidget*(ShellServices&)>;
    // Creates a modal dialog over parent; the main window runs it and then destroys it. May do its own
    // work first (choosing a file) and return nullptr when there is nothing to show.
    using Dialog = std::function<std::unique_ptr<QDialog>(ShellServices&, QWidget* parent)>;

    Child price;        // PriceWindow
    Child basket;       // BasketWindow, single instance
    Child orderJournal; // OrderJournalWindow, single instance
    Child search;       // NumberSearchWindow, numbered
    Child searchCat;    // CategorySearchWindow, numbered
    Child searchProd;   // ProducerSearchWindow, numbered
    Child editCross;    // CrossReferenceEditor, single instance
    Child editCat;      // CategoryEditor, single instance

    // Creates a NumberSearchWindow, makes it an MDI child through ShellServices::addChild, runs
    // openWithNumber on number and shows it.
    std::function<QWidget*(ShellServices&, const QString& number)> searchWithNumber;

    // Saves the basket as a draft through the basket window at exit: switches off the window's placement
    // storage and presses its "Сохранить в черновики" button.
    std::function<void(QWidget& basketWindow)> saveBasketAtExit;

    Dialog update;         // UpdateDialog
    Dialog importCross;    // cross-reference import
    Dialog importDetail;   // description import
    Dialog importPrice;    // PriceImportDialog on a chosen file
    Dialog importCatItems; // category items import
    Dialog importCatDescr; // category descriptions import
    Dialog statCross;      // CrossReferenceStatsDialog
    Dialog statPrice;      // PriceStatsDialog
    Dialog param;          // ParametersDialog
    Dialog proxyParam;     // ProxySettingsDialog
};

// The windows of this build.
ShellWindows standardShellWindows();
