#pragma once

#include <atomic>

namespace vendrel::market {

// Every pause of a pass goes through a pacer. The pass uses a SleepingPacer; a test may give it
// one that holds the worker at a pause until the test lets it go, instead of blocking in a clock.
class Pacer {
public:
    virtual ~Pacer() = default;

    // Pauses for ms (before any scaling). Returns false when the pass is being stopped (before or
    // during the pause), true when the pause ran its full time. Every call is counted.
    bool pause(int ms);

    // What the pass asked for, before scaling: the number of pauses and their total milliseconds.
    long long pauseCount() const { return m_pauseCount.load(); }
    long long requestedMs() const { return m_requestedMs.load(); }

protected:
    // The pause itself; same result as pause().
    virtual bool wait(int ms) = 0;

private:
    std::atomic<long long> m_pauseCount{0};
    std::atomic<long long> m_requestedMs{0};
};

} // namespace vendrel::market
