/*
 * Counts every pause and its positive milliseconds, then calls wait().
 */
#include "market/Pacer.h"

namespace vendrel::market {

bool Pacer::pause(int ms) {
    ++m_pauseCount;
    if (ms > 0)
        m_requestedMs += ms;
    return wait(ms);
}

} // namespace vendrel::market
