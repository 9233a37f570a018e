#pragma once

#include <stop_token>
#include <thread>
#include <utility>

// A second thread inside work that is already off the user-interface thread (a Worker's work, a command):
// body(stop_token) starts in the constructor; the destructor requests stop and joins. No event loop and no
// signals: the two sides share what they share by their own atomics.
class HelperThread {
public:
    template <typename Body> explicit HelperThread(Body&& body) : m_thread(std::forward<Body>(body)) {}
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;
    ~HelperThread() = default; // std::jthread requests stop and joins

    void requestStop() { m_thread.request_stop(); }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::jthread m_thread;
};
