/*
 * Builds a fresh catalogue for each price window test and offers helpers that read back what a
 * window shows. createCatalogue() deletes the per-user store file and fills a new database through
 * a short-lived connection. It then opens a Catalogue on that database and a TestShell over the
 * catalogue. dropCatalogue() tears these down in reverse order and clears the clipboard.
 * openWindow() builds and shows a PriceWindow on the shell, and the free functions read ids from
 * its grid and category tree, check whether a lazily loaded grid has finished, or build a one-row
 * filter clause.
 */
#pragma once

// The catalogue the price window tests start from, and small helpers over a window on it. Included by the
// tst_price* programs.

#include "support/BasketShell.h"
#include "support/CatalogueBuilder.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "platform/settings/SettingsFiles.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/LazySqlModel.h"
#include "price/FilterClause.h"
#include "price/ui/PriceWindow.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <memory>

// The shell as a price window sees it: the basket and a count of basket window requests.
class TestShell : public BasketShell {
public:
    using BasketShell::BasketShell;
    // Counts the request and returns nullptr each time, so tests check the count rather than a
    // widget.
    QWidget* showBasketWindow() override {
        ++basketWindowRequests;
        return nullptr;
    }

    int basketWindowRequests = 0;
};

// Ids are kept in the grid's current row order, unsorted, so the order the grid shows is part of
// what a test compares.
inline QList<int> shownIds(const DataGrid* grid) {
    QList<int> out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, QStringLiteral("ID")).toInt();
    return out;
}

// Walks every node, nested ones included, and reads the id stored under Qt::UserRole in column 0.
// The iterator needs a non-const tree, hence the cast, but nothing is changed. The result is
// sorted, so it does not depend on the tree's layout.
inline QList<int> treeIds(const QTreeWidget* tree) {
    QList<int> out;
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it)
        out << (*it)->data(0, Qt::UserRole).toInt();
    std::sort(out.begin(), out.end());
    return out;
}

// Searches depth-first for the first node with a matching id and returns nullptr when none
// matches. Missing data converts to 0, so id 0 also matches a node that carries no id.
inline QTreeWidgetItem* treeNode(QTreeWidget* tree, int id) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == id)
            return *it;
    }
    return nullptr;
}

// True once the grid's rows are all known (a list read on demand loads its keys in the background).
inline bool loaded(const DataGrid* grid) {
    // A model other than LazySqlModel has all its rows from the start, so it counts as loaded.
    const auto* lazy = qobject_cast<const LazySqlModel*>(grid->model());
    return !lazy || !lazy->isLoading();
}

// The caller picks one FilterInput member by pointer, e.g. filterOn(&FilterInput::price, ">=",
// "12,5"), and every other row keeps its default.
inline FilterClauseResult filterOn(FilterRow FilterInput::*row, const QString& op, const QString& value) {
    FilterInput input;
    input.*row = {op, value};
    return buildFilterClause(input);
}

// Base of the test classes (after QObject): the catalogue is built anew for each test function.
class PriceFixture {
protected:
    // The shell is built on the catalogue and the catalogue on the home directory. All three are
    // owned here and released in dropCatalogue().
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<TestShell> m_shell;

    // For init(): no per-user store yet, five categories, seven items, six of them on the price list.
    void createCatalogue() {
        // Deleted first, so settings saved by an earlier test do not reach this one.
        QFile::remove(userStoreFilePath());
        m_home = std::make_unique<TestHome>();
        m_home->createCatalogue();
        {
            // This connection lives only inside the block, so it closes before the Catalogue opens
            // the same database file.
            db::Connection conn;
            conn.open(m_home->dbPath());
            // Item 14 gets no price row, and item 16 points at category 99, which is never
            // created. Category 4 has no items, and category 3 holds items only through its child
            // 5.
            CatalogueBuilder(conn)
                .category(1, 0, 1, QStringLiteral("Каталог"))
                .category(2, 1, 2, QStringLiteral("Фильтры"))
                .category(3, 1, 1, QStringLiteral("Масла"))
                .category(4, 1, 3, QStringLiteral("Пустая"))
                .category(5, 3, 1, QStringLiteral("Моторные"))
                .item(10, QStringLiteral("KV-1"), QStringLiteral("Алтера"), 2,
                      QStringLiteral("Фильтр масляный"))
                .item(11, QStringLiteral("NM-1"), QStringLiteral("Нордмаш"), 2,
                      QStringLiteral("Фильтр воздушный"))
                .item(12, QStringLiteral("ZR-7"), QStringLiteral("Зенит"), 5,
                      QStringLiteral("Масло моторное"))
                .item(13, QStringLiteral("A-123"), QStringLiteral("Алтера"), 5, QStringLiteral("Болт"))
                .item(14, QStringLiteral("X-9"), QStringLiteral("Ксенон"), 2, QStringLiteral("Не в прайсе"))
                .item(15, QStringLiteral("Q-5"), QStringLiteral("Нордмаш"), 5, QStringLiteral("Прокладка"))
                .item(16, QStringLiteral("W-1"), QStringLiteral("Вега"), 99, QStringLiteral("Без категории"))
                .group(1, QStringLiteral("Масла"), 0.1)
                .group(2, QStringLiteral("Фильтры"), 0.05)
                .price(10, 100, 90, 2, QStringLiteral("5"), QStringLiteral("2"))
                .price(11, 200, 180, 2, QStringLiteral(">50"), QStringLiteral("1"), 150)
                .price(12, 300.5, 270, 1, QStringLiteral("3"), QStringLiteral("0"))
                .price(13, 12.5, 11, 1, QStringLiteral("1"), QStringLiteral("1"))
                .price(15, 70, 60, 1, QStringLiteral("0"), QStringLiteral("0"))
                .price(16, 5, 4, 1, QStringLiteral("2"), QStringLiteral("2"))
                .remains(10, QStringLiteral("Склад 2"), QStringLiteral("0"), 2)
                .remains(10, QStringLiteral("Склад 1"), QStringLiteral("5"), 1)
                .pair(10, 14)
                .pair(15, 10)
                .pair(10, 12)
                .params({{QStringLiteral("BRANCH_DESCR"), QStringLiteral("Москва")}});
        }
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
        m_shell = std::make_unique<TestShell>(*m_catalogue);
    }

    // For cleanup().
    void dropCatalogue() {
        // Reverse of creation: the shell goes before the catalogue it was built on, and the
        // catalogue before its home directory.
        m_shell.reset();
        m_catalogue.reset();
        m_home.reset();
        // The clipboard belongs to the whole process, so text copied in one test would otherwise
        // still be there in the next.
        QGuiApplication::clipboard()->clear();
    }

    std::unique_ptr<PriceWindow> openWindow() {
        // The window is shown before it is returned. The caller owns it, and dropping the pointer
        // destroys it.
        auto w = std::make_unique<PriceWindow>(*m_shell);
        w->show();
        return w;
    }

    void selectCategory(PriceWindow& w, int id) {
        QTreeWidgetItem* node = treeNode(w.categoryTree(), id);
        // On failure QVERIFY returns only from this helper, so the calling test carries on unless
        // it checks QTest::currentTestFailed().
        QVERIFY(node);
        w.categoryTree()->setCurrentItem(node);
    }
};
