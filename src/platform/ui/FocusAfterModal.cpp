#include "FocusAfterModal.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

FocusAfterModal::FocusAfterModal(QObject* parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

FocusAfterModal::~FocusAfterModal() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool FocusAfterModal::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || event->spontaneous() || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow() || !widget->isModal())
        return false;
    if (type == QEvent::Show)
        modalShown(widget);
    else
        modalHidden(widget);
    return false;
}

void FocusAfterModal::modalShown(QWidget* modal) {
    for (const Opened& opened : std::as_const(m_opened)) {
        if (opened.modal == modal)
            return;
    }
    // Right after another modal window the activation may still be on its way: the window under the modal
    // one and that window's last focused control stand in.
    QWidget* window = QApplication::activeWindow();
    if (!window && modal->parentWidget())
        window = modal->parentWidget()->window();
    QWidget* cameFrom = QApplication::focusWidget();
    if (!cameFrom && window)
        cameFrom = window->focusWidget();
    m_opened.append({modal, cameFrom, window});
}

void FocusAfterModal::modalHidden(QWidget* modal) {
    Opened opened;
    for (qsizetype i = m_opened.size() - 1; i >= 0; --i) {
        if (m_opened[i].modal == modal) {
            opened = m_opened.takeAt(i);
            break;
        }
    }
    m_opened.removeIf([](const Opened& o) { return o.modal.isNull(); });
    QWidget* control = opened.cameFrom;
    const bool controlUsable =
        control && control->isVisible() && control->isEnabled() && control->window() != modal;
    QWidget* window = controlUsable ? control->window() : opened.window.data();
    if (!window || window == modal || !window->isVisible())
        return;
    // Another modal window above the one we return to (opened by the answer) keeps the keyboard.
    if (QWidget* above = QApplication::activeModalWidget(); above && above != modal && above != window)
        return;
    window->activateWindow();
    if (controlUsable && control->window() == window)
        control->setFocus(Qt::OtherFocusReason);
}
