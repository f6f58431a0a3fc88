#include "DateTime.h"

#include "base/CivilDays.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace vendrel::store {

namespace {

constexpr long long kEpochOffset = base::daysFromCivil(1899, 12, 30); // days of 1899-12-30 from 1970-01-01
constexpr long long kMsPerDay = 86400000LL;

long long toMs(DateTime v) {
    return std::llround(v * kMsPerDay);
}

} // namespace

DateTime makeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    const long long days =
        base::daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochOffset;
    const long long ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    return static_cast<double>(days) + static_cast<double>(ms) / kMsPerDay;
}

LocalTime toLocalTime(DateTime value) {
    const long long total = toMs(value);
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
    long long rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --secs;
    }
    std::tm lt{};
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
    lt.tm_isdst = -1;
    const std::time_t secs = std::mktime(&lt);
    return std::chrono::system_clock::from_time_t(secs) + std::chrono::milliseconds(t.msec);
}

double timeOfDay(DateTime value) {
    return static_cast<double>(timeOfDayMs(value)) / kMsPerDay;
}

long long timeOfDayMs(DateTime value) {
    long long ms = toMs(value) % kMsPerDay;
    return ms < 0 ? ms + kMsPerDay : ms;
}

std::string formatDateTime(DateTime value) {
    const LocalTime t = toLocalTime(value);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

bool parseDateTime(const std::string& text, DateTime& out) {
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0;
    int n = 0;
    char tail = 0;
    const bool dateAndTime =
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n%c", &y, &mo, &d, &h, &mi, &s, &n, &tail) == 6 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%n%c", &y, &mo, &d, &h, &mi, &n, &tail) == 5;
    if (!dateAndTime) {
        // A time of day only.
        y = 1899, mo = 12, d = 30, s = 0;
        if (std::sscanf(text.c_str(), "%2d:%2d:%2d%n%c", &h, &mi, &s, &n, &tail) != 3 &&
            std::sscanf(text.c_str(), "%2d:%2d%n%c", &h, &mi, &n, &tail) != 2)
            return false;
    }
    // A day the month lacks (2024-02-30) is refused rather than carried into the next month.
    if (!base::isCivilDate(y, mo, d) || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return false;
    out = makeDateTime(y, mo, d, h, mi, s);
    return true;
}

} // namespace vendrel::store
