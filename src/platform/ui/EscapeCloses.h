#pragma once

#include <QAction>
#include <QMdiSubWindow>
#include <QWidget>

// Esc anywhere in the window closes it: its MDI frame when it has one, else the window itself.
inline void addEscapeCloses(QWidget* window) {
    auto* close = new QAction(window);
    close->setObjectName(QStringLiteral("closeWindow"));
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(close, &QAction::triggered, window, [window] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
            sub->close();
        else
            window->close();
    });
    window->addAction(close);
}
