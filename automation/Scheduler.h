#pragma once

#include "store/AccountSettings.h"
#include "store/DateTime.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vendrel::automation {

// When passes run and which accounts a scheduled pass works. The window's timer and
// `vendrel-cli run` both follow it, so the two keep one timetable.
//
// The timer first fires FirstTickMs after running is switched on; from the first pass on its
// interval is PassIntervalMs. A tick that finds a pass running starts none.
//
// It also keeps, in memory only, the accounts whose login failed: retrying a refused login at
// every tick risks the marketplace locking the account, so such an account waits before its next
// scheduled try (FirstLoginBackoffMs, doubled with each failure in a row, at most the account's
// interval). LastExcute is not touched and a forced pass ignores the wait. The worker reports
// logins from its thread while the owner reads; those calls are safe from any thread.
class Scheduler {
public:
    static constexpr int FirstTickMs = 2000;
    static constexpr int PassIntervalMs = 50000;
    static constexpr long long FirstLoginBackoffMs = 5 * 60000LL;

    int intervalMs() const { return m_intervalMs; }
    // A pass has started: the interval is raised to PassIntervalMs. True when that changed it, so
    // the caller restarts its timer with the new interval.
    bool passStarted();
    // The raising rule: an interval is raised to requestedMs when it is lower, never lowered.
    static int raisedInterval(int currentMs, int requestedMs);

    // Everything below is compared in whole milliseconds, so a day-count fraction never makes
    // 08:00:00 look like 08:00:00.0000001.

    // Inside one of the three daily windows: after the start's time of day and before the end's,
    // both strictly. An end before its start runs past midnight (22:00-02:00 holds from 22:00 to
    // 02:00 the next morning); an end equal to its start holds never. Dates are ignored and day 0
    // counts as 00:00:00.
    static bool insideTimeWindow(const store::AccountSettings& settings, store::DateTime now);
    // now - lastRun in milliseconds; negative when the last run lies ahead.
    static long long elapsedSinceLastMs(store::DateTime lastRun, store::DateTime now);
    // Due when the time since the last run is at least the interval (not strict); an interval of
    // 0 is due at every pass.
    static bool intervalElapsed(long long elapsedMs, long long intervalMinutes);

    // The wait after the given number of failed logins in a row (1 for the first).
    static long long loginBackoffMs(int failuresInRow, long long intervalMinutes);
    // A login of the account failed at now; the account's interval bounds the wait. Returns the
    // time before which its next scheduled try does not come.
    store::DateTime loginFailed(const std::string& account, store::DateTime now, long long intervalMinutes);
    void loginSucceeded(const std::string& account);
    // The end of the account's wait; nullopt when its last login did not fail.
    std::optional<store::DateTime> loginRetryAt(const std::string& account) const;
    // A scheduled pass leaves the account alone until its wait is over.
    bool waitingAfterFailedLogin(const std::string& account, store::DateTime now) const;

    // Whether a scheduled pass at now works the account: inside a time window, its interval elapsed
    // since lastRun, and not waiting after a failed login (retryAt: the end of that wait, if any).
    static bool dueAt(const store::AccountSettings& settings, store::DateTime lastRun,
                      std::optional<store::DateTime> retryAt, store::DateTime now);
    // The first moment from now on at which dueAt holds; nullopt when no time window ever holds.
    // A last run that lies ahead counts from the first moment inside a window, where a pass stamps
    // it anew. The timer's ticks come on top: the pass itself starts at the first tick from then.
    static std::optional<store::DateTime> nextDue(const store::AccountSettings& settings,
                                                  store::DateTime lastRun,
                                                  std::optional<store::DateTime> retryAt,
                                                  store::DateTime now);

private:
    struct FailedLogins {
        int inRow = 0;
        store::DateTime retryAt;
    };

    int m_intervalMs = FirstTickMs;
    mutable std::mutex m_loginMutex;
    std::map<std::string, FailedLogins> m_failedLogins; // by account name
};

} // namespace vendrel::automation
