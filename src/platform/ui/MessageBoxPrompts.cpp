/*
 * Shows a prompt as a modal message box and turns the button the user clicked back into a Prompts
 * answer. show picks the route: without a QApplication the prompt goes to StderrPrompts, from a
 * thread other than the application's it runs ask on that thread through a blocking queued call,
 * and otherwise it calls ask directly. ask builds the box from a fixed table of button choices
 * whose order decides the default button, the escape button and the fallback answer.
 */
#include "MessageBoxPrompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace {

// None, and any value the switch does not list, falls out to NoIcon.
QMessageBox::Icon boxIcon(Prompts::Icon icon) {
    switch (icon) {
    case Prompts::Icon::Information:
        return QMessageBox::Information;
    case Prompts::Icon::Question:
        return QMessageBox::Question;
    case Prompts::Icon::Warning:
        return QMessageBox::Warning;
    case Prompts::Icon::Error:
        return QMessageBox::Critical;
    case Prompts::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

Prompts::Answer MessageBoxPrompts::show(const QString& text, const QString& caption, Icon icon,
                                        Buttons buttons) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return StderrPrompts().show(text, caption, icon, buttons);
    if (QThread::currentThread() != app->thread()) {
        // Preset so that answer still holds the buttons' default if the queued call is not
        // delivered and its result is never written.
        Answer answer = defaultAnswer(buttons);
        // Capturing by reference holds because the caller stays blocked until ask has returned on
        // the user-interface thread.
        QMetaObject::invokeMethod(
            app, [&] { return ask(text, caption, icon, buttons); }, Qt::BlockingQueuedConnection, &answer);
        return answer;
    }
    return ask(text, caption, icon, buttons);
}

Prompts::Answer MessageBoxPrompts::ask(const QString& text, const QString& caption, Icon icon,
                                       Buttons buttons) {
    QMessageBox box(boxIcon(icon), caption.isEmpty() ? m_emptyCaption : caption, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Plain text, so any markup in text is shown literally rather than rendered.
    box.setTextFormat(Qt::PlainText);

    struct Choice {
        QMessageBox::ButtonRole role;
        const char16_t* label;
        Answer answer;
    };
    static constexpr Choice kOk{QMessageBox::AcceptRole, u"OK", Answer::Ok};
    static constexpr Choice kYes{QMessageBox::YesRole, u"Да", Answer::Yes};
    static constexpr Choice kNo{QMessageBox::NoRole, u"Нет", Answer::No};
    static constexpr Choice kCancel{QMessageBox::RejectRole, u"Отмена", Answer::Cancel};

    // The order of choices matters: the first is the default button, the last is the escape button
    // and the answer when nothing is clicked.
    QList<Choice> choices;
    switch (buttons) {
    case Buttons::Ok:
        choices = {kOk};
        break;
    case Buttons::YesNo:
    case Buttons::YesNoDefaultNo:
        choices = {kYes, kNo};
        break;
    case Buttons::YesNoCancel:
        choices = {kYes, kNo, kCancel};
        break;
    case Buttons::OkCancel:
        choices = {kOk, kCancel};
        break;
    }

    QList<QPushButton*> pushButtons;
    for (const Choice& c : choices)
        pushButtons.append(box.addButton(QString::fromUtf16(c.label), c.role));
    // Example: YesNoDefaultNo gives choices {Yes, No}, so the default is the last button, No;
    // every other set defaults to its first button.
    box.setDefaultButton(buttons == Buttons::YesNoDefaultNo ? pushButtons.last() : pushButtons.first());
    // Esc and the close button give the last answer: Ok, No or Cancel.
    box.setEscapeButton(pushButtons.last());

    box.exec();
    // indexOf gives -1 when the clicked button is none of those added, and the last choice's
    // answer is returned then.
    const auto clicked = pushButtons.indexOf(qobject_cast<QPushButton*>(box.clickedButton()));
    return clicked >= 0 ? choices[clicked].answer : choices.last().answer;
}
