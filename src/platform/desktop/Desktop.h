#pragma once

#include <QUrl>

// The one seam through which files, mail links and web addresses are handed to the desktop. The
// application installs the QDesktopServices implementation; tests install a recording one. Until one is
// installed, requests go to stderr and fail.
class Desktop {
public:
    virtual ~Desktop() = default;

    // True when the desktop took the request.
    virtual bool open(const QUrl& url) = 0;

    // The installed implementation, or the stderr one when none is.
    static Desktop& instance();
    // d is not owned and must outlive its installation; nullptr restores the stderr one.
    // Returns the previously installed implementation (nullptr for the stderr one).
    static Desktop* install(Desktop* d);
};
