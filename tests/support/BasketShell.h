#pragma once

#include "catalogue/ui/ShellServices.h"
#include "orders/Basket.h"

// The shell as a window sees it outside the main window: the data module and a basket of its own; no
// basket window, no search window, no draft chooser, no order journal, no MDI area. Tests and benchmarks override what they watch.
class BasketShell : public ShellServices {
public:
    explicit BasketShell(Catalogue& catalogue) : m_catalogue(catalogue) {}
    Catalogue& catalogue() override { return m_catalogue; }
    Basket& basket() override { return m_basket; }
    QWidget* basketWindow() const override { return nullptr; }
    QWidget* showBasketWindow() override { return nullptr; }
    QWidget* openSearchWithNumber(const QString&) override { return nullptr; }
    QMdiSubWindow* addChild(QWidget*) override { return nullptr; }
    void addTab(QWidget*) override {}
    int nextWindowNumber() const override { return 0; }
    bool basketReadOnly() const override { return false; }
    void refreshBasketWindow() override {}
    bool hasDraftChooser() const override { return false; }
    bool chooseDraft(QWidget*) override { return false; }
    QWidget* orderJournalWindow() const override { return nullptr; }
    QWidget* showOrderJournal() override { return nullptr; }

private:
    Catalogue& m_catalogue;
    Basket m_basket;
};
