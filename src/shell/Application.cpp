#include "Application.h"

#include "catalogue/StandardError.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("velotrix"));
    setApplicationDisplayName(QString::fromUtf16(kApplicationTitle));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showStandardError(e);
    }
    return false;
}
