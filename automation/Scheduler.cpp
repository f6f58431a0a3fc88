#include "automation/Scheduler.h"

#include <algorithm>
#include <chrono>

namespace vendrel::automation {

namespace {

constexpr std::chrono::milliseconds kDay = std::chrono::hours(24);

bool waitingUntil(std::optional<store::DateTime> retryAt, store::DateTime now) {
    return retryAt && (*retryAt - now).count() > 0;
}

// The first moment from `from` on that lies inside one of the account's windows. Inside a window
// is after its start, strictly: the first such moment of a day is a millisecond after a start.
std::optional<store::DateTime> firstInsideWindow(const store::AccountSettings& s, store::DateTime from) {
    if (Scheduler::insideTimeWindow(s, from))
        return from;
    std::optional<store::DateTime> first;
    const store::DateTime midnight = from.date();
    // Every window opens once a day, so the openings of today and tomorrow hold the next one.
    for (const long long day : {0LL, 1LL})
        for (const store::AccountSettings::Window& window : store::AccountSettings::windows) {
            const store::DateTime candidate =
                midnight + day * kDay + (s.*window.start).timeOfDay() + std::chrono::milliseconds(1);
            if (candidate > from && Scheduler::insideTimeWindow(s, candidate) &&
                (!first || candidate < *first))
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
    const auto time = now.timeOfDay();
    for (const store::AccountSettings::Window& window : store::AccountSettings::windows) {
        const auto start = (s.*window.start).timeOfDay();
        const auto end = (s.*window.end).timeOfDay();
        // An end before the start lies on the next day: the window holds the night between.
        const bool inside = start < end ? start < time && time < end : start < time || time < end;
        if (inside && start != end)
            return true;
    }
    return false;
}

long long Scheduler::elapsedSinceLastMs(store::DateTime lastRun, store::DateTime now) {
    return (now - lastRun).count();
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
    failed.retryAt = now + std::chrono::milliseconds(loginBackoffMs(failed.inRow, intervalMinutes));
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
    const std::chrono::minutes interval(std::clamp(settings.intervalMinutes, 0LL, 36600LL * 1440));
    store::DateTime from = std::max(now, lastRun + interval);
    if (retryAt)
        from = std::max(from, *retryAt);
    return firstInsideWindow(settings, from);
}

bool Scheduler::intervalElapsed(long long elapsedMs, long long intervalMinutes) {
    return elapsedMs >= intervalMinutes * 60000LL;
}

} // namespace vendrel::automation
