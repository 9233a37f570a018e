/*
 * Tests MessageBoxPrompts by letting it open real modal QMessageBox dialogs. While each dialog's
 * own event loop runs, a polling timer finds the box, records its title, text, icon, buttons,
 * default button, text format and parent into a SeenBox, and then presses a button or Escape. The
 * tests check which answer comes back for each button set, how the icon and caption are mapped,
 * that the box is parented to the active window, and that a question asked from another thread is
 * answered.
 */
#include "platform/ui/MessageBoxPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

// A copy of what the box looked like, filled in by the timer before the box is closed.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
    Qt::TextFormat format = Qt::AutoText;
    QWidget* parent = nullptr;
};

// Waits for the modal message box, records it and lets `act` close it.
void whenBoxShows(SeenBox* seen, std::function<void(QMessageBox*)> act) {
    // show() blocks inside the dialog's modal loop, so this timer has no parent and runs on that
    // loop, checking every 10 ms. Once it has found a box it stops and deletes itself, so every
    // prompt needs its own call.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Until a visible message box is the active modal widget there is nothing to record yet,
        // so the tick returns and waits for the next one.
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->format = box->textFormat();
        seen->parent = box->parentWidget();
        for (QAbstractButton* b : box->buttons())
            seen->buttons << b->text();
        // Sorting makes the comparison ignore the platform's button order. The test sorts its
        // expected labels the same way.
        seen->buttons.sort();
        if (box->defaultButton())
            seen->defaultButton = box->defaultButton()->text();
        act(box);
    });
    timer->start();
}

// Clicks the first button whose label matches. If no button matches, QFAIL records the failure and
// returns from this helper only, so the box stays open.
void click(QMessageBox* box, const QString& label) {
    for (QAbstractButton* b : box->buttons())
        if (b->text() == label) {
            b->click();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no button ") + label));
}

} // namespace

