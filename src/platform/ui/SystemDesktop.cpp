/*
 * Opens a URL with the desktop's associated program via QDesktopServices.
 */
#include "SystemDesktop.h"

#include <QDesktopServices>

bool SystemDesktop::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}
