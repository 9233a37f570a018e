/*
 * Drives PriceFilterDialog and PriceFindDialog through their widgets with Qt Test. It checks the
 * layout, the operator and pick lists and their defaults, the SQL condition text and named
 * parameters built on OK, the keys that step or accept, where focus lands on activation, and the
 * refusal of prices that are not numbers. FilterFixture supplies the shared catalogue
 * (m_catalogue) and the connection (m_conn) that selectedIds queries. The catalogue is created
 * once before the first test and dropped after the last. Each test builds its own dialog.
 */
#include "FilterFixture.h"
#include "support/ScriptedPrompts.h"

#include "price/FilterClause.h"
#include "price/ui/PriceFilterDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using Icon = Prompts::Icon;

namespace {

// Searches all descendants, not only direct children, and returns the first label whose text
// matches exactly. It returns nullptr when no label matches, so the caller's QVERIFY2 can name the
// missing label.
QLabel* labelFor(QWidget* dialog, const QString& text) {
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// Collects the item texts in list order. Callers compare the result with a list or join it with
// commas; a two-item list "=" and "<>" joins to "=,<>". An empty combo gives an empty list.
QStringList items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Selects an item by its exact, case-sensitive text. If the text is absent, the failure is
// recorded with the text as its message and the selection stays unchanged.
void pick(QComboBox* combo, const QString& text) {
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
}

} // namespace

// The filter dialog and the find dialog on the same form: layout, pick lists, keys, focus, refusals.
class TstFilterDialog : public QObject, public FilterFixture {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before any test, so every test sees the same catalogue and the same connection.
    void initTestCase() { createCatalogue(); }
    void cleanupTestCase() { dropCatalogue(); }

