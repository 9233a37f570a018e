#pragma once

#include <QMdiSubWindow>

// The frame of an MDI child of the main window. Tells when a close went through, before the frame's
// deferred deletion, so that the tab bar and the window list drop it at once.
class MdiChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit MdiChildFrame(QWidget* parent = nullptr);

    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_closed = false;
};
