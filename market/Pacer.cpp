#include "market/Pacer.h"

#include "market/StopSignal.h"

#include <chrono>
#include <cmath>

namespace vendrel::market {

Pacer::Pacer(double scale, StopSignal& stop) : m_scale(scale > 0 ? scale : 0), m_stop(stop) {}

bool Pacer::pause(int ms) {
    ++m_pauseCount;
    if (ms > 0) {
        m_requestedMs += ms;
    }
    if (m_stop.requested()) {
        return false;
    }
    const auto scaled = std::llround(static_cast<double>(ms) * m_scale);
    if (scaled <= 0) {
        return true;
    }
    return !m_stop.waitFor(std::chrono::milliseconds(scaled));
}

} // namespace vendrel::market
