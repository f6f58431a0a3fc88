#include "automation/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vendrel::automation {

namespace {

constexpr long long kMsPerDay = 86400000LL;

long long dayMs(store::DateTime value) {
    return std::llround(value * kMsPerDay);
}

} // namespace

bool Scheduler::passStarted() {
    const int before = m_intervalMs;
    m_intervalMs = raisedInterval(m_intervalMs, PassIntervalMs);
    return m_intervalMs != before;
}

int Scheduler::raisedInterval(int currentMs, int requestedMs) {
    return std::max(currentMs, requestedMs);
}

bool Scheduler::insideTimeWindow(const store::AccountSettings& s, store::DateTime now) {
    const std::pair<store::DateTime, store::DateTime> windows[] = {
        {s.window1Start, s.window1End}, {s.window2Start, s.window2End}, {s.window3Start, s.window3End}};
    const long long nowMs = store::timeOfDayMs(now);
    for (const auto& [start, end] : windows)
        if (store::timeOfDayMs(start) < nowMs && store::timeOfDayMs(end) > nowMs)
            return true;
    return false;
}

long long Scheduler::elapsedSinceLastMs(store::DateTime lastRun, store::DateTime now) {
    return dayMs(now) - dayMs(lastRun);
}

bool Scheduler::intervalElapsed(long long elapsedMs, long long intervalMinutes) {
    return elapsedMs >= intervalMinutes * 60000LL;
}

} // namespace vendrel::automation
