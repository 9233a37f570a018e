#pragma once

#include "platform/desktop/Desktop.h"

// Hands requests to the desktop's associated programs through QDesktopServices. Needs a QGuiApplication.
class SystemDesktop : public Desktop {
public:
    bool open(const QUrl& url) override;
};
