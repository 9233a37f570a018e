#pragma once

#include "platform/desktop/Prompts.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <initializer_list>
#include <optional>

// Records every prompt and answers from a script, in order. Installs itself on construction and
// puts back the previously installed service on destruction, so instances nest.
class ScriptedPrompts : public Prompts {
public:
    struct Record {
        QString text;
        QString caption;
        Icon icon;
        Buttons buttons;
    };

    // Answers in order; once they run out, `fallback` or, without one, Prompts::defaultAnswer.
    explicit ScriptedPrompts(std::initializer_list<Answer> script = {}, std::optional<Answer> fallback = {});
    ~ScriptedPrompts() override;
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    ScriptedPrompts& then(Answer answer);
    void setFallback(std::optional<Answer> fallback) { m_fallback = fallback; }

    Answer show(const QString& text, const QString& caption, Icon icon, Buttons buttons) override;

    const QList<Record>& records() const { return m_records; }
    qsizetype count() const { return m_records.size(); }
    // The last prompt; the list must not be empty.
    const Record& last() const { return m_records.last(); }
    // Scripted answers not used yet.
    qsizetype pending() const { return m_script.size(); }
    void clear() { m_records.clear(); }

private:
    QQueue<Answer> m_script;
    std::optional<Answer> m_fallback;
    QList<Record> m_records;
    Prompts* m_previous = nullptr;
};

// Names for Qt Test's failure messages (found by QCOMPARE; the caller frees with delete[]).
char* toString(Prompts::Icon icon);
char* toString(Prompts::Buttons buttons);
char* toString(Prompts::Answer answer);
