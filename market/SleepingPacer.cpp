/*
 * Makes the pacer's pauses scaled sleeps on the stop signal, cut short when a stop arrives.
 */
#include "market/SleepingPacer.h"

#include "market/StopSignal.h"

#include <chrono>
#include <cmath>

namespace vendrel::market {

SleepingPacer::SleepingPacer(double scale, StopSignal& stop) : m_scale(scale > 0 ? scale : 0), m_stop(stop) {}

bool SleepingPacer::wait(int ms) {
    if (m_stop.requested())
        return false;
    // With scale 0.5, 1500 ms sleeps 750 ms.
    const auto scaled = std::llround(static_cast<double>(ms) * m_scale);
    if (scaled <= 0)
        return true;
    return !m_stop.waitFor(std::chrono::milliseconds(scaled));
}

} // namespace vendrel::market
