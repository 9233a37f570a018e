/*
 * Routes every message through the installed Prompts service or, when none is installed, through a
 * stderr fallback. The convenience calls each fix an icon and a button set, then forward to the
 * virtual show. The fallback asks nobody, so it answers with defaultAnswer for the buttons it was
 * given.
 */
#include "Prompts.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<Prompts*> g_installed{nullptr};

} // namespace

void Prompts::information(const QString& text, const QString& caption) {
    show(text, caption, Icon::Information, Buttons::Ok);
}

void Prompts::warning(const QString& text, const QString& caption) {
    show(text, caption, Icon::Warning, Buttons::Ok);
}

void Prompts::error(const QString& text, const QString& caption) {
    show(text, caption, Icon::Error, Buttons::Ok);
}

Prompts::Answer Prompts::question(const QString& text, const QString& caption, Buttons buttons) {
    return show(text, caption, Icon::Question, buttons);
}

Prompts::Answer Prompts::defaultAnswer(Buttons buttons) {
    switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoDefaultNo:
        return Answer::No;
    case Buttons::YesNoCancel:
        return Answer::Cancel;
    case Buttons::Ok:
    case Buttons::OkCancel:
        break;
    }
    // Ok and OkCancel leave the switch here and get Ok.
    return Answer::Ok;
}

Prompts& Prompts::instance() {
    if (Prompts* p = g_installed.load())
        return *p;
    // Built on the first call that finds no service installed, and only then.
    static StderrPrompts fallback;
    return fallback;
}

Prompts* Prompts::install(Prompts* p) {
    return g_installed.exchange(p);
}

Prompts::Answer StderrPrompts::show(const QString& text, const QString& caption, Icon, Buttons buttons) {
    const QString line = caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
    const QByteArray bytes = line.toUtf8() + '\n';
    // The explicit size writes the whole UTF-8 line, and the flush puts it out before show
    // returns.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    return defaultAnswer(buttons);
}

void showError(const QString& text, const QString& caption) {
    Prompts::instance().error(text, caption);
}
