#pragma once

#include "orders/ui/QuantityDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

// Runs body on the next modal dialog of type T; a dialog left open is cancelled so that a test cannot hang.
template <typename T> void onNextDialog(std::function<void(T&)> body) {
    QTimer::singleShot(0, qApp, [body = std::move(body)] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!d) {
            qWarning("the expected dialog is not open");
            return;
        }
        body(*d);
        if (d->isVisible())
            d->reject();
    });
}

// Types a quantity into the next quantity dialog and presses OK.
inline void typeQuantity(const QString& qty) {
    onNextDialog<QuantityDialog>([qty](QuantityDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("value"))->setText(qty);
        d.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
}
