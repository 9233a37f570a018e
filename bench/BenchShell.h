#pragma once

#include "orders/Basket.h"
#include "shell/Dm.h"
#include "shell/ShellServices.h"

// The shell as a benchmarked window sees it: a basket and nothing else.
class BenchShell : public ShellServices {
public:
    explicit BenchShell(TF_DM& dm) : m_dm(dm) {}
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
