#pragma once

#include "market/Pacer.h"

#include <condition_variable>
#include <mutex>

namespace vendrel::test {

// A pacer that holds every pause until the test opens the gate, so a test can hold a worker at a
// known step without waiting on a clock. Once open, pauses pass at once.
class GatePacer : public market::Pacer {
public:
    // Blocks until a pause is waiting at the gate (or has passed it).
    void waitUntilHeld();
    void open();

protected:
    bool wait(int ms) override;

private:
    std::mutex m_mutex;
    std::condition_variable m_change;
    bool m_held = false;
    bool m_open = false;
};

} // namespace vendrel::test
