#include "DateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace vendrel::store {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr long long kEpochOffset = daysFromCivil(1899, 12, 30); // days of 1899-12-30 from 1970-01-01
constexpr long long kMsPerDay = 86400000LL;

long long toMs(DateTime v) { return std::llround(v * kMsPerDay); }

} // namespace

DateTime makeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    const long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                           kEpochOffset;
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
    civilFromDays(days + kEpochOffset, t.year, t.month, t.day);
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.msec = static_cast<int>(ms % 1000);
    return t;
}

DateTime fromTimePoint(std::chrono::system_clock::time_point tp) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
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

double timeOfDay(DateTime value) { return static_cast<double>(timeOfDayMs(value)) / kMsPerDay; }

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
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%n%c", &y, &mo, &d, &h, &mi, &s, &n, &tail) == 6 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%n%c", &y, &mo, &d, &h, &mi, &n, &tail) == 5) {
        // date and time
    } else if (y = 1899, mo = 12, d = 30, s = 0;
               std::sscanf(text.c_str(), "%2d:%2d:%2d%n%c", &h, &mi, &s, &n, &tail) == 3 ||
               std::sscanf(text.c_str(), "%2d:%2d%n%c", &h, &mi, &n, &tail) == 2) {
        // time of day only
    } else {
        return false;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59)
        return false;
    out = makeDateTime(y, mo, d, h, mi, s);
    return true;
}

DateTime SystemClock::now() const { return fromTimePoint(std::chrono::system_clock::now()); }

const SystemClock& SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

} // namespace vendrel::store
