#include "market/StopSignal.h"

namespace vendrel::market {

void StopSignal::request() {
    {
        // Set under the mutex so that a waiter between its test and its sleep cannot miss it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requested.store(true, std::memory_order_release);
    }
    m_wake.notify_all();
}

void StopSignal::reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requested.store(false, std::memory_order_release);
}

bool StopSignal::waitFor(std::chrono::milliseconds d) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, d, [this] { return m_requested.load(std::memory_order_acquire); });
}

} // namespace vendrel::market
