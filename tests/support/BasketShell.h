#pragma once

#include "orders/Basket.h"
#include "shell/ShellServices.h"

// The shell as a window sees it outside the main window: the data module and a basket of its own; no
// basket window, no search window, no MDI area. Tests and benchmarks override what they watch.
class BasketShell : public ShellServices {
public:
    explicit BasketShell(TF_DM& dm) : m_dm(dm) {}
    TF_DM& dm() override { return m_dm; }
    Basket& basket() override { return m_basket; }
    QWidget* basketWindow() const override { return nullptr; }
    QWidget* showBasketWindow() override { return nullptr; }
    QWidget* openSearchWithNumber(const QString&) override { return nullptr; }
    QMdiSubWindow* addChild(QWidget*) override { return nullptr; }
    void addTab(QWidget*) override {}
    int nextWindowNumber() const override { return 0; }

private:
    TF_DM& m_dm;
    Basket m_basket;
};
