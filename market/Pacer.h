#pragma once

#include <atomic>

namespace vendrel::market {

class StopSignal;

// Every pause of a pass goes through here: it sleeps the given time multiplied by the PaceScale
// setting (0 in tests, so passes run without waiting) and ends at once on a stop request.
class Pacer {
public:
    Pacer(double scale, StopSignal& stop);

    // Sleeps ms * scale. Returns false when a stop was requested (before or during the pause),
    // true when the pause ran its full time.
    bool pause(int ms);

    double scale() const { return m_scale; }
    // What the pass asked for, before scaling: the number of pauses and their total milliseconds.
    long long pauseCount() const { return m_pauseCount.load(); }
    long long requestedMs() const { return m_requestedMs.load(); }

private:
    double m_scale;
    StopSignal& m_stop;
    std::atomic<long long> m_pauseCount{0};
    std::atomic<long long> m_requestedMs{0};
};

} // namespace vendrel::market