    // Checks the form before any input: fixed size (minimum equals maximum), a tool window, one
    // row per field, and empty results.
    void formAndDefaults() {
        PriceFilterDialog dlg(*m_catalogue);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Параметры выборки"));
        QCOMPARE(dlg.size(), QSize(464, 256));
        QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
        QCOMPARE(dlg.windowType(), Qt::Tool);

        // Expected operator lists: text rows allow substring and null tests, price rows also allow
        // ordering comparisons.
        const QString text = "=,<>,~,пусто";
        const QString number = "=,<>,<,>,<=,>=,пусто";
        // Each row names its bold caption, its operator combo, the expected operators joined by
        // commas, the default operator and the widget holding the value.
        const struct {
            const char* label;
            QComboBox* op;
            QString ops;
            QString def;
            QWidget* value;
        } rows[] = {
            {"№", dlg.numberOperator, text, "~", dlg.numberEdit},
            {"Описание", dlg.descrOperator, text, "~", dlg.descrEdit},
            {"Цена Розничная", dlg.retailPriceOperator, number, "=", dlg.retailPriceEdit},
            {"Цена со скидкой", dlg.discountPriceOperator, number, "=", dlg.discountPriceEdit},
            {"Производитель", dlg.producerOperator, "=,<>", "=", dlg.producerCombo},
            {"Группа скидок", dlg.discountGroupOperator, "=,<>", "=", dlg.discountGroupCombo},
            {"Остаток", dlg.remainsOperator, "=", "=", dlg.remainsCombo},
        };
        // Starts below any real top (tops are 0 or more) so that the first row passes the
        // strictly-rising check.
        int previousTop = -1;
        for (const auto& row : rows) {
            QLabel* label = labelFor(&dlg, row.label);
            QVERIFY2(label, row.label);
            QVERIFY(label->font().bold());
            QCOMPARE(items(row.op).join(','), row.ops);
            QCOMPARE(row.op->currentText(), row.def);
            QVERIFY(!row.op->isEditable());
            // The object names must resolve to these very widgets, because the key and focus tests
            // look widgets up by name.
            QCOMPARE(dlg.findChild<QWidget*>(row.op->objectName()), row.op);
            QCOMPARE(dlg.findChild<QWidget*>(row.value->objectName()), row.value);
            // Operator list left of its value, rows top to bottom.
            QVERIFY(row.op->geometry().right() < row.value->geometry().left());
            // Tops must rise strictly, so no two rows share a line and their order matches the
            // table.
            QVERIFY(row.op->geometry().top() > previousTop);
            previousTop = row.op->geometry().top();
            QVERIFY(dlg.rect().contains(row.value->geometry()));
        }
        QCOMPARE(dlg.numberOperator->toolTip(),
                 QString("= - равно\n<> - неравно\n~ - подмножество\nпусто - null"));
        QCOMPARE(dlg.retailPriceOperator->toolTip(),
                 QString("= - равно\n<> - неравно\n< - меньше\n> - больше\n<= - меньше, либо равно\n"
                         ">= - больше, либо равно\nпусто - null"));
        QCOMPARE(dlg.producerOperator->toolTip(), QString("= - равно\n<> - неравно"));
        QCOMPARE(dlg.remainsOperator->toolTip(), QString("= - равно"));
        QCOMPARE(dlg.numberEdit->maxLength(), 50);
        QCOMPARE(dlg.descrEdit->maxLength(), 50);

        // Pick lists: the data module's lists, nothing picked, pick only.
        QCOMPARE(items(dlg.producerCombo), m_catalogue->producerList);
        QCOMPARE(items(dlg.discountGroupCombo), m_catalogue->discountGroupList);
        QCOMPARE(items(dlg.remainsCombo), m_catalogue->remainsList());
        // A producer name containing an apostrophe must be present, so the list comparison above
        // covers such names shown unchanged.
        QVERIFY(m_catalogue->producerList.contains("Д'Арко"));
        for (QComboBox* pickList : {dlg.producerCombo, dlg.discountGroupCombo, dlg.remainsCombo}) {
            // Index -1 means nothing is picked when the form opens.
            QCOMPARE(pickList->currentIndex(), -1);
            QVERIFY(!pickList->isEditable());
        }

        QCOMPARE(dlg.clause(), QString());
        QVERIFY(dlg.clauseParams().isEmpty());
        QVERIFY(!dlg.anyCondition());

        // The price-change condition below the rows, unchecked, whole on the form.
        QCOMPARE(dlg.priceChangedCheck->text(), QString("Изменилась цена с последнего обновления"));
        QVERIFY(!dlg.priceChangedCheck->isChecked());
        // The check box lies between the last row and the group box and is wide enough for its
        // whole caption.
        QVERIFY(dlg.priceChangedCheck->geometry().top() > previousTop);
        QVERIFY(dlg.priceChangedCheck->geometry().bottom() < dlg.connectorGroup->geometry().top());
        QVERIFY(dlg.priceChangedCheck->width() >= dlg.priceChangedCheck->sizeHint().width());
        dlg.priceChangedCheck->setChecked(true);
        // With only the check box set, OK still counts as a condition. The clause is the opening "
        // AND (" followed by the fixture's price-changed condition.
        dlg.okButton->click();
        QCOMPARE(dlg.result(), PriceFilterDialog::kConditionResult);
        QCOMPARE(dlg.clause(), " AND (" + priceChangedCondition());
        // Clearing unchecks the box. Show is called again because the OK click hid the dialog.
        dlg.clearButton->click();
        QVERIFY(!dlg.priceChangedCheck->isChecked());
        dlg.show();

        QCOMPARE(dlg.connectorGroup->title(), QString("Дополнительные условия"));
        QCOMPARE(dlg.andButton->text(), QString("И"));
        QCOMPARE(dlg.orButton->text(), QString("ИЛИ"));
        QVERIFY(dlg.andButton->isChecked());
        QVERIFY(dlg.andButton->geometry().right() < dlg.orButton->geometry().left());
        QCOMPARE(dlg.okButton->text(), QString("OK"));
        QCOMPARE(dlg.cancelButton->text(), QString("Отмена"));
        QCOMPARE(dlg.clearButton->text(), QString("Очистить"));

    }

