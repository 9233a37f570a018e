/*
 * Tests QuantityDialog directly, built for one fixture item with the shell and catalogue, without
 * going through putIntoBasket. The checks cover the shown prices and running sum, the limits on
 * the quantity and note, and the two analog grids with their row colours. They also cover the
 * rules confirm applies before it accepts, the keyboard paths to OK and the refusals of analogs.
 * ScriptedPrompts records every prompt and answers questions from a queue that then fills in
 * order.
 */
#include "QuantityDialogFixture.h"

#include "orders/ui/QuantityDialog.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <memory>

class TstQuantityDialog : public QObject, private QuantityDialogFixture {
    Q_OBJECT

    std::unique_ptr<QuantityDialog> dialogFor(int id) {
        const Item it = item(id);
        // The returned pointer owns the dialog, so each dialog is destroyed when its test function
        // ends.
        return std::make_unique<QuantityDialog>(*m_shell, *m_catalogue, &it, nullptr);
    }

private Q_SLOTS:
    void init() { openCatalogue(); }
    void cleanup() { closeCatalogue(); }

    void pricesAndSum_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<bool>("priceShown");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("sum");
        // Prices show as the first price, then the second in brackets, with space-grouped
        // thousands and a decimal comma. The sum multiplies each by the quantity: 3 × 1 234,50 = 3
        // 703,50 and 3 × 1 500 = 4 500,00.
        QTest::newRow("priced") << 10 << QStringLiteral("3") << true << QStringLiteral("1 234,50 [1 500,00]")
                                << QStringLiteral("3 703,50 [4 500,00]");
        // 2000 × 650 = 1 300 000,00 and 2000 × 700 = 1 400 000,00, which shows grouping beyond the
        // thousands.
        QTest::newRow("thousands in the sum")
            << 11 << QStringLiteral("2000") << true << QStringLiteral("650,00 [700,00]")
            << QStringLiteral("1 300 000,00 [1 400 000,00]");
        // When both prices are 0, or the item has no price row, the price and its caption are
        // hidden while the sum still reads zeros.
        QTest::newRow("both prices 0")
            << 21 << QStringLiteral("7") << false << QString() << QStringLiteral("0,00 [0,00]");
        QTest::newRow("no price row")
            << 20 << QStringLiteral("4") << false << QString() << QStringLiteral("0,00 [0,00]");
        // A negative quantity is replaced by 0 in the field, so the sum falls to zero and not
        // below.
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

