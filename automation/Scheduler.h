#pragma once

#include "store/AccountSettings.h"
#include "store/DateTime.h"

namespace vendrel::automation {

// When passes run and which accounts a scheduled pass works. The window's timer and
// `vendrel-cli run` both follow it, so the two keep one timetable.
//
// The timer first fires FirstTickMs after running is switched on; from the first pass on its
// interval is PassIntervalMs. A tick that finds a pass running starts none.
class Scheduler {
public:
    static constexpr int FirstTickMs = 2000;
    static constexpr int PassIntervalMs = 50000;

    int intervalMs() const { return m_intervalMs; }
    // A pass has started: the interval is raised to PassIntervalMs. True when that changed it, so
    // the caller restarts its timer with the new interval.
    bool passStarted();
    // The raising rule: an interval is raised to requestedMs when it is lower, never lowered.
    static int raisedInterval(int currentMs, int requestedMs);

    // Everything below is compared in whole milliseconds, so a day-count fraction never makes
    // 08:00:00 look like 08:00:00.0000001.

    // Inside one of the three daily windows: the start's time of day strictly before now's and
    // the end's strictly after it. Dates are ignored and day 0 counts as 00:00:00, so a window that
    // crosses midnight (22:00-02:00) never holds.
    static bool insideTimeWindow(const store::AccountSettings& settings, store::DateTime now);
    // now - lastRun in milliseconds; negative when the last run lies ahead.
    static long long elapsedSinceLastMs(store::DateTime lastRun, store::DateTime now);
    // Due when the time since the last run is at least the interval (not strict); an interval of
    // 0 is due at every pass.
    static bool intervalElapsed(long long elapsedMs, long long intervalMinutes);

private:
    int m_intervalMs = FirstTickMs;
};

} // namespace vendrel::automation
