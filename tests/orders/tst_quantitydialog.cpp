#include "support/BasketShell.h"
#include "support/CatalogueBuilder.h"
#include "support/ScriptedPrompts.h"
#include "support/TestHome.h"

#include "catalogue/Catalogue.h"
#include "catalogue/ShellServices.h"
#include "orders/Basket.h"
#include "orders/PutIntoBasket.h"
#include "orders/QuantityDialog.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

using Answer = Prompts::Answer;
using Icon = Prompts::Icon;

namespace {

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

template <typename T> T* child(QWidget* w, const char* name) {
    return w->findChild<T*>(QLatin1String(name));
}

QString text(QWidget* d, const char* name) {
    if (auto* label = child<QLabel>(d, name))
        return label->text();
    if (auto* edit = child<QLineEdit>(d, name))
        return edit->text();
    return QStringLiteral("<no %1>").arg(QLatin1String(name));
}

void setText(QWidget* d, const char* name, const QString& value) {
    child<QLineEdit>(d, name)->setText(value);
}

QStringList promptTexts(const ScriptedPrompts& prompts) {
    QStringList out;
    for (const auto& r : prompts.records())
        out << r.text;
    return out;
}

// What a scripted run saw of the quantity dialog when it was shown.
struct Seen {
    bool shown = false;
    QString value;
    QString info;
    QString number;
    QString remains;
    QPoint pos;
};

Seen look(QuantityDialog& d) {
    return {true, text(&d, "value"), text(&d, "edtInfo"), text(&d, "l_num"), text(&d, "Edit1"), d.pos()};
}

// Runs body on the next quantity dialog once its modal loop runs. The body must close the dialog; a
// dialog still open after it is cancelled so that a failing test cannot hang.
void onNextDialog(std::function<void(QuantityDialog&)> body) {
    QTimer::singleShot(0, qApp, [body = std::move(body)] {
        auto* d = qobject_cast<QuantityDialog*>(QApplication::activeModalWidget());
        if (!d) {
            qWarning("no quantity dialog is open");
            return;
        }
        body(*d);
        if (d->isVisible()) {
            qWarning("the quantity dialog was left open");
            d->reject();
        }
    });
}

// Types the quantity and note and presses OK.
std::function<void(QuantityDialog&)> typeAndOk(const QString& qty, const QString& note, Seen* seen) {
    return [=](QuantityDialog& d) {
        *seen = look(d);
        setText(&d, "value", qty);
        setText(&d, "edtInfo", note);
        child<QPushButton>(&d, "btnOK")->click();
    };
}

} // namespace

class TstQuantityDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<TestShell> m_shell;

    Item item(int id) const {
        db::Query q(m_catalogue->connection,
                    QStringLiteral("select ID, NUM, PROD_NAME, DESCR from ITEMS where ID = :ID"));
        q.setParam(QStringLiteral("ID"), id);
        q.open();
        return Item(id, q.field(QStringLiteral("NUM")).asString(),
                    q.field(QStringLiteral("PROD_NAME")).asString(),
                    q.field(QStringLiteral("DESCR")).asString(), {});
    }

    std::unique_ptr<QuantityDialog> dialogFor(int id) {
        const Item it = item(id);
        return std::make_unique<QuantityDialog>(*m_shell, *m_catalogue, &it, nullptr);
    }

    bool put(int id, BasketSource source) {
        const Item it = item(id);
        return putIntoBasket(*m_shell, *m_catalogue, &it, source, nullptr);
    }