    // The list is changed only while the dialog is built, then restored before the comparison. A
    // failing QCOMPARE would return early, so restoring first keeps other tests on the shared
    // catalogue unaffected.
    void pickListsAreCopiedAtCreation() {
        const QStringList saved = m_catalogue->producerList;
        m_catalogue->producerList = QStringList{"Один", "Два"};
        PriceFilterDialog dlg(*m_catalogue);
        m_catalogue->producerList = saved;
        QCOMPARE(items(dlg.producerCombo), (QStringList{"Один", "Два"}));
    }

    // The find dialog has its own title but the same size, object names, OK result (111) and
    // clause format. Its clause selects only row 11 for number A1.
    void findDialogIsTheSameForm() {
        PriceFindDialog find(*m_catalogue);
        QCOMPARE(find.windowTitle(), QString("Поиск"));
        QCOMPARE(find.size(), QSize(464, 256));
        QVERIFY(find.findChild<QLineEdit*>("Edit6"));
        find.show();
        find.numberOperator->setCurrentText("=");
        find.numberEdit->setText("A1");
        find.okButton->click();
        QCOMPARE(find.result(), 111);
        QCOMPARE(find.clause(), QString(" AND (I.NUM=:F1"));
        QCOMPARE(selectedIds(*m_conn, find.clause(), find.clauseParams()), QList<int>{11});
    }

    // The three example filters entered in the dialog, applied to the catalogue.
    void dialogExamples() {
        // One dialog is reused for three filters. clear() and show() between them reset the
        // entries and reopen the form that OK hid.
        PriceFilterDialog dlg(*m_catalogue);

        dlg.show();
        // "<>" with the picked producer gives I.PROD_NAME<>:F1, bound to the name. Rows 11 and 12
        // come back.
        dlg.producerOperator->setCurrentText("<>");
        pick(dlg.producerCombo, "Алтера");
        dlg.okButton->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), PriceFilterDialog::kConditionResult);
        QCOMPARE(dlg.clause(), QString(" AND (I.PROD_NAME<>:F1"));
        QCOMPARE(boundInOrder(dlg.clauseParams()), QVariantList{"Алтера"});
        QCOMPARE(dlg.connector(), QString(" AND "));
        QVERIFY(dlg.anyCondition());
        QCOMPARE(selectedIds(*m_conn, dlg.clause(), dlg.clauseParams()), (QList<int>{11, 12}));

        dlg.clear();
        dlg.show();
        // Description keeps its default "~", which becomes LIKE with the text wrapped in percent
        // signs, "болт" to "%болт%". The description condition comes first and takes F1, although
        // the number row sits higher on the form.
        dlg.descrEdit->setText("болт");
        dlg.numberOperator->setCurrentText("=");
        dlg.numberEdit->setText("A1");
        // The OR button joins the conditions with OR. The opening " AND (" is unchanged, and
        // connector() reports " OR ".
        dlg.orButton->setChecked(true);
        dlg.okButton->click();
        QCOMPARE(dlg.result(), 111);
        QCOMPARE(dlg.clause(), QString(" AND (I.DESCR LIKE :F1 OR I.NUM=:F2"));
        QCOMPARE(boundInOrder(dlg.clauseParams()), (QVariantList{"%болт%", "A1"}));
        QCOMPARE(dlg.connector(), QString(" OR "));
        QCOMPARE(selectedIds(*m_conn, dlg.clause(), dlg.clauseParams()), (QList<int>{11, 14}));

