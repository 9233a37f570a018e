#include "Application.h"

#include "catalogue/StandardError.h"

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // No display name: the window system would append it to every dialog's and child's title.
    setApplicationName(QStringLiteral("velotrix"));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showStandardError(e);
    }
    return false;
}
