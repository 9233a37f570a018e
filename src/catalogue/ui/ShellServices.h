#pragma once

#include <QString>

class Basket;
class QMdiSubWindow;
class QWidget;
class Catalogue;

// What windows need of the main window, so that no window includes the main window's header. MainWindow
// implements it and hands it to every window it creates.
//
// Contracts for the windows: an MDI child's objectName() is its class name ("TF_Price", "TfrmSearch"):
// the main window finds windows of a class by it. A numbered window keeps its number in the dynamic
// property kWindowNumberProperty. Everything runs on the user-interface thread.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    virtual Catalogue& catalogue() = 0;
    // The one basket of the run. Valid until the main window's close handler destroys it: windows must
    // not touch it from their destructors.
    virtual Basket& basket() = 0;

    // The basket window when one is open, else nullptr.
    virtual QWidget* basketWindow() const = 0;
    // Brings the basket window forward, or creates it on the basket, adds its tab and shows it; nullptr
    // when the shell has no basket window (a window tested on its own).
    virtual QWidget* showBasketWindow() = 0;

    // Opens a search-by-number window already searched for number (the price list's cross view).
    // It gets no tab and numbers itself. nullptr when the shell opens no such window.
    virtual QWidget* openSearchWithNumber(const QString& number) = 0;

    // Makes w an MDI child of the main window (the main window's MDI area takes ownership) and returns
    // its sub-window; w's own sub-window when it already is one. w is deleted when its window closes.
    virtual QMdiSubWindow* addChild(QWidget* w) = 0;
    // Adds a tab for the MDI child w (nothing when it already has one or is not an MDI child).
    virtual void addTab(QWidget* w) = 0;

    // The number the main window hands to a search window it is creating (0 when none is being
    // created from its menu). The window appends " [" number "]" to its caption.
    virtual int nextWindowNumber() const = 0;

    // Whether the basket window is open and shows a saved order read-only: nothing may be put into the
    // basket then.
    virtual bool basketReadOnly() const = 0;
    // Makes the open basket window reload its lines after the basket changed; nothing when none is open.
    virtual void refreshBasketWindow() = 0;
    // Whether the shell can run the draft chooser; without it nobody is offered to continue a draft.
    virtual bool hasDraftChooser() const = 0;
    // Runs the draft chooser modally over parent; the draft opened there fills the basket. Returns true
    // when a draft was opened.
    virtual bool chooseDraft(QWidget* parent) = 0;

    // The order journal when one is open, else nullptr.
    virtual QWidget* orderJournalWindow() const = 0;
    // Brings the order journal forward, or creates it, adds its tab and shows it; nullptr when the shell
    // has no order journal.
    virtual QWidget* showOrderJournal() = 0;

    // Confirms a finished action (a saved draft, a sent order) in the main window's status bar for a
    // while; nothing where there is no status bar.
    virtual void showStatusMessage(const QString& text) { Q_UNUSED(text); }
};

// The dynamic property that carries a window's number.
inline constexpr char kWindowNumberProperty[] = "Tag";
