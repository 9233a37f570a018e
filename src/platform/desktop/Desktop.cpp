/*
 * Keeps one process-wide Desktop pointer in an atomic, and when it is null hands requests to a
 * local fallback that prints them to stderr and reports failure.
 */
#include "Desktop.h"

#include <atomic>
#include <cstdio>

namespace {

class StderrDesktop : public Desktop {
public:
    bool open(const QUrl& url) override {
        const QByteArray line = (QStringLiteral("Не удалось открыть: ") + url.toDisplayString()).toUtf8();
        std::fprintf(stderr, "%s\n", line.constData());
        return false;
    }
};

std::atomic<Desktop*> g_installed{nullptr};

} // namespace

Desktop& Desktop::instance() {
    static StderrDesktop fallback;
    Desktop* d = g_installed.load();
    return d ? *d : fallback;
}

Desktop* Desktop::install(Desktop* d) {
    return g_installed.exchange(d);
}
