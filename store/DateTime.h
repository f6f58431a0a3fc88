#pragma once

#include "base/CivilDays.h"

#include <chrono>
#include <string>

namespace vendrel::store {

// A moment in local time as a day count with a fraction since 1899-12-30 00:00: the whole part is
// the date, the fraction the time of day. This is the form the data file stores (a REAL column)
// and the one the schedule computes with (intervals are minutes / 1440 days).
using DateTime = double;

using LocalTime = base::CivilTime;

DateTime makeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int msec = 0);
LocalTime toLocalTime(DateTime value);

DateTime fromTimePoint(std::chrono::system_clock::time_point tp);
std::chrono::system_clock::time_point toTimePoint(DateTime value);

// The time-of-day part in days, in [0, 1).
double timeOfDay(DateTime value);
// Milliseconds since midnight, rounded to the nearest millisecond (for exact comparisons).
long long timeOfDayMs(DateTime value);

// "yyyy-mm-dd hh:mm:ss"
std::string formatDateTime(DateTime value);
// Reads "yyyy-mm-dd hh:mm[:ss]" or "hh:mm[:ss]" (date 1899-12-30); false on anything else, and on a
// date the calendar lacks.
bool parseDateTime(const std::string& text, DateTime& out);

} // namespace vendrel::store
