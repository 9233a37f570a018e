#pragma once

#include <QApplication>

// The application object: an exception that escapes an event handler ends that handler and is shown
// in the standard error box instead of ending the program.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
