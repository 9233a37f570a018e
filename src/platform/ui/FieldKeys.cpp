/*
 * Turns Enter, Down and Up in a set of edit boxes into moves along the focus chain, and Ctrl+Enter
 * into a click of the ok button, through one event filter shared by all the boxes. The filter
 * consumes those keys, so neither the box nor the dialog sees them; every other key and event
 * passes on unchanged.
 */
#include "FieldKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

class FieldKeyFilter : public QObject {
public:
    FieldKeyFilter(QAbstractButton* ok, QObject* parent) : QObject(parent), m_ok(ok) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* box = qobject_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Ctrl+Enter is tested before plain Enter because both pass the enter test; in the other
        // order Ctrl+Enter would only move the focus. The key is consumed even when the ok button
        // is already gone.
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            if (m_ok)
                m_ok->click();
            return true;
        }
        if (enter || key->key() == Qt::Key_Down) {
            focusNeighbour(box, true);
            return true;
        }
        if (key->key() == Qt::Key_Up) {
            focusNeighbour(box, false);
            return true;
        }
        return false;
    }

private:
    static void focusNeighbour(QWidget* box, bool forward) {
        QWidget* next = forward ? box->nextInFocusChain() : box->previousInFocusChain();
        // Skips controls that take no Tab focus, are disabled or are hidden in the window; the
        // walk stops when it comes back to the box itself, so a box with no usable neighbour keeps
        // the focus.
        while (next && next != box &&
               (!(next->focusPolicy() & Qt::TabFocus) || !next->isEnabled() ||
                !next->isVisibleTo(box->window())))
            next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
        if (next)
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }

    QPointer<QAbstractButton> m_ok;
};

} // namespace

void installFieldKeys(const QList<QWidget*>& boxes, QAbstractButton* ok) {
    if (boxes.isEmpty())
        return;
    // One filter serves every box and lives as long as the first box.
    auto* filter = new FieldKeyFilter(ok, boxes.first());
    for (QWidget* box : boxes)
        box->installEventFilter(filter);
}
