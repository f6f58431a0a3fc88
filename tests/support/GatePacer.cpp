/*
 * Lets a test hold a worker at a pause: wait marks itself held, wakes waitUntilHeld, then blocks
 * until open; both flags stay set.
 */
#include "GatePacer.h"

namespace vendrel::test {

void GatePacer::waitUntilHeld() {
    std::unique_lock lock(m_mutex);
    m_change.wait(lock, [this] { return m_held; });
}

void GatePacer::open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_change.notify_all();
}

bool GatePacer::wait(int) {
    std::unique_lock lock(m_mutex);
    m_held = true;
    m_change.notify_all();
    m_change.wait(lock, [this] { return m_open; });
    return true;
}

} // namespace vendrel::test
