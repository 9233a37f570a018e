#pragma once

#include <QString>
#include <exception>

// The application's title: the main window's caption and that of every message box whose text names no
// caption of its own.
inline constexpr char16_t kApplicationTitle[] = u"Velotrix";

// The message of an exception: SQLite's message for db::Error, what() read as UTF-8 otherwise.
QString exceptionMessage(const std::exception& e);

// The standard error box: an exception that ended a step, with an error icon under the application's
// title, through Prompts.
void showStandardError(const std::exception& e);
