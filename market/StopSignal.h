#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vendrel::market {

// The stop request of a pass. The window or vendrel-cli requests it from another thread; the
// worker tests it between steps, sleeps on it in pauses, and the HTTP session polls it while a
// request is in flight, so a stop takes effect within a second.
class StopSignal {
public:
    void request();
    void reset();
    bool requested() const { return m_requested.load(std::memory_order_acquire); }

    // Waits up to d; returns true as soon as a stop is requested (at once when it already is),
    // false when d passed without one.
    bool waitFor(std::chrono::milliseconds d);

private:
    std::atomic<bool> m_requested{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

} // namespace vendrel::market
