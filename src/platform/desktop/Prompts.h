#pragma once

#include <QString>

// The one service every message box goes through. The application installs the message-box
// implementation; tests install a scripted one. Until one is installed, prompts go to stderr.
class Prompts {
public:
    enum class Icon { None, Information, Question, Warning, Error };
    // YesNoDefaultNo: "Нет" under Enter, for questions whose "Да" takes a risk.
    enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel, YesNoDefaultNo };
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~Prompts() = default;

    virtual Answer show(const QString& text, const QString& caption, Icon icon, Buttons buttons) = 0;

    void information(const QString& text, const QString& caption = {});
    void warning(const QString& text, const QString& caption = {});
    void error(const QString& text, const QString& caption = {});
    Answer question(const QString& text, const QString& caption = QStringLiteral("Вопрос"),
                    Buttons buttons = Buttons::YesNo);

    // The answer given when nobody is asked: Ok for Ok and OkCancel, No for both YesNo, Cancel for YesNoCancel.
    static Answer defaultAnswer(Buttons buttons);

    // The installed service, or the stderr one when none is.
    static Prompts& instance();
    // p is not owned and must outlive its installation; nullptr restores the stderr service.
    // Returns the previously installed service (nullptr for the stderr one).
    static Prompts* install(Prompts* p);
};

// Writes "caption: text" (only the text when there is no caption) to stderr as UTF-8 and answers
// defaultAnswer(buttons).
class StderrPrompts : public Prompts {
public:
    Answer show(const QString& text, const QString& caption, Icon icon, Buttons buttons) override;
};

// The text with an error icon under the caption, through Prompts::instance().
void showError(const QString& text, const QString& caption);
