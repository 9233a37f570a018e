/*
 * Tests putIntoBasket, which takes an item and a source (price row, price analog or search) and
 * opens a QuantityDialog. On OK it writes the quantity and note into the shell's basket, or
 * removes the line on 0, and counts a shell refresh. init opens the fixture's catalogue and
 * cleanup closes it around every test function. Tests script the modal dialog through a zero-delay
 * timer that fires inside its event loop, and they read back what it displayed through Seen.
 * Refusals raise a prompt through ScriptedPrompts instead of a dialog.
 */
#include "QuantityDialogFixture.h"

#include "orders/ui/PutIntoBasket.h"
#include "orders/ui/QuantityDialog.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

// What a scripted run saw of the quantity dialog when it was shown.
struct Seen {
    // Set only by look, so false means the scripted body never ran.
    bool shown = false;
    QString value;
    QString info;
    QString number;
    QString remains;
    // Kept to compare the second dialog's position with the first's.
    QPoint pos;
};

// Reads the quantity, note, number and remains fields by object name, together with the window
// position, as they stand before the body types anything.
Seen look(QuantityDialog& d) {
    return {true, text(&d, "value"), text(&d, "edtInfo"), text(&d, "l_num"), text(&d, "Edit1"), d.pos()};
}

// Runs body on the next quantity dialog once its modal loop runs. The body must close the dialog; a
// dialog still open after it is cancelled so that a failing test cannot hang.
void onNextDialog(std::function<void(QuantityDialog&)> body) {
    // A zero-delay timer fires only once an event loop runs. The caller is then still inside the
    // dialog's modal loop, so the active modal widget is the dialog to script, and the timer must
    // be queued before the call that opens it.
    QTimer::singleShot(0, qApp, [body = std::move(body)] {
        auto* d = qobject_cast<QuantityDialog*>(QApplication::activeModalWidget());
        if (!d) {
            qWarning("no quantity dialog is open");
            return;
        }
        body(*d);
        // Rejecting a dialog that the body left open ends its modal loop, so the test goes on to
        // its checks instead of waiting for input.
        if (d->isVisible()) {
            qWarning("the quantity dialog was left open");
            d->reject();
        }
    });
}

// Types the quantity and note and presses OK.
std::function<void(QuantityDialog&)> typeAndOk(const QString& qty, const QString& note, Seen* seen) {
    // Captures the Seen pointer by value, so the Seen must outlive the dialog run; both callers
    // keep it on their stack across put.
    return [=](QuantityDialog& d) {
        *seen = look(d);
        setText(&d, "value", qty);
        setText(&d, "edtInfo", note);
        child<QPushButton>(&d, "btnOK")->click();
    };
}

} // namespace

class TstPutIntoBasket : public QObject, private QuantityDialogFixture {
    Q_OBJECT

    bool put(int id, BasketSource source) {
        // Builds the item from the fixture by id and passes it as a pointer, with the last
        // argument left null.
        const Item it = item(id);
        return putIntoBasket(*m_shell, *m_catalogue, &it, source, nullptr);
    }

private Q_SLOTS:
    void init() { openCatalogue(); }
    void cleanup() { closeCatalogue(); }

    // The quantity shown is the line's; OK replaces it, and 0 removes the line.
    void replaceThenRemove() {
        ScriptedPrompts scripted;
        Basket& basket = m_shell->basket();
        const Item it = item(10);

        Seen seen;
        onNextDialog(typeAndOk(QStringLiteral("3"), QStringLiteral("к пятнице"), &seen));
        // A new line shows 0 as the quantity and an empty note, and OK with 3 adds the line.
        QVERIFY(put(10, BasketSource::PriceRow));
        QVERIFY(seen.shown);
        QCOMPARE(seen.value, QStringLiteral("0"));
        QCOMPARE(seen.info, QString());
        QCOMPARE(seen.number, QStringLiteral("KV-100"));
        QCOMPARE(basket.quantityOf(&it), 3);
        QCOMPARE(basket.infoOf(&it), QStringLiteral("к пятнице"));

        onNextDialog(typeAndOk(QStringLiteral("2"), QStringLiteral("к пятнице"), &seen));
        // The second run shows the stored 3 and note, and OK replaces the quantity with 2 rather
        // than adding to it, so the basket still has one line.
        QVERIFY(put(10, BasketSource::PriceRow));
        QCOMPARE(seen.value, QStringLiteral("3"));
        QCOMPARE(seen.info, QStringLiteral("к пятнице"));
        QCOMPARE(basket.quantityOf(&it), 2);
        QCOMPARE(basket.lineCount(), 1);

        onNextDialog(typeAndOk(QStringLiteral("0"), {}, &seen));
        // A quantity of 0 removes the line, yet the put still returns true.
        QVERIFY(put(10, BasketSource::PriceRow));
        QVERIFY(!basket.contains(&it));
        QVERIFY(basket.isEmpty());
        // There is one refresh per accepted put, the removal included.
        QCOMPARE(m_shell->refreshes, 3);
        QCOMPARE(scripted.count(), 0);
    }

