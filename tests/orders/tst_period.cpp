/*
 * Tests PeriodDialog through its widgets, which are found by object name, and through
 * choosePeriod. choosePeriod takes a first and a last date by reference and returns whether the
 * user accepted. Tests that need the open dialog register a body with onNextDialog before calling
 * choosePeriod, and the body acts on the dialog while choosePeriod waits. ScriptedPrompts records
 * any message box the dialog raises, so its count and texts can be checked. While the days box is
 * ticked it takes over the end date, which becomes begin plus the count.
 */
#include "support/DialogDriver.h"
#include "support/ScriptedPrompts.h"

#include "orders/ui/PeriodDialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using Icon = Prompts::Icon;

namespace {

// Searches all descendants by type and object name, and returns null when nothing matches.
template <typename T> T* child(QWidget& w, const char* name) {
    return w.findChild<T*>(QLatin1String(name));
}

// Each accessor ties a role to the object name the dialog gives that widget, so only these lines
// change if a name does.
QDateEdit* begin(QWidget& d) {
    return child<QDateEdit>(d, "DEBeg");
}
QDateEdit* end(QWidget& d) {
    return child<QDateEdit>(d, "DEEnd");
}
QCheckBox* justAdd(QWidget& d) {
    return child<QCheckBox>(d, "ChBJustAdd");
}
QSpinBox* days(QWidget& d) {
    return child<QSpinBox>(d, "SpEdit");
}
void pressOk(QWidget& d) {
    child<QPushButton>(d, "btOK")->click();
}

} // namespace

