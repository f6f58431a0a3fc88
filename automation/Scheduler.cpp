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

bool waitingUntil(std::optional<store::DateTime> retryAt, store::DateTime now) {
    return retryAt && dayMs(now) < dayMs(*retryAt);
}

store::DateTime plusMs(store::DateTime value, long long ms) {
    return static_cast<double>(dayMs(value) + ms) / kMsPerDay;
}

store::DateTime midnightOf(store::DateTime value) {
    return plusMs(value, -store::timeOfDayMs(value));
}

// The first moment from `from` on that lies inside one of the account's windows. Inside a window
// is after its start, strictly: the first such moment of a day is a millisecond after a start.
std::optional<store::DateTime> firstInsideWindow(const store::AccountSettings& s, store::DateTime from) {
    if (Scheduler::insideTimeWindow(s, from))
        return from;
    std::optional<store::DateTime> first;
    const store::DateTime starts[] = {s.window1Start, s.window2Start, s.window3Start};
    // Every window opens once a day, so the openings of today and tomorrow hold the next one.
    for (const long long day : {0LL, 1LL})
        for (const store::DateTime start : starts) {
            const store::DateTime candidate =
                plusMs(midnightOf(from), day * kMsPerDay + store::timeOfDayMs(start) + 1);
            if (dayMs(candidate) > dayMs(from) && Scheduler::insideTimeWindow(s, candidate) &&
                (!first || dayMs(candidate) < dayMs(*first)))
                first = candidate;
        }
    return first;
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
    return waitingUntil(loginRetryAt(account), now);
}

bool Scheduler::dueAt(const store::AccountSettings& settings, store::DateTime lastRun,
                      std::optional<store::DateTime> retryAt, store::DateTime now) {
    return insideTimeWindow(settings, now) &&
           intervalElapsed(elapsedSinceLastMs(lastRun, now), settings.intervalMinutes) &&
           !waitingUntil(retryAt, now);
}

std::optional<store::DateTime> Scheduler::nextDue(const store::AccountSettings& settings,
                                                  store::DateTime lastRun,
                                                  std::optional<store::DateTime> retryAt,
                                                  store::DateTime now) {
    if (elapsedSinceLastMs(lastRun, now) < 0) {
        const std::optional<store::DateTime> stamp = firstInsideWindow(settings, now);
        if (!stamp)
            return std::nullopt;
        lastRun = *stamp;
    }
    // Once the interval has elapsed and the wait is over they stay so: the earliest moment for
    // both, then the first moment inside a window from there.
    // A century bounds the interval only to keep the sum in range.
    const long long intervalMs = std::clamp(settings.intervalMinutes, 0LL, 36600LL * 1440) * 60000LL;
    long long from = std::max(dayMs(now), dayMs(lastRun) + intervalMs);
    if (retryAt)
        from = std::max(from, dayMs(*retryAt));
    return firstInsideWindow(settings, plusMs(0, from));
}

bool Scheduler::intervalElapsed(long long elapsedMs, long long intervalMinutes) {
    return elapsedMs >= intervalMinutes * 60000LL;
}

} // namespace vendrel::automation