    void cancelOrUnreadable_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QStringList>("prompts");
        // Cancel and an unreadable quantity both make put return false; only an unreadable one
        // raises a prompt, and that prompt has no icon.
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
        // The line set to 4 beforehand must survive, and the shell is never refreshed.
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
        // A search shows 8 even with a customer code and shows an empty note, yet the untouched
        // note field does not clear the stored note.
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
        // Set before the dialog opens, so that it affects the remains field the dialog fills.
        m_catalogue->customerCode = customerCode;
        Item it = item(11);
        // The note is set on the item before the line is added, and the checks expect it as the
        // line's stored note.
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
        // The dialog opens on the line's current quantity of 2, and OK with 5 replaces it.
        QCOMPARE(seen.value, QStringLiteral("2"));
        QCOMPARE(m_shell->basket().quantityOf(&it), 5);
        QCOMPARE(m_shell->basket().infoOf(&it), noteStored);
        QCOMPARE(scripted.count(), 0);
    }

    // Without an item, or for an item off the price list from an analog grid or a search, no dialog opens.
    // A note edited in the dialog replaces the note of the line already in the basket.
    void editedNoteReplacesLineNote_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("note");
        QTest::newRow("price row") << int(BasketSource::PriceRow) << QStringLiteral("к понедельнику");
        QTest::newRow("price analog") << int(BasketSource::PriceAnalog) << QStringLiteral("срочно");
        // An empty note also replaces the old one, so the line ends with no note.
        QTest::newRow("note cleared") << int(BasketSource::PriceRow) << QString();
    }
    void editedNoteReplacesLineNote() {
        QFETCH(int, source);
        QFETCH(QString, note);
        ScriptedPrompts scripted;
        Item it = item(11);
        it.info = QStringLiteral("старая");
        m_shell->basket().setQuantity(&it, 2);
        Seen seen;
        onNextDialog(typeAndOk(QStringLiteral("4"), note, &seen));
        QVERIFY(put(11, BasketSource(source)));
        // The dialog shows the line's old note before the body types the new one.
        QCOMPARE(seen.info, QStringLiteral("старая"));
        QCOMPARE(m_shell->basket().quantityOf(&it), 4);
        QCOMPARE(m_shell->basket().infoOf(&it), note);
        QCOMPARE(m_shell->basket().lineCount(), 1);
        QCOMPARE(scripted.count(), 0);
    }

    void refusals_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("message");
        // Id 0 passes a null item; the other rows use item 20, whose number appears in the
        // message, from an analog grid or from a search.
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
        // Unlike onNextDialog, this timer only records whether a dialog opened and rejects it,
        // since no dialog is expected.
        QTimer::singleShot(0, qApp, [&] {
            if (auto* d = qobject_cast<QuantityDialog*>(QApplication::activeModalWidget())) {
                dialogShown = true;
                d->reject();
            }
        });
        // An id of 0 builds a blank item only so the expression has a value; the call then
        // receives null.
        const Item it = id ? item(id) : Item(0, {}, {}, {}, {});
        QVERIFY(!putIntoBasket(*m_shell, *m_catalogue, id ? &it : nullptr, BasketSource(source), nullptr));
        QTest::qWait(0); // the check runs here when no dialog ran an event loop
        QVERIFY(!dialogShown);
        QCOMPARE(promptTexts(scripted), QStringList{message});
        QCOMPARE(scripted.last().icon, Icon::Information);
        // These refusals carry an empty caption and the information icon.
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
            // Exchange lists the direct analogs; the row of KV-101 is looked up among its first
            // two rows so the click does not depend on their order.
            auto* exchange = child<DataGrid>(&d, "Exchange");
            QTableView* view = exchange->view();
            const int row = QStringList{exchange->value(0, QStringLiteral("num")).toString(),
                                        exchange->value(1, QStringLiteral("num")).toString()}
                                .indexOf(QStringLiteral("KV-101"));
            // Queued before the double click, so its timer fires inside the second dialog's modal
            // loop, which the double click opens.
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
            // Read after the second dialog has closed and before the first is cancelled; the
            // selection made by the click is still held.
            selectedAfterClose = d.selectedAnalog() ? d.selectedAnalog()->num : QString();
            // Cancelling the first dialog does not undo the analog already put in.
            child<QPushButton>(&d, "btnCancel")->click();
        });
        QVERIFY(put(10, BasketSource::PriceRow));
        QVERIFY(second.shown);
        QCOMPARE(second.number, QStringLiteral("KV-101"));
        QCOMPARE(second.remains, QStringLiteral("8"));
        QCOMPARE(second.value, QStringLiteral("0"));
        // The second dialog opens 30 pixels to the right of and below the first.
        QCOMPARE(second.pos, first.pos + QPoint(30, 30));
        QCOMPARE(selectedAfterClose, QStringLiteral("KV-101"));
        Basket& basket = m_shell->basket();
        QCOMPARE(basket.lineCount(), 1);
        const Item analog = item(11);
        QCOMPARE(basket.quantityOf(&analog), 4);
        // The note typed in the second dialog is not stored, and the line carries the analog's own
        // item.
        QCOMPARE(basket.infoOf(&analog), QString());
        QCOMPARE(basket.at(11).item->name, QStringLiteral("ГАММА"));
        // Only the second dialog's OK refreshed the shell; the cancelled first dialog added no
        // line for item 10.
        QCOMPARE(m_shell->refreshes, 1);
        QCOMPARE(scripted.count(), 0);
    }
};

QTEST_MAIN(TstPutIntoBasket)
#include "tst_putintobasket.moc"
