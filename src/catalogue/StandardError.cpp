#include "StandardError.h"

#include "platform/db/Error.h"
#include "platform/desktop/Prompts.h"

QString exceptionMessage(const std::exception& e) {
    if (const auto* dbError = dynamic_cast<const db::Error*>(&e))
        return dbError->message();
    return QString::fromUtf8(e.what());
}

void showStandardError(const std::exception& e) {
    showError(exceptionMessage(e), QString::fromUtf16(kApplicationTitle));
}
