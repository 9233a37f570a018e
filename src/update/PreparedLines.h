#pragma once

#include "LargePages.h"
#include "LineFields.h"
#include "UpdateFiles.h"
#include "UpdateLookups.h"
#include "platform/worker/HelperThread.h"

#include <atomic>
#include <exception>
#include <string>
#include <vector>

// The part of each line's work that needs no database, done on a second thread ahead of the loop that
// writes: prepare(fields, index) for every line whose field count accepts() takes, in order. Lines are
// taken in order with take(); checkPrepared() rethrows what preparing the line threw, and no line after
// such a line is prepared.
template <typename Prepared> class PreparedLines {
public:
    struct Slot {
        Prepared value{};
        bool accepted = false;
    };

    // With items, each line's number is fetched into the cache a few lines ahead of its preparing.
    template <typename Accepts, typename Prepare>
    PreparedLines(const UpdateText& text, const ItemSnapshot* items, Accepts accepts, Prepare prepare)
        : m_text(text), m_items(items), m_slots(size_t(text.lineCount())),
          m_worker([this, accepts, prepare](std::stop_token stop) mutable { run(stop, accepts, prepare); }) {}
    PreparedLines(const PreparedLines&) = delete;
    PreparedLines& operator=(const PreparedLines&) = delete;
    // The worker is stopped and joined by its HelperThread.
    ~PreparedLines() = default;

    Slot& take(int index) {
        if (index >= m_seen) {
            m_seen = m_ready.load(std::memory_order_acquire);
            while (index >= m_seen) {
                m_ready.wait(m_seen, std::memory_order_acquire);
                m_seen = m_ready.load(std::memory_order_acquire);
            }
        }
        return m_slots[size_t(index)];
    }

    // Rethrows what preparing the line taken last threw.
    void checkPrepared(int index) const {
        if (index == m_failedAt.load(std::memory_order_relaxed))
            std::rethrow_exception(m_failure);
    }

private:
    template <typename Accepts, typename Prepare>
    void run(const std::stop_token& stop, Accepts& accepts, Prepare& prepare) {
        constexpr int kPublishEvery = 256;
        constexpr int kAhead = 8;
        LineFields fields;
        std::string number, key;
        const int n = m_text.lineCount();
        int i = 0;
        for (; i < n && !stop.stop_requested(); ++i) {
            if (m_items && i + kAhead < n && firstField(m_text.line(i + kAhead), number))
                m_items->prefetchLoaded(number, key);
            Slot& slot = m_slots[size_t(i)];
            fields.split(m_text.line(i));
            slot.accepted = accepts(fields.count());
            if (slot.accepted) {
                try {
                    slot.value = prepare(fields, i);
                } catch (...) {
                    m_failure = std::current_exception();
                    m_failedAt.store(i, std::memory_order_relaxed);
                    publish(i + 1);
                    return;
                }
            }
            if ((i + 1) % kPublishEvery == 0)
                publish(i + 1);
        }
        publish(i);
    }

    void publish(int ready) {
        m_ready.store(ready, std::memory_order_release);
        m_ready.notify_one();
    }

    const UpdateText& m_text;
    const ItemSnapshot* m_items;
    std::vector<Slot, LargePageAllocator<Slot>> m_slots;
    std::atomic<int> m_ready{0};
    int m_seen = 0;                  // the taking thread's last look at m_ready
    std::atomic<int> m_failedAt{-1}; // set, with m_failure, before m_ready passes it
    std::exception_ptr m_failure;
    HelperThread m_worker; // last: stopped and joined before the members it uses go
};
