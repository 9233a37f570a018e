#pragma once

#include "import/ImportRun.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

// Runs ask on the thread of receiver and waits for its answer on the calling worker thread. The wait
// ends with fallback when the cancel flag is set or receiver goes away before answering, so a window
// that closes never leaves its worker blocked.
template <typename T>
T askOnThread(QObject* receiver, std::function<T()> ask, const CancelFlag& cancel, T fallback) {
    auto answer = std::make_shared<std::promise<T>>();
    std::future<T> future = answer->get_future();
    const bool posted = QMetaObject::invokeMethod(
        receiver, [answer, ask = std::move(ask)] { answer->set_value(ask()); }, Qt::QueuedConnection);
    answer.reset(); // the posted call alone keeps the promise: dropped unrun, it breaks the future
    if (!posted)
        return fallback;
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (cancel.load())
            return fallback;
    }
    try {
        return future.get();
    } catch (const std::future_error&) {
        return fallback;
    }
}
