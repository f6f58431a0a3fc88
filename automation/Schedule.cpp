/*
 * Decides whether an account is due: insideTimeWindow tests the three stored daily windows against
 * now's time of day, elapsedSinceLastMs measures from LastExcute, and intervalElapsed compares
 * that with minutes.
 */
#include "automation/Schedule.h"

#include "store/Database.h"

#include <cmath>

namespace vendrel::automation {

namespace {

constexpr long long kMsPerDay = 86400000LL;

long long dayMs(store::DateTime value) {
    // Day count times milliseconds per day, rounded to the nearest millisecond: 0.5 gives
    // 43200000, noon.
    return std::llround(value * kMsPerDay);
}

} // namespace

bool insideTimeWindow(const store::Row& account, store::DateTime now) {
    static const char* const kWindows[3][2] = {
        {"starttime1", "Endtime1"}, {"starttime2", "Endtime2"}, {"starttime3", "Endtime3"}};
    const long long nowMs = store::timeOfDayMs(now);
    for (const auto& window : kWindows) {
        // Both bounds are strict, so a window never holds at its own start or end.
        if (store::timeOfDayMs(account.date(window[0])) < nowMs &&
            store::timeOfDayMs(account.date(window[1])) > nowMs)
            return true;
    }
    return false;
}

long long elapsedSinceLastMs(const store::Row& account, store::DateTime now) {
    return dayMs(now) - dayMs(account.date("LastExcute"));
}

bool intervalElapsed(long long elapsedMs, long long intervalMinutes) {
    return elapsedMs >= intervalMinutes * 60000LL;
}

} // namespace vendrel::automation
