// The keyboard goes back to the control the user was in once a modal window closes.
#include "platform/ui/FocusAfterModal.h"
#include "platform/ui/MessageBoxPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>

namespace {

// Runs act on the modal window once it is shown.
void whenModalShows(std::function<void(QWidget*)> act) {
    // exec and question block the caller, so act has to run from the event loop the modal spins;
    // polling every 10 ms picks up the modal once it appears.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* modal = QApplication::activeModalWidget();
        // Right after exec starts there may be no modal yet, or it may not be visible yet; the
        // timer keeps polling until it is.
        if (!modal || !modal->isVisible())
            return;
        // The timer is stopped before act runs, so act runs once even if it spins the event loop;
        // deleteLater frees the heap timer.
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

// Presses the button labelled Да on a QMessageBox; if the modal is not a message box or has no
// such button, the running test records a failure.
void clickYes(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    QVERIFY(box);
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == QStringLiteral("Да")) {
            b->click();
            return;
        }
    }
    QFAIL("no button Да");
}

} // namespace

class TstFocusAfterModal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Six rows: clicking Да, pressing Enter on the question, and Escape on a plain dialog, each in
    // a top-level window and inside an MDI child.
    void controlGetsTheKeyboardBack_data() {
        QTest::addColumn<bool>("inMdiChild");
        QTest::addColumn<QString>("modal");
        for (const bool mdi : {false, true}) {
            const QString where = mdi ? QStringLiteral("MDI child, ") : QStringLiteral("window, ");
            QTest::newRow(qPrintable(where + QStringLiteral("question, Да")))
                << mdi << QStringLiteral("click");
            QTest::newRow(qPrintable(where + QStringLiteral("question, Enter")))
                << mdi << QStringLiteral("enter");
            QTest::newRow(qPrintable(where + QStringLiteral("dialog"))) << mdi << QStringLiteral("dialog");
        }
    }
    void controlGetsTheKeyboardBack() {
        QFETCH(bool, inMdiChild);
        QFETCH(QString, modal);
        // Kept alive for the whole test and never called directly.
        const FocusAfterModal focusAfterModal;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* content = new QWidget;
        auto* contentLayout = new QVBoxLayout(content);
        auto* first = new QLineEdit;
        auto* second = new QLineEdit;
        contentLayout->addWidget(first);
        contentLayout->addWidget(second);
        if (inMdiChild) {
            auto* area = new QMdiArea;
            layout->addWidget(area);
            // Another subwindow is added first, so the area holds more than the content's
            // subwindow.
            area->addSubWindow(new QLineEdit)->show();
            area->addSubWindow(content)->show();
        } else {
            layout->addWidget(content);
        }
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus goes to the second edit, so a return to the first control of the window would fail
        // the check.
        second->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), second);

        if (modal == QStringLiteral("dialog")) {
            QDialog dialog(&window);
            dialog.setLayout(new QVBoxLayout);
            dialog.layout()->addWidget(new QLineEdit);
            whenModalShows([](QWidget* shown) { QTest::keyClick(shown, Qt::Key_Escape); });
            dialog.exec();
        } else {
            MessageBoxPrompts prompts;
            if (modal == QStringLiteral("enter"))
                whenModalShows([](QWidget* shown) { QTest::keyClick(shown, Qt::Key_Return); });
            else
                whenModalShows(clickYes);
            QCOMPARE(prompts.question(QStringLiteral("Начать новый заказ?")), Prompts::Answer::Yes);
        }
        // The window must be active again and hold the keyboard on second; typing 12 shows that
        // keystrokes reach it.
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QCOMPARE(QApplication::focusWidget(), second);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12"));
        QCOMPARE(second->text(), QStringLiteral("12"));
    }

    // A question whose answer opens another dialog ("Нет" opens the draft chooser): the dialog has the
    // keyboard while it is open, the control the user came from once it is closed.
    void dialogOpenedByTheAnswer() {
        const FocusAfterModal focusAfterModal;
        QWidget window;
        auto* edit = new QLineEdit(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);

        MessageBoxPrompts prompts;
        whenModalShows(clickYes);
        QCOMPARE(prompts.question(QStringLiteral("Начать новый заказ?")), Prompts::Answer::Yes);
        QDialog next(&window);
        auto* nextEdit = new QLineEdit(&next);
        bool nextHadFocus = false;
        whenModalShows([&](QWidget*) {
            // qWaitFor runs the event loop inside the callback for up to 5000 ms until nextEdit
            // takes focus; reject then ends next.exec().
            nextHadFocus = QTest::qWaitFor([&] { return nextEdit->hasFocus(); }, 5000);
            next.reject();
        });
        next.exec();
        QVERIFY(nextHadFocus);
        QTRY_COMPARE(QApplication::focusWidget(), edit);
    }
};

// Widgets are created, so the full application object is needed.
QTEST_MAIN(TstFocusAfterModal)
#include "tst_focusaftermodal.moc"
