#pragma once

#include "platform/desktop/Prompts.h"

#include <utility>

// Prompts as modal QMessageBoxes over the active window, with Russian button texts. Needs a
// QApplication (without one, prompts go to stderr). A call from another thread blocks until the
// user-interface thread has the answer, so that thread must not be waiting for the caller.
class MessageBoxPrompts : public Prompts {
public:
    // emptyCaption: the title of a box asked without a caption (the application's title), instead of the
    // window system's fallback, the program's file name.
    explicit MessageBoxPrompts(QString emptyCaption = {}) : m_emptyCaption(std::move(emptyCaption)) {}

    Answer show(const QString& text, const QString& caption, Icon icon, Buttons buttons) override;

private:
    Answer ask(const QString& text, const QString& caption, Icon icon, Buttons buttons);

    QString m_emptyCaption;
};