private Q_SLOTS:
    // Item 10 has two direct analogs (11 on the price list, 12 off it) and, through them, two conditional
    // ones (13 on the list, 14 off it). 20 is off the price list, 21 has a row with both prices 0, 22 has
    // remains that are not a number, 23 has one analog (20).
    void init() {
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
    void cleanup() {
        m_shell.reset();
        m_catalogue.reset();
        m_home.reset();
    }

    void pricesAndSum_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<bool>("priceShown");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("sum");
        QTest::newRow("priced") << 10 << QStringLiteral("3") << true << QStringLiteral("1 234,50 [1 500,00]")
                                << QStringLiteral("3 703,50 [4 500,00]");
        QTest::newRow("thousands in the sum")
            << 11 << QStringLiteral("2000") << true << QStringLiteral("650,00 [700,00]")
            << QStringLiteral("1 300 000,00 [1 400 000,00]");
        QTest::newRow("both prices 0")
            << 21 << QStringLiteral("7") << false << QString() << QStringLiteral("0,00 [0,00]");
        QTest::newRow("no price row")
            << 20 << QStringLiteral("4") << false << QString() << QStringLiteral("0,00 [0,00]");
        QTest::newRow("negative resets to 0")
            << 10 << QStringLiteral("-4") << true << QStringLiteral("1 234,50 [1 500,00]")
            << QStringLiteral("0,00 [0,00]");
    }
    void pricesAndSum() {
        QFETCH(int, id);
        QFETCH(QString, qty);
        QFETCH(bool, priceShown);
        QFETCH(QString, price);
        QFETCH(QString, sum);
        auto d = dialogFor(id);
        QCOMPARE(d->windowTitle(), QStringLiteral("Ввод количества"));
        QCOMPARE(text(d.get(), "lDescr"), item(id).descr);
        QCOMPARE(child<QLabel>(d.get(), "lPrice")->isHidden(), !priceShown);
        QCOMPARE(child<QLabel>(d.get(), "lPriceCaption")->isHidden(), !priceShown);
        QCOMPARE(child<QLabel>(d.get(), "lPriceCaption")->text(), QStringLiteral("Цена: "));
        if (priceShown)
            QCOMPARE(text(d.get(), "lPrice"), price);

        setText(d.get(), "value", qty);
        QCOMPARE(text(d.get(), "lSum"), sum);
        if (qty.startsWith(QLatin1Char('-')))
            QCOMPARE(text(d.get(), "value"), QStringLiteral("0"));
    }

    void fieldLimits() {
        auto d = dialogFor(10);
        auto* value = child<QLineEdit>(d.get(), "value");
        auto* info = child<QLineEdit>(d.get(), "edtInfo");
        QCOMPARE(info->maxLength(), 100);
        value->clear();
        QTest::keyClicks(value, QStringLiteral("12,5x1234567890"));
        QCOMPARE(value->text(), QStringLiteral("125123456")); // digits only, at most nine
        QCOMPARE(d->quantity(), std::optional<int>(125123456));
        QVERIFY(child<QLineEdit>(d.get(), "Edit1")->isReadOnly());
    }

    // Exchange holds the direct analogs and Exchange2 the conditional ones, each by producer.
    void analogLists_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("direct");
        QTest::addColumn<QStringList>("conditional");
        QTest::addColumn<QString>("status");
        QTest::newRow("direct and conditional")
            << 10 << QStringList{QStringLiteral("БЕТА KV-102"), QStringLiteral("ГАММА KV-101")}
            << QStringList{QStringLiteral("ВЕГА KV-104"), QStringLiteral("ДЕЛЬТА KV-103")}
            << QStringLiteral("Найдено замен: 4");
        QTest::newRow("direct only") << 23 << QStringList{QStringLiteral("ОМЕГА ZZ-1")} << QStringList{}
                                     << QStringLiteral("Найдено замен: 1");
        QTest::newRow("no analogs") << 21 << QStringList{} << QStringList{}
                                    << QStringLiteral("Найдено замен: 0");
    }
    void analogLists() {
        QFETCH(int, id);
        QFETCH(QStringList, direct);
        QFETCH(QStringList, conditional);
        QFETCH(QString, status);
        auto d = dialogFor(id);
        const auto rows = [](DataGrid* grid) {
            QStringList out;
            for (int r = 0; r < grid->rowCount(); ++r)
                out << grid->value(r, QStringLiteral("name2")).toString() + QLatin1Char(' ') +
                           grid->value(r, QStringLiteral("num")).toString();
            return out;
        };
        auto* exchange = child<DataGrid>(d.get(), "Exchange");
        auto* exchange2 = child<DataGrid>(d.get(), "Exchange2");
        QCOMPARE(rows(exchange), direct);
        QCOMPARE(rows(exchange2), conditional);
        QCOMPARE(text(d.get(), "StatusPanel0"), status);
        QCOMPARE(exchange->displayCaption(0), QStringLiteral("Производитель"));
        QCOMPARE(exchange->displayCaption(1), QStringLiteral("Номер"));
        QCOMPARE(exchange->displayCaption(2), QStringLiteral("Описание"));
    }

    // Rows on the price list have the tooltip colour, or C0DCC0 as the current row; others are BFE4FF as
    // the current row and keep the grid's colour otherwise. The text is black.
    void analogColours() {
        auto d = dialogFor(10);
        auto* exchange = child<DataGrid>(d.get(), "Exchange");
        const QColor tooltip = d->palette().color(QPalette::ToolTipBase);
        QCOMPARE(exchange->value(0, QStringLiteral("num")).toString(),
                 QStringLiteral("KV-102")); // off the list
        QCOMPARE(exchange->value(1, QStringLiteral("num")).toString(), QStringLiteral("KV-101")); // on it

        exchange->setCurrentRow(0);
        QCOMPARE(exchange->rowStyle(0).background, QColor(0xBF, 0xE4, 0xFF));
        QCOMPARE(exchange->rowStyle(1).background, tooltip);
        exchange->setCurrentRow(1);
        QVERIFY(!exchange->rowStyle(0).background.isValid());
        QCOMPARE(exchange->rowStyle(1).background, QColor(0xC0, 0xDC, 0xC0));
        QCOMPARE(exchange->rowStyle(0).foreground, QColor(Qt::black));
        QCOMPARE(exchange->rowStyle(1).foreground, QColor(Qt::black));
    }

    void okRules_data() {
        QTest::addColumn<QString>("remains");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<bool>("accepted");
        const QString over = QStringLiteral("Вы превысили остаток,\r\nПродолжить?");
        const QString refused = QStringLiteral("Внесение невозможно!Закройте текущую корзину.");
        QTest::newRow("below remains") << "5"
                                       << "4" << false << QList<Answer>{} << QStringList{} << true;
        QTest::newRow("equal to remains") << "5"
                                          << "5" << false << QList<Answer>{} << QStringList{} << true;
        QTest::newRow("over remains, go on")
            << "5"
            << "6" << false << QList<Answer>{Answer::Yes} << QStringList{over} << true;
        QTest::newRow("over remains, stay")
            << "5"
            << "6" << false << QList<Answer>{Answer::No} << QStringList{over} << false;
        QTest::newRow("remains not a number") << ">10"
                                              << "1000" << false << QList<Answer>{} << QStringList{} << true;
        QTest::newRow("no remains") << ""
                                    << "1000" << false << QList<Answer>{} << QStringList{} << true;
        QTest::newRow("unreadable quantity is not compared")
            << "5"
            << "" << false << QList<Answer>{} << QStringList{} << true;
        QTest::newRow("read-only basket") << "5"
                                          << "1" << true << QList<Answer>{} << QStringList{refused} << false;
        QTest::newRow("over remains, then read-only basket")
            << "5"
            << "9" << true << QList<Answer>{Answer::Yes} << QStringList{over, refused} << false;
    }
    void okRules() {
        QFETCH(QString, remains);
        QFETCH(QString, qty);
        QFETCH(bool, readOnly);
        QFETCH(QList<Answer>, answers);
        QFETCH(QStringList, prompts);
        QFETCH(bool, accepted);
        ScriptedPrompts scripted;
        for (Answer a : answers)
            scripted.then(a);
        m_shell->readOnly = readOnly;
        auto d = dialogFor(10);
        d->setRemains(remains);
        setText(d.get(), "value", qty);
        d->confirm();
        QCOMPARE(promptTexts(scripted), prompts);
        for (const auto& r : scripted.records()) {
            const bool question = r.text.startsWith(QStringLiteral("Вы превысили"));
            QCOMPARE(r.icon, question ? Icon::Question : Icon::Error);
            QCOMPARE(r.caption, question ? QStringLiteral("Вопрос") : QString());
        }
        QCOMPARE(d->result() == QDialog::Accepted, accepted);
    }

    // The offer of a draft: only with an empty basket, a saved draft and a draft chooser in this build.
    void draftOffer_data() {
        QTest::addColumn<bool>("chooser");
        QTest::addColumn<int>("drafts");
        QTest::addColumn<bool>("basketEmpty");
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("chooserRuns");
        QTest::newRow("no chooser yet") << false << 2 << true << QList<Answer>{} << false << 0;
        QTest::newRow("no draft") << true << 0 << true << QList<Answer>{} << false << 0;
        QTest::newRow("basket not empty") << true << 2 << false << QList<Answer>{} << false << 0;
        QTest::newRow("new order") << true << 1 << true << QList<Answer>{Answer::Yes} << true << 0;
        QTest::newRow("open a draft") << true << 2 << true << QList<Answer>{Answer::No} << true << 1;
    }
    void draftOffer() {
        QFETCH(bool, chooser);
        QFETCH(int, drafts);
        QFETCH(bool, basketEmpty);
        QFETCH(QList<Answer>, answers);
        QFETCH(bool, asked);
        QFETCH(int, chooserRuns);
        // A sent order never counts as a draft.
        m_catalogue->connection.execute(QStringLiteral("insert into ZAKAZ (ID, STATUS) values (100, 1)"));
        for (int i = 0; i < drafts; ++i)
            m_catalogue->connection.execute(QStringLiteral("insert into ZAKAZ (ID, STATUS) values (:ID, 0)"),
                                            {{QStringLiteral("ID"), i + 1}});
        m_shell->draftChooser = chooser;
        if (!basketEmpty) {
            const Item other = item(13);
            m_shell->basket().setQuantity(&other, 1);
        }
        ScriptedPrompts scripted;
        for (Answer a : answers)
            scripted.then(a);
        auto d = dialogFor(10);
        setText(d.get(), "value", QStringLiteral("1"));
        d->confirm();
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(scripted.count(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(scripted.last().text, QStringLiteral("Начать новый заказ?"));
            QCOMPARE(scripted.last().caption, QStringLiteral("Вопрос"));
            QCOMPARE(scripted.last().buttons, Prompts::Buttons::YesNo);
        }
        QCOMPARE(m_shell->chooserRuns, chooserRuns);
        QCOMPARE(d->basketChanged(), chooserRuns > 0);
    }

    // Enter in the quantity moves to the note; Enter in the note reaches OK and presses it; F2 presses OK.
    void keys() {
        ScriptedPrompts scripted;
        auto d = dialogFor(10);
        d->setValue(3);
        d->show();
        d->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(d.get()));
        auto* value = child<QLineEdit>(d.get(), "value");
        auto* info = child<QLineEdit>(d.get(), "edtInfo");
        QCOMPARE(QApplication::focusWidget(), value);
        QTest::keyClicks(value, QStringLiteral("7")); // replaces the quantity shown
        QCOMPARE(value->text(), QStringLiteral("7"));
        QTest::keyClick(value, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), info);
        QVERIFY(d->isVisible());
        QTest::keyClick(info, Qt::Key_Enter);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Accepted));

        auto again = dialogFor(10);
        again->show();
        again->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(again.get()));
        QTest::keyClick(child<DataGrid>(again.get(), "Exchange2")->view(), Qt::Key_F2);
        QVERIFY(!again->isVisible());
        QCOMPARE(again->result(), int(QDialog::Accepted));
        QCOMPARE(scripted.count(), 0);
    }

    // The quantity shown is the line's; OK replaces it, and 0 removes the line.
    void replaceThenRemove() {
        ScriptedPrompts scripted;
        Basket& basket = m_shell->basket();
        const Item it = item(10);

        Seen seen;
        onNextDialog(typeAndOk(QStringLiteral("3"), QStringLiteral("к пятнице"), &seen));
        QVERIFY(put(10, BasketSource::PriceRow));
        QVERIFY(seen.shown);
        QCOMPARE(seen.value, QStringLiteral("0"));
        QCOMPARE(seen.info, QString());
        QCOMPARE(seen.number, QStringLiteral("KV-100"));
        QCOMPARE(basket.quantityOf(&it), 3);
        QCOMPARE(basket.infoOf(&it), QStringLiteral("к пятнице"));

        onNextDialog(typeAndOk(QStringLiteral("2"), QStringLiteral("к пятнице"), &seen));
        QVERIFY(put(10, BasketSource::PriceRow));
        QCOMPARE(seen.value, QStringLiteral("3"));
        QCOMPARE(seen.info, QStringLiteral("к пятнице"));
        QCOMPARE(basket.quantityOf(&it), 2);
        QCOMPARE(basket.lineCount(), 1);

        onNextDialog(typeAndOk(QStringLiteral("0"), {}, &seen));
        QVERIFY(put(10, BasketSource::PriceRow));
        QVERIFY(!basket.contains(&it));
        QVERIFY(basket.isEmpty());
        QCOMPARE(m_shell->refreshes, 3);
        QCOMPARE(scripted.count(), 0);
    }

    void cancelOrUnreadable_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QStringList>("prompts");
        QTest::newRow("cancel") << true << QStringLiteral("5") << QStringList{};
        QTest::newRow("empty quantity")
            << false << QString() << QStringList{QStringLiteral("Неправильный ввод")};
        QTest::newRow("a lone minus")
            << false << QStringLiteral("-") << QStringList{QStringLiteral("Неправильный ввод")};
    }
    void cancelOrUnreadable() {
        QFETCH(bool, cancel);
        QFETCH(QString, qty);
        QFETCH(QStringList, prompts);
        ScriptedPrompts scripted;
        const Item it = item(10);
        m_shell->basket().setQuantity(&it, 4);
        onNextDialog([&](QuantityDialog& d) {
            setText(&d, "value", qty);
            child<QPushButton>(&d, cancel ? "btnCancel" : "btnOK")->click();
        });
        QVERIFY(!put(10, BasketSource::PriceRow));
        QCOMPARE(promptTexts(scripted), prompts);
        for (const auto& r : scripted.records())
            QCOMPARE(r.icon, Icon::None);
        QCOMPARE(m_shell->basket().quantityOf(&it), 4);
        QCOMPARE(m_shell->refreshes, 0);
    }

    // The remains field and the note shown back depend on the caller and the customer code.
    void sources_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("customerCode");
        QTest::addColumn<QString>("remains");
        QTest::addColumn<QString>("noteShown");
        QTest::addColumn<QString>("noteStored");
        QTest::newRow("price row") << int(BasketSource::PriceRow) << QString() << "8"
                                   << "старая"
                                   << "старая";
        QTest::newRow("price row, customer code") << int(BasketSource::PriceRow) << "D0042"
                                                  << "6"
                                                  << "старая"
                                                  << "старая";
        QTest::newRow("price analog, customer code") << int(BasketSource::PriceAnalog) << "D0042"
                                                     << "6"
                                                     << "старая"
                                                     << "старая";
        QTest::newRow("search reads OST, no note") << int(BasketSource::Search) << "D0042"
                                                   << "8"
                                                   << ""
                                                   << "старая";
    }
    void sources() {
        QFETCH(int, source);
        QFETCH(QString, customerCode);
        QFETCH(QString, remains);
        QFETCH(QString, noteShown);
        QFETCH(QString, noteStored);
        ScriptedPrompts scripted;
        m_catalogue->customerCode = customerCode;
        Item it = item(11);
        it.info = QStringLiteral("старая");
        m_shell->basket().setQuantity(&it, 2);
        Seen seen;
        onNextDialog([&](QuantityDialog& d) {
            seen = look(d);
            setText(&d, "value", QStringLiteral("5"));
            child<QPushButton>(&d, "btnOK")->click();
        });
        QVERIFY(put(11, BasketSource(source)));
        QCOMPARE(seen.remains, remains);
        QCOMPARE(seen.info, noteShown);
        QCOMPARE(seen.value, QStringLiteral("2"));
        QCOMPARE(m_shell->basket().quantityOf(&it), 5);
        QCOMPARE(m_shell->basket().infoOf(&it), noteStored);
        QCOMPARE(scripted.count(), 0);
    }

    // Without an item, or for an item off the price list from an analog grid or a search, no dialog opens.
    void refusals_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("message");
        QTest::newRow("no item") << 0 << int(BasketSource::PriceRow) << QStringLiteral("Артикул не выбран");
        QTest::newRow("analog off the price list")
            << 20 << int(BasketSource::PriceAnalog) << QStringLiteral("Товар ZZ-1 отсутствует в прайсе!");
        QTest::newRow("search result off the price list")
            << 20 << int(BasketSource::Search) << QStringLiteral("Товар ZZ-1 отсутствует в прайсе!");
    }
    void refusals() {
        QFETCH(int, id);
        QFETCH(int, source);
        QFETCH(QString, message);
        ScriptedPrompts scripted;
        bool dialogShown = false;
        QTimer::singleShot(0, qApp, [&] {
            if (auto* d = qobject_cast<QuantityDialog*>(QApplication::activeModalWidget())) {
                dialogShown = true;
                d->reject();
            }
        });
        const Item it = id ? item(id) : Item(0, {}, {}, {}, {});
        QVERIFY(!putIntoBasket(*m_shell, *m_catalogue, id ? &it : nullptr, BasketSource(source), nullptr));
        QTest::qWait(0); // the check runs here when no dialog ran an event loop
        QVERIFY(!dialogShown);
        QCOMPARE(promptTexts(scripted), QStringList{message});
        QCOMPARE(scripted.last().icon, Icon::Information);
        QCOMPARE(scripted.last().caption, QString());
        QVERIFY(m_shell->basket().isEmpty());
    }

    // A double click on an analog opens a second dialog beside the first; its quantity goes in without
    // the note typed there, even when the first dialog is cancelled.
    void analogThroughSecondDialog() {
        ScriptedPrompts scripted;
        Seen first;
        Seen second;
        QString selectedAfterClose = QStringLiteral("not run");
        onNextDialog([&](QuantityDialog& d) {
            first = look(d);
            auto* exchange = child<DataGrid>(&d, "Exchange");
            QTableView* view = exchange->view();
            const int row = QStringList{exchange->value(0, QStringLiteral("num")).toString(),
                                        exchange->value(1, QStringLiteral("num")).toString()}
                                .indexOf(QStringLiteral("KV-101"));
            onNextDialog([&](QuantityDialog& d2) {
                second = look(d2);
                setText(&d2, "value", QStringLiteral("4"));
                setText(&d2, "edtInfo", QStringLiteral("не сохранять"));
                child<QPushButton>(&d2, "btnOK")->click();
            });
            // A real double click: press and release, then the second press.
            const QPoint at = view->visualRect(view->model()->index(row, 1)).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            selectedAfterClose = d.selectedAnalog() ? d.selectedAnalog()->num : QString();
            child<QPushButton>(&d, "btnCancel")->click();
        });
        QVERIFY(put(10, BasketSource::PriceRow));
        QVERIFY(second.shown);
        QCOMPARE(second.number, QStringLiteral("KV-101"));
        QCOMPARE(second.remains, QStringLiteral("8"));
        QCOMPARE(second.value, QStringLiteral("0"));
        QCOMPARE(second.pos, first.pos + QPoint(30, 30));
        QCOMPARE(selectedAfterClose, QStringLiteral("KV-101"));
        Basket& basket = m_shell->basket();
        QCOMPARE(basket.lineCount(), 1);
        const Item analog = item(11);
        QCOMPARE(basket.quantityOf(&analog), 4);
        QCOMPARE(basket.infoOf(&analog), QString());
        QCOMPARE(basket.at(11).item->name, QStringLiteral("ГАММА"));
        QCOMPARE(m_shell->refreshes, 1);
        QCOMPARE(scripted.count(), 0);
    }

    // An analog off the price list is refused; without a selection the dialog says so; the selection is
    // dropped when the dialog closes.
    void analogRefusals() {
        ScriptedPrompts scripted;
        auto d = dialogFor(10);
        d->addSelectedAnalog();
        QCOMPARE(promptTexts(scripted), QStringList{QStringLiteral("Артикул не выбран")});

        auto* exchange = child<DataGrid>(d.get(), "Exchange");
        QCOMPARE(exchange->value(0, QStringLiteral("num")).toString(), QStringLiteral("KV-102"));
        d->selectAnalog(exchange, 0);
        QVERIFY(d->selectedAnalog());
        QCOMPARE(d->selectedAnalog()->name, QStringLiteral("БЕТА"));
        d->addSelectedAnalog();
        QCOMPARE(scripted.last().text, QStringLiteral("Товар KV-102 отсутствует в прайсе!"));
        QCOMPARE(scripted.last().icon, Icon::Information);
        QVERIFY(m_shell->basket().isEmpty());
        QVERIFY(!d->basketChanged());

        d->reject();
        QVERIFY(!d->selectedAnalog());
    }
};

QTEST_MAIN(TstQuantityDialog)
#include "tst_quantitydialog.moc"