        dlg.clear();
        dlg.show();
        dlg.retailPriceOperator->setCurrentText(">=");
        // A decimal comma is accepted. "12,5" is bound as a double 12.5, not as text, and rows 10,
        // 11, 13 and 14 match.
        dlg.retailPriceEdit->setText("12,5");
        dlg.okButton->click();
        QCOMPARE(dlg.result(), 111);
        QCOMPARE(dlg.clause(), QString(" AND (OI.PRICE>=:F1"));
        QCOMPARE(dlg.clauseParams().value("F1").typeId(), QMetaType::Double);
        QCOMPARE(dlg.clauseParams().value("F1").toDouble(), 12.5);
        QCOMPARE(selectedIds(*m_conn, dlg.clause(), dlg.clauseParams()), (QList<int>{10, 11, 13, 14}));
    }

    void execReturns111OnlyWithACondition() {
        PriceFilterDialog dlg(*m_catalogue);
        // exec() blocks in its own event loop, so the clicks are queued with a zero timer and run
        // once that loop starts.
        QTimer::singleShot(0, &dlg, [&] {
            pick(dlg.remainsCombo, ">50");
            dlg.okButton->click();
        });
        // A remains pick is a condition, so exec returns 111 rather than Accepted.
        QCOMPARE(dlg.exec(), 111);
        QCOMPARE(dlg.clause(), QString(" AND (OI.OST=:F1"));

        // Cancel keeps the last clause and the entries.
        QTimer::singleShot(0, &dlg, [&] { dlg.cancelButton->click(); });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QCOMPARE(dlg.clause(), QString(" AND (OI.OST=:F1"));
        QCOMPARE(dlg.remainsCombo->currentText(), QString(">50"));
        QVERIFY(dlg.anyCondition());

        // OK with nothing filled: the cancel result and an empty clause.
        QTimer::singleShot(0, &dlg, [&] {
            dlg.remainsCombo->setCurrentIndex(-1);
            dlg.okButton->click();
        });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QCOMPARE(dlg.clause(), QString());
        QVERIFY(dlg.clauseParams().isEmpty());
        QVERIFY(!dlg.anyCondition());
    }

    // The lists hold a blank entry for NULL producers and groups; picking it sets no condition.
    void blankPickIsNoCondition() {
        // Index 0 of the producer list is the blank entry. Picking it and pressing OK counts as no
        // condition, so the result is Rejected.
        PriceFilterDialog dlg(*m_catalogue);
        QCOMPARE(dlg.producerCombo->itemText(0), QString());
        dlg.show();
        dlg.producerCombo->setCurrentIndex(0);
        dlg.okButton->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!dlg.anyCondition());
    }

    void clearRestoresDefaultsAndKeepsTheClause() {
        PriceFilterDialog dlg(*m_catalogue);
        dlg.show();
        // Fills every row with a non-default operator and value and selects OR, so that clearing
        // has something to reset in each row.
        dlg.numberOperator->setCurrentText("=");
        dlg.numberEdit->setText("A1");
        dlg.descrOperator->setCurrentText("<>");
        dlg.descrEdit->setText("x");
        dlg.retailPriceOperator->setCurrentText("<");
        dlg.retailPriceEdit->setText("5");
        dlg.discountPriceOperator->setCurrentText("пусто");
        dlg.discountPriceEdit->setText("1");
        dlg.producerOperator->setCurrentText("<>");
        pick(dlg.producerCombo, "Нордмаш");
        dlg.discountGroupOperator->setCurrentText("<>");
        pick(dlg.discountGroupCombo, "Масла");
        pick(dlg.remainsCombo, "5");
        dlg.orButton->setChecked(true);
        dlg.okButton->click();
        QCOMPARE(dlg.result(), 111);
        const QString clause = dlg.clause();
        // Only the start is pinned. Number "=" A1 is filled, yet the clause begins with the
        // description condition, and the price condition takes F2.
        QVERIFY(clause.startsWith(" AND (I.DESCR<>:F1 OR OI.PRICE<:F2"));

        dlg.show();
        // The Clear button resets the entries without closing the dialog.
        dlg.clearButton->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.numberOperator->currentText(), QString("~"));
        QCOMPARE(dlg.descrOperator->currentText(), QString("~"));
        QCOMPARE(dlg.retailPriceOperator->currentText(), QString("="));
        QCOMPARE(dlg.discountPriceOperator->currentText(), QString("="));
        QCOMPARE(dlg.producerOperator->currentText(), QString("="));
        QCOMPARE(dlg.discountGroupOperator->currentText(), QString("="));
        QCOMPARE(dlg.remainsOperator->currentText(), QString("="));
        for (QLineEdit* edit : {dlg.numberEdit, dlg.descrEdit, dlg.retailPriceEdit, dlg.discountPriceEdit})
            QCOMPARE(edit->text(), QString());
        for (QComboBox* pickList : {dlg.producerCombo, dlg.discountGroupCombo, dlg.remainsCombo})
            QCOMPARE(pickList->currentIndex(), -1);
        QVERIFY(dlg.andButton->isChecked());
        QVERIFY(!dlg.anyCondition());
        // Clearing resets the inputs only. The clause from the last OK stays until the next OK.
        QCOMPARE(dlg.clause(), clause);
        // buildFilterClause over the cleared input agrees with anyCondition() that nothing is set.
        QVERIFY(!buildFilterClause(dlg.input()).anyCondition);
    }

    void numberFieldDropsSpaces() {
        PriceFilterDialog dlg(*m_catalogue);
        dlg.show();
        dlg.numberEdit->setFocus();
        // Spaces typed into the number field are dropped, so "A 1 2" becomes "A12".
        QTest::keyClicks(dlg.numberEdit, "A 1 2");
        QCOMPARE(dlg.numberEdit->text(), QString("A12"));
        dlg.numberEdit->setCursorPosition(1);
        // A space rejected in the middle leaves the text unchanged and the cursor at 1.
        QTest::keyClick(dlg.numberEdit, Qt::Key_Space);
        QCOMPARE(dlg.numberEdit->text(), QString("A12"));
        QCOMPARE(dlg.numberEdit->cursorPosition(), 1);
        // Text set through setNumberText loses its spaces too: "AB 12 3 " becomes "AB123".
        dlg.setNumberText("AB 12 3 ");
        QCOMPARE(dlg.numberEdit->text(), QString("AB123"));
        // Other text fields keep their spaces.
        QTest::keyClicks(dlg.descrEdit, "Bolt M8");
        QCOMPARE(dlg.descrEdit->text(), QString("Bolt M8"));
    }

    // editingFinished is emitted directly, so the formatting is checked without showing the dialog
    // or moving focus.
    void priceFieldsShowTheirFormat() {
        PriceFilterDialog dlg(*m_catalogue);
        dlg.retailPriceEdit->setText("1234.5");
        Q_EMIT dlg.retailPriceEdit->editingFinished();
        // The value is reformatted with a space between thousands and a decimal comma: 1234.5
        // becomes "1 234,5".
        QCOMPARE(dlg.retailPriceEdit->text(), QString("1 234,5"));
        dlg.discountPriceEdit->setText("7,123456");
        Q_EMIT dlg.discountPriceEdit->editingFinished();
        // The value is rounded to four decimals: 7.123456 becomes "7,1235".
        QCOMPARE(dlg.discountPriceEdit->text(), QString("7,1235"));
        // Text that is not a number stays for the refusal on OK.
        dlg.discountPriceEdit->setText("abc");
        Q_EMIT dlg.discountPriceEdit->editingFinished();
        QCOMPARE(dlg.discountPriceEdit->text(), QString("abc"));
    }

    void stepKeys_data() {
        // Each row gives a focused widget, a key, and the object name expected to hold focus
        // afterwards.
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("next");
        // Pairs of a field and the widget that should receive focus after it, by object name.
        const std::pair<const char*, const char*> steps[] = {
            {"Edit6", "ComboBox1"},   {"Edit1", "ComboBox2"},       {"Edit2", "ComboBox5"},
            {"Edit5", "ComboBox3_1"}, {"ComboBox3", "ComboBox4_1"}, {"ComboBox4", "ComboBox7_1"},
        };
        // Four rows per pair. Return, keypad Enter and Down move on to the paired widget, while Up
        // leaves focus where it was.
        for (const auto& [field, next] : steps) {
            QTest::addRow("%s Enter", field) << field << int(Qt::Key_Return) << next;
            QTest::addRow("%s keypad Enter", field) << field << int(Qt::Key_Enter) << next;
            QTest::addRow("%s Down", field) << field << int(Qt::Key_Down) << next;
            QTest::addRow("%s Up", field) << field << int(Qt::Key_Up) << field;
        }
    }

    void stepKeys() {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(QString, next);
        PriceFilterDialog dlg(*m_catalogue);
        dlg.show();
        // Keyboard focus lands only in an active window, so the test waits for activation before
        // sending keys.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // The producer and group lists get a pick, so the check below can prove that arrow keys
        // leave a real selection alone.
        pick(dlg.producerCombo, "Нордмаш");
        pick(dlg.discountGroupCombo, "Масла");
        auto* widget = dlg.findChild<QWidget*>(field);
        widget->setFocus();
        auto* combo = qobject_cast<QComboBox*>(widget);
        // Line edits have no index; -1 marks that no index check applies.
        const int index = combo ? combo->currentIndex() : -1;

        QTest::keyClick(widget, Qt::Key(key));
        QCOMPARE(dlg.focusWidget()->objectName(), next);
        QVERIFY(dlg.isVisible());
        if (combo) // arrows neither change the pick nor open the list
            QCOMPARE(combo->currentIndex(), index);
    }

    void okKeys_data() {
        // F2 acts as OK from any widget listed here. Return acts as OK only in the remains list,
        // the last row.
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::newRow("F2 in the number field") << "Edit6" << int(Qt::Key_F2);
        QTest::newRow("F2 in an operator list") << "ComboBox2" << int(Qt::Key_F2);
        QTest::newRow("F2 on the radio group") << "rbAnd" << int(Qt::Key_F2);
        QTest::newRow("F2 on Очистить") << "btnClear" << int(Qt::Key_F2);
        QTest::newRow("Enter in the remains list") << "ComboBox7" << int(Qt::Key_Return);
    }

    void okKeys() {
        QFETCH(QString, field);
        QFETCH(int, key);
        PriceFilterDialog dlg(*m_catalogue);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // A remains pick guarantees that OK finds a condition, so the dialog closes with 111 and
        // the clause OI.OST=:F1 bound to "5".
        pick(dlg.remainsCombo, "5");
        auto* widget = dlg.findChild<QWidget*>(field);
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key(key));
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), 111);
        QCOMPARE(dlg.clause(), QString(" AND (OI.OST=:F1"));
        QCOMPARE(dlg.clauseParams().value("F1").toString(), QString("5"));
    }

    void focusOnActivation_data() {
        // Focus goes to the first filled field in the order number, description, retail,
        // discounted, producer, group, remains. When nothing is filled it goes to the number
        // field.
        QTest::addColumn<QStringList>("filled");
        QTest::addColumn<QString>("focus");
        QTest::newRow("nothing") << QStringList{} << "Edit6";
        QTest::newRow("number before all") << QStringList{"Edit6", "Edit1", "ComboBox7"} << "Edit6";
        QTest::newRow("description before prices") << QStringList{"Edit1", "Edit2", "Edit5"} << "Edit1";
        QTest::newRow("retail before discounted") << QStringList{"Edit5", "Edit2"} << "Edit2";
        QTest::newRow("discounted before producer") << QStringList{"Edit5", "ComboBox3"} << "Edit5";
        QTest::newRow("producer before group") << QStringList{"ComboBox3", "ComboBox4"} << "ComboBox3";
        QTest::newRow("group before remains") << QStringList{"ComboBox7", "ComboBox4"} << "ComboBox4";
        QTest::newRow("remains alone") << QStringList{"ComboBox7"} << "ComboBox7";
    }

    void focusOnActivation() {
        QFETCH(QStringList, filled);
        QFETCH(QString, focus);
        PriceFilterDialog dlg(*m_catalogue);
        // The show/hide pair fills the stock list and makes the later show a fresh activation.
        dlg.show(); // the stock pick list is filled when the dialog is first shown
        dlg.hide();
        for (const QString& name : filled) {
            if (auto* edit = dlg.findChild<QLineEdit*>(name))
                edit->setText("12");
            else {
                auto* combo = dlg.findChild<QComboBox*>(name);
                // The last item is taken because index 0 holds the blank entry, which would count
                // as unfilled.
                combo->setCurrentIndex(combo->count() - 1);
            }
        }
        // Focus is placed elsewhere first, so only the activation rule can move it to the expected
        // widget.
        dlg.numberEdit->setFocus(); // wherever the focus was before, the rule decides
        dlg.cancelButton->setFocus();
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.focusWidget()->objectName(), focus);
        // A line edit that receives focus also gets its whole text selected.
        if (auto* edit = qobject_cast<QLineEdit*>(dlg.focusWidget()))
            QCOMPARE(edit->selectedText(), edit->text());
    }

    // After OK, showing the dialog again applies the same focus rule: the filled description gets
    // focus with its text selected.
    void refocusesWhenShownAgain() {
        PriceFilterDialog dlg(*m_catalogue);
        dlg.show();
        dlg.descrEdit->setText("болт");
        dlg.okButton->click();
        QCOMPARE(dlg.result(), 111);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        QCOMPARE(dlg.focusWidget(), dlg.descrEdit);
        QCOMPARE(dlg.descrEdit->selectedText(), QString("болт"));
    }

    void priceThatIsNotANumberIsRefused_data() {
        // Each row names a price field and the warning expected for the text "12,5 руб". The
        // warning quotes the field caption and the entered text.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("retail") << "Edit2"
                                << "В поле \"Цена Розничная\" должно быть число, а введено \"12,5 руб\".";
        QTest::newRow("discounted")
            << "Edit5"
            << "В поле \"Цена со скидкой\" должно быть число, а введено \"12,5 руб\".";
    }

    void priceThatIsNotANumberIsRefused() {
        QFETCH(QString, field);
        QFETCH(QString, message);
        // Created before the dialog; it records each prompt the dialog raises, and count() and
        // last() read that record.
        ScriptedPrompts prompts;
        PriceFilterDialog dlg(*m_catalogue);

        // A previous filter stays as it was.
        dlg.show();
        // A valid first filter gives a stored clause, so the test can check that a refused OK
        // leaves it untouched.
        dlg.descrEdit->setText("болт");
        dlg.okButton->click();
        QCOMPARE(dlg.clause(), QString(" AND (I.DESCR LIKE :F1"));

        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        auto* edit = dlg.findChild<QLineEdit*>(field);
        edit->setText("12,5 руб");
        // Focus is moved away first, so the check below shows that the refusal returns focus to
        // the bad field.
        dlg.cancelButton->setFocus();
        dlg.okButton->click();
        // Exactly one warning appears, the dialog stays open, and the old clause and its F1 value
        // stay as before.
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, message);
        QCOMPARE(prompts.last().icon, Icon::Warning);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.clause(), QString(" AND (I.DESCR LIKE :F1"));
        QCOMPARE(dlg.clauseParams().value("F1").toString(), QString("%болт%"));
        QCOMPARE(dlg.focusWidget(), edit);
        QCOMPARE(edit->selectedText(), QString("12,5 руб"));

        // Corrected, the same OK goes through.
        edit->setText("12,5");
        // The description text is still present, so it keeps F1 and the corrected price becomes F2
        // as 12.5. No second warning is raised.
        dlg.okButton->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), 111);
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(dlg.clauseParams().value("F2").toDouble(), 12.5);
    }
};

// QTEST_MAIN provides main(), which creates the application object and runs every private slot as
// a test. The class is declared in this .cpp with Q_OBJECT, so the generated moc file is included
// below.
QTEST_MAIN(TstFilterDialog)
#include "tst_filterdialog.moc"
