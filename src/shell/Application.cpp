#include "Application.h"

#include "catalogue/StandardError.h"
#include "platform/ui/FocusAfterModal.h"

#include <QIcon>

// The shell's resources live in a static library: their initialiser must be pulled in by name.
static void initShellResources() {
    Q_INIT_RESOURCE(shell);
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // No display name: the window system would append it to every dialog's and child's title.
    setApplicationName(QStringLiteral("velotrix"));
    initShellResources();
    setWindowIcon(QIcon(QStringLiteral(":/icons/velotrix.svg")));
    new FocusAfterModal(this);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showStandardError(e);
    }
    return false;
}
