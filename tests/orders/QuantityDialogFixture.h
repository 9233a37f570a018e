#pragma once

#include "support/BasketShell.h"
#include "support/CatalogueBuilder.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Item.h"
#include "catalogue/ui/ShellServices.h"
#include "orders/Basket.h"
#include "platform/db/Query.h"

#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <memory>

// What the quantity dialog tests and the put-into-basket tests share.

using Answer = Prompts::Answer;
using Icon = Prompts::Icon;

// The main window's part that the dialog and the sequence use; the basket window and the draft chooser
// are switches of the test.
class TestShell : public BasketShell {
public:
    using BasketShell::BasketShell;

    bool basketReadOnly() const override { return readOnly; }
    void refreshBasketWindow() override { ++refreshes; }
    bool hasDraftChooser() const override { return draftChooser; }
    // The chooser "opens" a draft holding item 30.
    bool chooseDraft(QWidget*) override {
        ++chooserRuns;
        const Item draftLine(30, QStringLiteral("DR-1"), QStringLiteral("ЧЕРНОВИК"), {}, {});
        basket().setQuantity(&draftLine, 1);
        return true;
    }

    bool readOnly = false;
    bool draftChooser = false;
    int refreshes = 0;
    int chooserRuns = 0;
};

// A dialog's widgets and texts by object name.
template <typename T> T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QLatin1String(name));
}

inline QString text(QWidget* d, const char* name) {
    if (auto* label = child<QLabel>(d, name))
        return label->text();
    if (auto* edit = child<QLineEdit>(d, name))
        return edit->text();
    return QStringLiteral("<no %1>").arg(QLatin1String(name));
}

inline void setText(QWidget* d, const char* name, const QString& value) {
    child<QLineEdit>(d, name)->setText(value);
}

inline QStringList promptTexts(const ScriptedPrompts& prompts) {
    QStringList out;
    for (const auto& r : prompts.records())
        out << r.text;
    return out;
}

// The catalogue and the shell every test starts from; init opens them and cleanup closes them.
class QuantityDialogFixture {
protected:
    // Item 10 has two direct analogs (11 on the price list, 12 off it) and, through them, two conditional
    // ones (13 on the list, 14 off it). 20 is off the price list, 21 has a row with both prices 0, 22 has
    // remains that are not a number, 23 has one analog (20).
    void openCatalogue() {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
        m_home->createCatalogue();
        m_catalogue = std::make_unique<Catalogue>(m_home->path());
        CatalogueBuilder(m_catalogue->connection)
            .item(10, QStringLiteral("KV-100"), QStringLiteral("АЛЬФА"), 0, QStringLiteral("Фильтр масляный"))
            .item(11, QStringLiteral("KV-101"), QStringLiteral("ГАММА"), 0, QStringLiteral("Фильтр"))
            .item(12, QStringLiteral("KV-102"), QStringLiteral("БЕТА"), 0, QStringLiteral("Фильтр"))
            .item(13, QStringLiteral("KV-103"), QStringLiteral("ДЕЛЬТА"), 0, QStringLiteral("Фильтр"))
            .item(14, QStringLiteral("KV-104"), QStringLiteral("ВЕГА"), 0, QStringLiteral("Фильтр"))
            .item(20, QStringLiteral("ZZ-1"), QStringLiteral("ОМЕГА"), 0, QStringLiteral("Прокладка"))
            .item(21, QStringLiteral("ZZ-2"), QStringLiteral("ОМЕГА"), 0, QStringLiteral("Шайба"))
            .item(22, QStringLiteral("ZZ-3"), QStringLiteral("ОМЕГА"), 0, QStringLiteral("Болт"))
            .item(23, QStringLiteral("ZZ-4"), QStringLiteral("ОМЕГА"), 0, QStringLiteral("Гайка"))
            .pair(10, 11)
            .pair(12, 10)
            .pair(11, 13)
            .pair(14, 12)
            .pair(23, 20)
            .price(10, 1500, 1234.5, 0, QStringLiteral("5"), QStringLiteral("2"))
            .price(11, 700, 650, 0, QStringLiteral("8"), QStringLiteral("6"))
            .price(13, 90, 80, 0, QStringLiteral(">10"), QStringLiteral("3"))
            .price(21, 0, 0, 0, QStringLiteral("10"), QStringLiteral("10"))
            .price(22, 10, 9, 0, QStringLiteral("много"), QStringLiteral("много"))
            .price(23, 50, 45, 0, QStringLiteral("4"), QStringLiteral("4"));
        m_shell = std::make_unique<TestShell>(*m_catalogue);
    }
    void closeCatalogue() {
        m_shell.reset();
        m_catalogue.reset();
        m_home.reset();
    }

    Item item(int id) const {
        db::Query q(m_catalogue->connection,
                    QStringLiteral("select ID, NUM, PROD_NAME, DESCR from ITEMS where ID = :ID"));
        q.setParam(QStringLiteral("ID"), id);
        q.open();
        return Item(id, q.field(QStringLiteral("NUM")).asString(),
                    q.field(QStringLiteral("PROD_NAME")).asString(),
                    q.field(QStringLiteral("DESCR")).asString(), {});
    }

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<TestShell> m_shell;
};
