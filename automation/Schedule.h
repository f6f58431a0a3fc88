#pragma once

#include "store/DateTime.h"

namespace vendrel::store {
class Row;
}

namespace vendrel::automation {

// When an account is due in a scheduled pass. Everything is compared in whole milliseconds, so a
// day-count fraction never makes 08:00:00 look like 08:00:00.0000001.

// Inside one of the three daily windows (starttime1/Endtime1 ... starttime3/Endtime3): the start's
// time of day strictly before now's and the end's strictly after it. Dates are ignored and a null
// time counts as 00:00:00, so a window that crosses midnight (22:00-02:00) never holds.
bool insideTimeWindow(const store::Row& account, store::DateTime now);

// now - LastExcute in milliseconds (a null LastExcute is day zero); negative when it lies ahead.
long long elapsedSinceLastMs(const store::Row& account, store::DateTime now);

// Due when the time since the last execution is at least goods_up_timeout minutes (not strict).
bool intervalElapsed(long long elapsedMs, long long intervalMinutes);

} // namespace vendrel::automation
