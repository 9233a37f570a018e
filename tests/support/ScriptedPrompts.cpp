/*
 * Answers prompts from a queue the test fills and records each prompt it was shown, replacing the
 * installed Prompts while it lives. The constructor enqueues the first answers, installs the
 * object and keeps what install returned, so the destructor can put that back. then() appends
 * further answers in order. When the queue is empty, show returns the fallback, or defaultAnswer
 * for the buttons when no fallback is set.
 */
#include "ScriptedPrompts.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

// A YesNo prompt accepts Yes or No but not Ok, and OkCancel accepts Ok or Cancel.
bool fits(Prompts::Answer answer, Prompts::Buttons buttons) {
    using A = Prompts::Answer;
    using B = Prompts::Buttons;
    switch (buttons) {
    case B::Ok:
        return answer == A::Ok;
    case B::YesNo:
    case B::YesNoDefaultNo:
        return answer == A::Yes || answer == A::No;
    case B::YesNoCancel:
        return answer == A::Yes || answer == A::No || answer == A::Cancel;
    case B::OkCancel:
        return answer == A::Ok || answer == A::Cancel;
    }
    return false;
}

const char* name(Prompts::Icon icon) {
    switch (icon) {
    case Prompts::Icon::None:
        return "None";
    case Prompts::Icon::Information:
        return "Information";
    case Prompts::Icon::Question:
        return "Question";
    case Prompts::Icon::Warning:
        return "Warning";
    case Prompts::Icon::Error:
        return "Error";
    }
    return "?";
}

const char* name(Prompts::Buttons buttons) {
    switch (buttons) {
    case Prompts::Buttons::Ok:
        return "Ok";
    case Prompts::Buttons::YesNo:
        return "YesNo";
    case Prompts::Buttons::YesNoCancel:
        return "YesNoCancel";
    case Prompts::Buttons::OkCancel:
        return "OkCancel";
    case Prompts::Buttons::YesNoDefaultNo:
        return "YesNoDefaultNo";
    }
    return "?";
}

const char* name(Prompts::Answer answer) {
    switch (answer) {
    case Prompts::Answer::Ok:
        return "Ok";
    case Prompts::Answer::Yes:
        return "Yes";
    case Prompts::Answer::No:
        return "No";
    case Prompts::Answer::Cancel:
        return "Cancel";
    }
    return "?";
}

} // namespace

ScriptedPrompts::ScriptedPrompts(std::initializer_list<Answer> script, std::optional<Answer> fallback)
    : m_fallback(fallback) {
    for (Answer a : script)
        m_script.enqueue(a);
    m_previous = Prompts::install(this);
}

// Restores whatever was installed before this one, so nested instances must be destroyed in the
// reverse order of their creation.
ScriptedPrompts::~ScriptedPrompts() {
    Prompts::install(m_previous);
}

ScriptedPrompts& ScriptedPrompts::then(Answer answer) {
    m_script.enqueue(answer);
    return *this;
}

Prompts::Answer ScriptedPrompts::show(const QString& text, const QString& caption, Icon icon,
                                      Buttons buttons) {
    m_records.append({text, caption, icon, buttons});
    // Each prompt is recorded before it is answered. An explicit fallback takes precedence over
    // defaultAnswer.
    const Answer answer =
        m_script.isEmpty() ? m_fallback.value_or(defaultAnswer(buttons)) : m_script.dequeue();
    // An answer that does not fit the buttons is only warned about and still returned, so the test
    // sees what it scripted.
    if (!fits(answer, buttons))
        qWarning("ScriptedPrompts: answer %s does not fit buttons %s of \"%s\"", name(answer), name(buttons),
                 qUtf8Printable(text));
    return answer;
}

// qstrdup returns a copy made with new[], and QTest frees the strings its toString overloads
// return.
char* toString(Prompts::Icon icon) {
    return qstrdup(name(icon));
}

char* toString(Prompts::Buttons buttons) {
    return qstrdup(name(buttons));
}

char* toString(Prompts::Answer answer) {
    return qstrdup(name(answer));
}