        // Setting the text recomputes the sum at once, without OK.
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
        // The field takes only digits, at most nine of them. From 12,5x1234567890 the comma and x
        // are dropped and 1,2,5,1,2,3,4,5,6 fill it, so any value fits in int.
        QTest::keyClicks(value, QStringLiteral("12,5x1234567890"));
        QCOMPARE(value->text(), QStringLiteral("125123456")); // digits only, at most nine
        QCOMPARE(d->quantity(), std::optional<int>(125123456));
        // The remains field can't be typed into; okRules fills it through setRemains.
        QVERIFY(child<QLineEdit>(d.get(), "Edit1")->isReadOnly());
    }

    // Exchange holds the direct analogs and Exchange2 the conditional ones, each by producer.
    void analogLists_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("direct");
        QTest::addColumn<QStringList>("conditional");
        QTest::addColumn<QString>("status");
        // Rows read producer, then number, and are sorted by producer; the status counts both
        // grids together, 2 + 2 = 4.
        QTest::newRow("direct and conditional")
            << 10 << QStringList{QStringLiteral("БЕТА KV-102"), QStringLiteral("ГАММА KV-101")}
            << QStringList{QStringLiteral("ВЕГА KV-104"), QStringLiteral("ДЕЛЬТА KV-103")}
            << QStringLiteral("Найдено замен: 4");
        // Item 23 has one direct analog and no conditional one, so the status reads 1.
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
        // The three visible columns take these captions in this order.
        QCOMPARE(exchange->displayCaption(0), QStringLiteral("Производитель"));
        QCOMPARE(exchange->displayCaption(1), QStringLiteral("Номер"));
        QCOMPARE(exchange->displayCaption(2), QStringLiteral("Описание"));
    }

    // Rows on the price list have the tooltip colour, or C0DCC0 as the current row; others are BFE4FF as
    // the current row and keep the grid's colours otherwise. Each colour comes with its text: black on the
    // pale ones, the tooltip's text on the tooltip colour.
    void analogColours() {
        auto d = dialogFor(10);
        auto* exchange = child<DataGrid>(d.get(), "Exchange");
        const QColor tooltip = d->palette().color(QPalette::ToolTipBase);
        QCOMPARE(exchange->value(0, QStringLiteral("num")).toString(),
                 QStringLiteral("KV-102")); // off the list
        QCOMPARE(exchange->value(1, QStringLiteral("num")).toString(), QStringLiteral("KV-101")); // on it

        // With the off-list row current, the on-list row shows the tooltip background with the
        // tooltip text colour.
        exchange->setCurrentRow(0);
        QCOMPARE(exchange->rowStyle(0).background, QColor(0xBF, 0xE4, 0xFF));
        QCOMPARE(exchange->rowStyle(1).background, tooltip);
        QCOMPARE(exchange->rowStyle(0).foreground, QColor(Qt::black));
        QCOMPARE(exchange->rowStyle(1).foreground, d->palette().color(QPalette::ToolTipText));
        // Making the on-list row current turns it C0DCC0, and the off-list row goes back to the
        // grid's own colours, which show as invalid colours.
        exchange->setCurrentRow(1);
        QVERIFY(!exchange->rowStyle(0).background.isValid());
        QCOMPARE(exchange->rowStyle(1).background, QColor(0xC0, 0xDC, 0xC0));
        // A row of the palette's background keeps the palette's text (black would vanish on a dark one).
        QVERIFY(!exchange->rowStyle(0).foreground.isValid());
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
        // Quantities up to the remains pass with no prompt, and a quantity equal to the remains
        // does not count as over.
        QTest::newRow("below remains") << "5"
                                       << "4" << false << QList<Answer>{} << QStringList{} << true;
        QTest::newRow("equal to remains") << "5"
                                          << "5" << false << QList<Answer>{} << QStringList{} << true;
        // A quantity over the remains asks a question: Yes accepts, and No leaves the dialog
        // unaccepted.
        QTest::newRow("over remains, go on")
            << "5"
            << "6" << false << QList<Answer>{Answer::Yes} << QStringList{over} << true;
        QTest::newRow("over remains, stay")
            << "5"
            << "6" << false << QList<Answer>{Answer::No} << QStringList{over} << false;
        // A remains that is not a number, or is empty, skips the comparison, and so does a
        // quantity that can't be read.
        QTest::newRow("remains not a number") << ">10"
                                              << "1000" << false << QList<Answer>{} << QStringList{} << true;
        QTest::newRow("no remains") << ""
                                    << "1000" << false << QList<Answer>{} << QStringList{} << true;
        QTest::newRow("unreadable quantity is not compared")
            << "5"
            << "" << false << QList<Answer>{} << QStringList{} << true;
        // A read-only basket refuses OK with an error even after Yes to the remains question, so
        // the remains check runs before the basket check.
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
        // Answers are queued before confirm, one per expected question, in order.
        for (Answer a : answers)
            scripted.then(a);
        m_shell->readOnly = readOnly;
        auto d = dialogFor(10);
        d->setRemains(remains);
        setText(d.get(), "value", qty);
        // confirm runs the OK checks without showing the dialog, and the result stays unaccepted
        // when a check fails.
        d->confirm();
        QCOMPARE(promptTexts(scripted), prompts);
        for (const auto& r : scripted.records()) {
            // Tells the remains question from the read-only error by its opening words.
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
        // Only the last two rows meet every condition, so only they are asked; Yes starts a new
        // order without the chooser, and No runs the chooser once.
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
        // Inserts drafts with ids 1 up to drafts; with 0 the loop adds none and only the sent row
        // remains.
        for (int i = 0; i < drafts; ++i)
            m_catalogue->connection.execute(QStringLiteral("insert into ZAKAZ (ID, STATUS) values (:ID, 0)"),
                                            {{QStringLiteral("ID"), i + 1}});
        m_shell->draftChooser = chooser;
        if (!basketEmpty) {
            // A line of another item makes the basket non-empty, which on its own suppresses the
            // offer.
            const Item other = item(13);
            m_shell->basket().setQuantity(&other, 1);
        }
        ScriptedPrompts scripted;
        for (Answer a : answers)
            scripted.then(a);
        auto d = dialogFor(10);
        setText(d.get(), "value", QStringLiteral("1"));
        d->confirm();
        // The offer never blocks OK: the dialog is accepted whatever the answer.
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(scripted.count(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(scripted.last().text, QStringLiteral("Начать новый заказ?"));
            QCOMPARE(scripted.last().caption, QStringLiteral("Вопрос"));
            QCOMPARE(scripted.last().buttons, Prompts::Buttons::YesNo);
        }
        QCOMPARE(m_shell->chooserRuns, chooserRuns);
        // basketChanged is true exactly when the chooser ran.
        QCOMPARE(d->basketChanged(), chooserRuns > 0);
    }

    // Enter in the quantity moves to the note; Enter in the note reaches OK and presses it; F2 presses OK.
    void keys() {
        ScriptedPrompts scripted;
        auto d = dialogFor(10);
        // 3 is shown first, so the typed 7 proves that the old text is replaced.
        d->setValue(3);
        d->show();
        d->activateWindow();
        // Key clicks go to the focused widget of the active window, so the test waits until the
        // dialog is active before typing.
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
        // F2 is sent to the conditional grid's view rather than the dialog, so it works with focus
        // deep inside the dialog.
        QTest::keyClick(child<DataGrid>(again.get(), "Exchange2")->view(), Qt::Key_F2);
        QVERIFY(!again->isVisible());
        QCOMPARE(again->result(), int(QDialog::Accepted));
        QCOMPARE(scripted.count(), 0);
    }

    // An analog off the price list is refused; without a selection the dialog says so; the selection is
    // dropped when the dialog closes.
    void analogRefusals() {
        ScriptedPrompts scripted;
        auto d = dialogFor(10);
        // Nothing is selected yet, so this only prompts.
        d->addSelectedAnalog();
        QCOMPARE(promptTexts(scripted), QStringList{QStringLiteral("Артикул не выбран")});

        auto* exchange = child<DataGrid>(d.get(), "Exchange");
        QCOMPARE(exchange->value(0, QStringLiteral("num")).toString(), QStringLiteral("KV-102"));
        // The selection comes from a grid and a row; row 0 of Exchange is KV-102, which is off the
        // price list.
        d->selectAnalog(exchange, 0);
        QVERIFY(d->selectedAnalog());
        QCOMPARE(d->selectedAnalog()->name, QStringLiteral("БЕТА"));
        d->addSelectedAnalog();
        QCOMPARE(scripted.last().text, QStringLiteral("Товар KV-102 отсутствует в прайсе!"));
        QCOMPARE(scripted.last().icon, Icon::Information);
        // The refusal adds nothing and leaves basketChanged false.
        QVERIFY(m_shell->basket().isEmpty());
        QVERIFY(!d->basketChanged());

        // Rejecting clears the held selection.
        d->reject();
        QVERIFY(!d->selectedAnalog());
    }
};

QTEST_MAIN(TstQuantityDialog)
#include "tst_quantitydialog.moc"
