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

long long Scheduler::loginBackoffMs(int failuresInRow, long long intervalMinutes) {
    long long wait = FirstLoginBackoffMs;
    // A year bounds the interval here only to keep the product in range.
    const long long bound = std::clamp(intervalMinutes, 0LL, 366LL * 1440) * 60000LL;
    // Doubling stops at the bound, so no count of failures overflows it.
    for (int i = 1; i < failuresInRow && wait < bound; ++i)
        wait *= 2;
    return std::min(wait, bound);
}

store::DateTime Scheduler::loginFailed(const std::string& account, store::DateTime now,
                                       long long intervalMinutes) {
    std::lock_guard lock(m_loginMutex);
    FailedLogins& failed = m_failedLogins[account];
    ++failed.inRow;
    failed.retryAt = now + static_cast<double>(loginBackoffMs(failed.inRow, intervalMinutes)) / kMsPerDay;
    return failed.retryAt;
}

void Scheduler::loginSucceeded(const std::string& account) {
    std::lock_guard lock(m_loginMutex);
    m_failedLogins.erase(account);
}

std::optional<store::DateTime> Scheduler::loginRetryAt(const std::string& account) const {
    std::lock_guard lock(m_loginMutex);
    const auto it = m_failedLogins.find(account);
    if (it == m_failedLogins.end())
        return std::nullopt;
    return it->second.retryAt;
}

bool Scheduler::waitingAfterFailedLogin(const std::string& account, store::DateTime now) const {
    const std::optional<store::DateTime> retryAt = loginRetryAt(account);
    return retryAt && dayMs(now) < dayMs(*retryAt);
}

bool Scheduler::intervalElapsed(long long elapsedMs, long long intervalMinutes) {
    return elapsedMs >= intervalMinutes * 60000LL;
}

} // namespace vendrel::automation
