#pragma once

#include "base/CivilDays.h"

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace vendrel::store {

// A moment in local time. The data file stores it as a day count with a fraction since
// 1899-12-30 00:00 (a REAL column: the whole part is the date, the fraction the time of day); only
// the code that reads and binds column values sees that number. Everything else works in
// milliseconds, so that no sum of days and minutes compiles by accident.
class DateTime {
public:
    constexpr DateTime() = default;

    // The stored day count.
    static constexpr DateTime fromDays(double days) {
        DateTime value;
        value.m_days = days;
        return value;
    }
    constexpr double days() const { return m_days; }

    // Since midnight, rounded to the nearest millisecond, in [0, 24 h).
    std::chrono::milliseconds timeOfDay() const;
    // Midnight at the start of its day.
    DateTime date() const;
    // Its date as whole days since 1899-12-30, and back (midnight of that day).
    long long dayNumber() const;
    static DateTime fromDayNumber(long long day) { return fromDays(static_cast<double>(day)); }

    DateTime operator+(std::chrono::milliseconds offset) const;
    DateTime operator-(std::chrono::milliseconds offset) const;
    // The time from other to this, rounded to whole milliseconds.
    std::chrono::milliseconds operator-(DateTime other) const;

    constexpr bool operator==(DateTime other) const { return m_days == other.m_days; }
    constexpr bool operator!=(DateTime other) const { return m_days != other.m_days; }
    constexpr bool operator<(DateTime other) const { return m_days < other.m_days; }
    constexpr bool operator<=(DateTime other) const { return m_days <= other.m_days; }
    constexpr bool operator>(DateTime other) const { return m_days > other.m_days; }
    constexpr bool operator>=(DateTime other) const { return m_days >= other.m_days; }

private:
    double m_days = 0;
};

// As formatDateTime gives it (for test failures and logs).
std::ostream& operator<<(std::ostream& out, DateTime value);

using LocalTime = base::CivilTime;

DateTime makeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                      int msec = 0);
LocalTime toLocalTime(DateTime value);

DateTime fromTimePoint(std::chrono::system_clock::time_point tp);
std::chrono::system_clock::time_point toTimePoint(DateTime value);

// "yyyy-mm-dd hh:mm:ss"
std::string formatDateTime(DateTime value);
// Reads exactly "yyyy-mm-dd hh:mm:ss", "yyyy-mm-dd hh:mm", "hh:mm:ss" or "hh:mm" (date
// 1899-12-30), every field with all its digits and nothing else (no sign, blank or short field);
// nullopt on anything else, and on a date the calendar lacks.
std::optional<DateTime> parseDateTime(std::string_view text);

} // namespace vendrel::store