class TstMessageBoxPrompts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buttonsAndAnswers_data() {
        QTest::addColumn<Prompts::Buttons>("buttons");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("defaultLabel");
        QTest::addColumn<QString>("press");
        QTest::addColumn<Prompts::Answer>("answer");
        // The labels the box must show: OK and the Russian Yes, No and Cancel.
        const QString ok = QStringLiteral("OK"), yes = QStringLiteral("Да"), no = QStringLiteral("Нет"),
                      cancel = QStringLiteral("Отмена");
        QTest::newRow("ok") << Prompts::Buttons::Ok << QStringList{ok} << ok << ok << Prompts::Answer::Ok;
        QTest::newRow("yes") << Prompts::Buttons::YesNo << QStringList{yes, no} << yes << yes
                             << Prompts::Answer::Yes;
        QTest::newRow("no") << Prompts::Buttons::YesNo << QStringList{yes, no} << yes << no
                            << Prompts::Answer::No;
        // YesNoDefaultNo puts No under Enter, but here Yes is clicked, so the answer is Yes.
        QTest::newRow("yes, no under Enter")
            << Prompts::Buttons::YesNoDefaultNo << QStringList{yes, no} << no << yes << Prompts::Answer::Yes;
        QTest::newRow("cancel of three") << Prompts::Buttons::YesNoCancel << QStringList{yes, no, cancel}
                                         << yes << cancel << Prompts::Answer::Cancel;
        QTest::newRow("no of three") << Prompts::Buttons::YesNoCancel << QStringList{yes, no, cancel} << yes
                                     << no << Prompts::Answer::No;
        QTest::newRow("ok of two") << Prompts::Buttons::OkCancel << QStringList{ok, cancel} << ok << ok
                                   << Prompts::Answer::Ok;
        QTest::newRow("cancel of two") << Prompts::Buttons::OkCancel << QStringList{ok, cancel} << ok
                                       << cancel << Prompts::Answer::Cancel;
    }
    void buttonsAndAnswers() {
        QFETCH(Prompts::Buttons, buttons);
        QFETCH(QStringList, labels);
        QFETCH(QString, defaultLabel);
        QFETCH(QString, press);
        QFETCH(Prompts::Answer, answer);

        MessageBoxPrompts prompts;
        SeenBox seen;
        whenBoxShows(&seen, [press](QMessageBox* box) { click(box, press); });
        QCOMPARE(prompts.show(QStringLiteral("Удалить <b>заказ</b>?"), QStringLiteral("Вопрос"),
                              Prompts::Icon::Question, buttons),
                 answer);
        labels.sort();
        QCOMPARE(seen.buttons, labels);
        QCOMPARE(seen.defaultButton, defaultLabel);
        QCOMPARE(seen.title, QStringLiteral("Вопрос"));
        QCOMPARE(seen.text, QStringLiteral("Удалить <b>заказ</b>?"));
        // The text is shown as plain text, so the <b> tags appear literally instead of being
        // rendered as bold.
        QCOMPARE(seen.format, Qt::PlainText);
        QCOMPARE(seen.icon, QMessageBox::Question);
    }

    // Escape gives the declining answer: Cancel when the box has it, otherwise No, and Ok when Ok
    // is the only button.
    void escapeDeclines_data() {
        QTest::addColumn<Prompts::Buttons>("buttons");
        QTest::addColumn<Prompts::Answer>("answer");
        QTest::newRow("Ok") << Prompts::Buttons::Ok << Prompts::Answer::Ok;
        QTest::newRow("YesNo") << Prompts::Buttons::YesNo << Prompts::Answer::No;
        QTest::newRow("YesNoCancel") << Prompts::Buttons::YesNoCancel << Prompts::Answer::Cancel;
        QTest::newRow("OkCancel") << Prompts::Buttons::OkCancel << Prompts::Answer::Cancel;
        QTest::newRow("YesNoDefaultNo") << Prompts::Buttons::YesNoDefaultNo << Prompts::Answer::No;
    }
    void escapeDeclines() {
        QFETCH(Prompts::Buttons, buttons);
        QFETCH(Prompts::Answer, answer);
        MessageBoxPrompts prompts;
        SeenBox seen;
        whenBoxShows(&seen, [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QCOMPARE(prompts.show(QStringLiteral("Текст"), QString(), Prompts::Icon::Warning, buttons), answer);
        QCOMPARE(seen.icon, QMessageBox::Warning);
    }

    // error() uses the Critical icon and parents the box to the active window. Without a given or
    // default caption the title stays empty.
    void errorIconAndActiveWindowParent() {
        QWidget window;
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        MessageBoxPrompts prompts;
        SeenBox seen;
        whenBoxShows(&seen, [](QMessageBox* box) { click(box, QStringLiteral("OK")); });
        prompts.error(QStringLiteral("Ошибка подключения БД!"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.parent, &window);
        QCOMPARE(seen.title, QString());
    }

    // A box asked without a caption carries the one the program gave, the application's title.
    void emptyCaptionTakesTheGivenOne() {
        // The constructor argument becomes the default title, and an explicit caption still takes
        // precedence over it.
        MessageBoxPrompts prompts(QStringLiteral("Velotrix"));
        SeenBox seen;
        whenBoxShows(&seen, [](QMessageBox* box) { click(box, QStringLiteral("OK")); });
        prompts.information(QStringLiteral("Готово"));
        QCOMPARE(seen.title, QStringLiteral("Velotrix"));
        whenBoxShows(&seen, [](QMessageBox* box) { click(box, QStringLiteral("OK")); });
        prompts.information(QStringLiteral("Готово"), QStringLiteral("Вопрос"));
        QCOMPARE(seen.title, QStringLiteral("Вопрос"));
    }

    // The worker thread blocks inside question() until the box is answered. qWaitFor keeps the
    // main event loop running in the meantime, so the box can be shown there and the timer can
    // click Yes.
    void askedFromAnotherThread() {
        MessageBoxPrompts prompts;
        SeenBox seen;
        whenBoxShows(&seen, [](QMessageBox* box) { click(box, QStringLiteral("Да")); });
        // It starts as Cancel so a call that never returns its answer shows up as a failed
        // comparison.
        Prompts::Answer answer = Prompts::Answer::Cancel;
        QThread* worker = QThread::create([&] {
            answer = prompts.question(QStringLiteral("Продолжить загрузку?"), QStringLiteral("Вопрос"),
                                      Prompts::Buttons::YesNo);
        });
        worker->start();
        QVERIFY(QTest::qWaitFor([worker] { return worker->isFinished(); }, 10000));
        delete worker;
        QCOMPARE(answer, Prompts::Answer::Yes);
        QCOMPARE(seen.text, QStringLiteral("Продолжить загрузку?"));
    }
};

QTEST_MAIN(TstMessageBoxPrompts)
#include "tst_messageboxprompts.moc"
