/*
 * Converts between the stored day count (days since 1899-12-30, time of day as the fraction) and
 * calendar fields, milliseconds, system clock time points and text. Calendar arithmetic goes
 * through the base civil-day functions, shifted by kEpochOffset from their 1970 origin. toMs
 * rounds the day count to whole milliseconds, and toLocalTime and timeOfDay split that rounded
 * count, so a value a hair below midnight comes out as 00:00 of the next day rather than 24:00.
 * fromTimePoint and toTimePoint pass through the C library's local time, so both follow the
 * process's time zone.
 */
#include "DateTime.h"

#include "base/CivilDays.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <ostream>

namespace vendrel::store {

namespace {

// Subtracted from the base's 1970-based day numbers to give stored days, so makeDateTime(1899, 12,
// 31) gives 1.
constexpr long long kEpochOffset = base::daysFromCivil(1899, 12, 30); // days of 1899-12-30 from 1970-01-01
constexpr long long kMsPerDay = 86400000LL;
constexpr double kMsPerDayReal = 86400000.0;

// Rounds to the nearest millisecond rather than truncating, so a fraction the double cannot hold
// exactly, such as a third of a day, still lands on 28800000 ms.
long long toMs(DateTime v) {
    return std::llround(v.days() * kMsPerDayReal);
}

// n decimal digits at pos, nothing else.
bool readDigits(std::string_view text, std::size_t pos, std::size_t n, int& out) {
    // Checked first so a field running past the end fails instead of reading out of range; the
    // loop takes only ASCII digits, so a sign or blank fails too.
    if (pos + n > text.size())
        return false;
    int value = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

} // namespace

std::chrono::milliseconds DateTime::timeOfDay() const {
    // The % of a negative count is negative in C++: -0.25 days gives -21600000, shifted to
    // 64800000 (18:00 of the day before).
    const long long ms = toMs(*this) % kMsPerDay;
    return std::chrono::milliseconds(ms < 0 ? ms + kMsPerDay : ms);
}

DateTime DateTime::date() const {
    // floor, not truncation: -0.25 gives day -1 (the previous day's midnight), not 0.
    return DateTime::fromDays(std::floor(m_days));
}

long long DateTime::dayNumber() const {
    return static_cast<long long>(std::floor(m_days));
}

DateTime DateTime::operator+(std::chrono::milliseconds offset) const {
    return DateTime::fromDays(m_days + static_cast<double>(offset.count()) / kMsPerDayReal);
}

DateTime DateTime::operator-(std::chrono::milliseconds offset) const {
    return *this + -offset;
}

std::chrono::milliseconds DateTime::operator-(DateTime other) const {
    return std::chrono::milliseconds(toMs(*this) - toMs(other));
}

std::ostream& operator<<(std::ostream& out, DateTime value) {
    return out << formatDateTime(value);
}

// Whole days and time of day are added as one double: makeDateTime(1899, 12, 31, 12) gives 1 +
// 43200000 / 86400000 = 1.5. An hour of 25 simply adds more than a day.
DateTime makeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    const long long days =
        base::daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset;
    const long long ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    return DateTime::fromDays(static_cast<double>(days) + static_cast<double>(ms) / kMsPerDayReal);
}

LocalTime toLocalTime(DateTime value) {
    const long long total = toMs(value);
    // Same sign correction as timeOfDay, with the borrow carried into days: total -1 gives days -1
    // and ms 86399999, that is 1899-12-29 23:59:59.999.
    long long days = total / kMsPerDay;
    long long ms = total % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    LocalTime t;
    const base::CivilDate date = base::civilFromDays(days + kEpochOffset);
    t.year = static_cast<int>(date.year);
    t.month = date.month;
    t.day = date.day;
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.msec = static_cast<int>(ms % 1000);
    return t;
}

DateTime fromTimePoint(std::chrono::system_clock::time_point tp) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count();
    auto secs = static_cast<std::time_t>(ms / 1000);
    // Same floor-style split for instants before 1970: -1500 ms becomes secs -2 and rest 500.
    long long rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --secs;
    }
    std::tm lt{};
    // localtime_r breaks the whole second into local calendar fields; the milliseconds travel
    // beside it because tm has no field for them.
    localtime_r(&secs, &lt);
    return makeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
                        static_cast<int>(rest));
}

std::chrono::system_clock::time_point toTimePoint(DateTime value) {
    const LocalTime t = toLocalTime(value);
    std::tm lt{};
    lt.tm_year = t.year - 1900;
    lt.tm_mon = t.month - 1;
    lt.tm_mday = t.day;
    lt.tm_hour = t.hour;
    lt.tm_min = t.minute;
    lt.tm_sec = t.second;
    // -1 lets mktime decide whether daylight saving applies to that local time.
    lt.tm_isdst = -1;
    const std::time_t secs = std::mktime(&lt);
    return std::chrono::system_clock::from_time_t(secs) + std::chrono::milliseconds(t.msec);
}

std::string formatDateTime(DateTime value) {
    const LocalTime t = toLocalTime(value);
    char buf[32];
    // Milliseconds are dropped, not rounded: 12:00:00.999 prints as 12:00:00.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

std::optional<DateTime> parseDateTime(std::string_view text) {
    // These defaults give day 0 when the text has no date, and second 0 for the hh:mm forms.
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    std::string_view time = text;
    // Only these two lengths carry a date, and with at least 16 characters the indexes up to 10
    // are in range; any other length is read whole as a time.
    if (text.size() == 16 || text.size() == 19) {
        if (!readDigits(text, 0, 4, year) || text[4] != '-' || !readDigits(text, 5, 2, month) ||
            text[7] != '-' || !readDigits(text, 8, 2, day) || text[10] != ' ')
            return std::nullopt;
        time = text.substr(11);
    }
    if (time.size() != 5 && time.size() != 8)
        return std::nullopt;
    if (!readDigits(time, 0, 2, hour) || time[2] != ':' || !readDigits(time, 3, 2, minute))
        return std::nullopt;
    if (time.size() == 8 && (time[5] != ':' || !readDigits(time, 6, 2, second)))
        return std::nullopt;
    // A day the month lacks (2024-02-30) is refused rather than carried into the next month.
    if (!base::isCivilDate(year, month, day) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return makeDateTime(year, month, day, hour, minute, second);
}

} // namespace vendrel::store