class TstPeriod : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks the initial state: the days box starts at its minimum of 1 and is disabled while the
    // tick is clear, which leaves the end date editable.
    void controls() {
        PeriodDialog d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Неровный период"));
        QVERIFY(begin(d)->calendarPopup());
        QVERIFY(end(d)->calendarPopup());
        QCOMPARE(begin(d)->toolTip(),
                 QStringLiteral("Начало промежутка видимости\n(операции за этот день будут показываться)"));
        QCOMPARE(
            end(d)->toolTip(),
            QStringLiteral("Конец промежутка видимости\n(операции за этот день уже не будут показываться)"));
        QCOMPARE(days(d)->toolTip(), QStringLiteral("Сколько дней прибавлять"));
        QCOMPARE(justAdd(d)->text(), QStringLiteral("Прибавить дней :"));
        QCOMPARE(days(d)->minimum(), 1);
        QCOMPARE(days(d)->maximum(), 1000);
        QCOMPARE(days(d)->value(), 1);
        QVERIFY(!justAdd(d)->isChecked());
        QVERIFY(!days(d)->isEnabled());
        QVERIFY(end(d)->isEnabled());
        auto* cancel = child<QPushButton>(d, "btCancel");
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
    }

    // Ticking hands the end over to the number of days; clearing gives it back, keeping the counted date.
    void justAddSwitchesTheEnd() {
        PeriodDialog d;
        begin(d)->setDate(QDate(2024, 3, 1));
        end(d)->setDate(QDate(2024, 3, 5));

        // Ticking recounts the end at once from begin plus the box's current 1: 1 March + 1 = 2
        // March, and the 5 March set before is discarded.
        justAdd(d)->setChecked(true);
        QVERIFY(days(d)->isEnabled());
        QVERIFY(!end(d)->isEnabled());
        QCOMPARE(end(d)->date(), QDate(2024, 3, 2));

        // Changing either the count or the begin moves the end: 1 March + 7 = 8 March, then 30
        // April + 7 = 7 May across the month boundary.
        days(d)->setValue(7);
        QCOMPARE(end(d)->date(), QDate(2024, 3, 8));
        begin(d)->setDate(QDate(2024, 4, 30));
        QCOMPARE(end(d)->date(), QDate(2024, 5, 7));

        // Clearing the tick leaves the last counted date, 7 May, in place rather than restoring 5
        // March.
        justAdd(d)->setChecked(false);
        QVERIFY(!days(d)->isEnabled());
        QVERIFY(end(d)->isEnabled());
        QCOMPARE(end(d)->date(), QDate(2024, 5, 7));
        // Without the tick the end no longer follows.
        begin(d)->setDate(QDate(2024, 5, 1));
        days(d)->setValue(20);
        QCOMPARE(end(d)->date(), QDate(2024, 5, 7));
    }

    // Each row adds count days to start, and the last row uses the box's maximum: 2024 has 366
    // days and 2025 another 365, so the remaining 269 days from 1 January 2026 land on 27
    // September.
    void addedDays_data() {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("ten days from 1 March") << QDate(2023, 3, 1) << 10 << QDate(2023, 3, 11);
        QTest::newRow("leap day") << QDate(2024, 2, 28) << 1 << QDate(2024, 2, 29);
        QTest::newRow("over the new year") << QDate(2023, 12, 25) << 10 << QDate(2024, 1, 4);
        QTest::newRow("largest count") << QDate(2024, 1, 1) << 1000 << QDate(2026, 9, 27);
    }
    void addedDays() {
        QFETCH(QDate, start);
        QFETCH(int, count);
        QFETCH(QDate, expected);
        ScriptedPrompts prompts;
        QDate first = start;
        // The end is seeded 30 days before the start, so the expected end can only come from the
        // count. No prompt is expected, so the order check looks at the counted end and not the
        // seeded one.
        QDate last = start.addDays(-30);
        // The body runs once the dialog is open inside choosePeriod, and it must close the dialog,
        // here through OK.
        onNextDialog<PeriodDialog>([count](PeriodDialog& d) {
            justAdd(d)->setChecked(true);
            days(d)->setValue(count);
            pressOk(d);
        });
        PeriodDialog d;
        // On OK, choosePeriod returns true and writes both dates back; the start is unchanged
        // because the body never touches it.
        QVERIFY(d.choosePeriod(first, last));
        QCOMPARE(first, start);
        QCOMPARE(last, expected);
        QCOMPARE(prompts.count(), 0);
    }

    // A start after the end is refused and the dialog waits; an equal end is then accepted (by F2).
    void startAfterEndRefused() {
        ScriptedPrompts prompts;
        bool stayedOpen = false;
        onNextDialog<PeriodDialog>([&](PeriodDialog& d) {
            QCOMPARE(begin(d)->date(), QDate(2024, 3, 10));
            QCOMPARE(end(d)->date(), QDate(2024, 3, 9));
            pressOk(d);
            // Captured right after OK: a refused OK must leave the dialog shown and not yet
            // accepted.
            stayedOpen = d.isVisible() && d.result() == QDialog::Rejected;
            end(d)->setDate(QDate(2024, 3, 10));
            // F2 is sent as a key event to the dialog, so the test first waits until the dialog is
            // the active window again.
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QTest::keyClick(&d, Qt::Key_F2);
        });
        PeriodDialog d;
        QDate first(2024, 3, 10);
        QDate last(2024, 3, 9);
        QVERIFY(d.choosePeriod(first, last));
        QVERIFY(stayedOpen);
        // There is only one prompt, from the refused first OK; the equal dates pass, so a begin
        // equal to the end is a valid period.
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().text, QStringLiteral("Дата начала должна быть меньше даты конца!"));
        QCOMPARE(prompts.last().caption, QStringLiteral("Velotrix"));
        QCOMPARE(prompts.last().icon, Icon::Information);
        QCOMPARE(first, QDate(2024, 3, 10));
        QCOMPARE(last, QDate(2024, 3, 10));
    }

    void cancelLeavesDates() {
        ScriptedPrompts prompts;
        onNextDialog<PeriodDialog>([](PeriodDialog& d) {
            begin(d)->setDate(QDate(2020, 1, 1));
            end(d)->setDate(QDate(2020, 2, 1));
            child<QPushButton>(d, "btCancel")->click();
        });
        PeriodDialog d;
        QDate first(2024, 3, 1);
        QDate last(2024, 3, 31);
        // Cancel makes choosePeriod return false and leaves both references as they were, even
        // though the body changed both date edits.
        QVERIFY(!d.choosePeriod(first, last));
        QCOMPARE(first, QDate(2024, 3, 1));
        QCOMPARE(last, QDate(2024, 3, 31));
        QCOMPARE(prompts.count(), 0);
    }

    // Times of day do not reach the dialog and do not come back.
    void dateTimesCutToDays() {
        onNextDialog<PeriodDialog>([](PeriodDialog& d) {
            QCOMPARE(begin(d)->date(), QDate(2024, 3, 1));
            QCOMPARE(end(d)->date(), QDate(2024, 3, 2));
            end(d)->setDate(QDate(2024, 3, 15));
            pressOk(d);
        });
        PeriodDialog d;
        // The QDateTime overload shows only the date parts and returns midnight of each chosen
        // day, so a last of one second past midnight still shows as 2 March.
        QDateTime first(QDate(2024, 3, 1), QTime(15, 30));
        QDateTime last(QDate(2024, 3, 2), QTime(0, 0, 1));
        QVERIFY(d.choosePeriod(first, last));
        QCOMPARE(first, QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        QCOMPARE(last, QDateTime(QDate(2024, 3, 15), QTime(0, 0)));
    }
};

QTEST_MAIN(TstPeriod)
#include "tst_period.moc"
