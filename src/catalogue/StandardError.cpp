/*
 * Turns an exception into text for the user, preferring the database error's own message, then the
 * application error's, and shows it in an error box.
 */
#include "StandardError.h"

#include "platform/db/ErrorText.h"
#include "platform/desktop/Prompts.h"

QString exceptionMessage(const std::exception& e) {
    if (const auto* dbError = dynamic_cast<const db::Error*>(&e))
        return db::userMessage(*dbError);
    if (const auto* appError = dynamic_cast<const AppError*>(&e))
        return appError->message();
    return QString::fromUtf8(e.what());
}

void showStandardError(const std::exception& e) {
    showError(exceptionMessage(e), QString::fromUtf16(kApplicationTitle));
}
