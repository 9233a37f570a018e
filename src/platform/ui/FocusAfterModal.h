#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Gives the keyboard back to the control the user was in when a modal window (a message box, a question,
// any dialog run with exec()) closes. Some window managers (openbox) activate no window then, and keys do
// nothing until a click. Installed once on the application; user-interface thread only.
class FocusAfterModal : public QObject {
    Q_OBJECT
public:
    explicit FocusAfterModal(QObject* parent = nullptr);
    ~FocusAfterModal() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Opened {
        QPointer<QWidget> modal;
        QPointer<QWidget> cameFrom; // the focus widget when the modal window was shown
        QPointer<QWidget> window;   // the active window then
    };
    void modalShown(QWidget* modal);
    void modalHidden(QWidget* modal);

    QList<Opened> m_opened;
};
