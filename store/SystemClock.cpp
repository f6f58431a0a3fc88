/*
 * now() converts the current system time; instance() returns one static clock, built on first use.
 */
#include "SystemClock.h"

#include <chrono>

namespace vendrel::store {

DateTime SystemClock::now() const {
    return fromTimePoint(std::chrono::system_clock::now());
}

const SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

} // namespace vendrel::store
