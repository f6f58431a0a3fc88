#pragma once

namespace vendrel::base {

// A date of the proleptic Gregorian calendar.
struct CivilDate {
    long long year = 1970;
    int month = 1;
    int day = 1;
};

// A moment of local time split into its calendar fields.
struct CivilTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

// Days from 1970-01-01 to the date (negative before it); H. Hinnant's algorithm. constexpr so that
// fixed epochs are computed at compile time.
constexpr long long daysFromCivil(long long year, unsigned month, unsigned day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// The date that lies the given number of days from 1970-01-01.
CivilDate civilFromDays(long long days);

// The number of days of the month (1..12) in the year of the proleptic Gregorian calendar.
constexpr unsigned daysInMonth(long long year, unsigned month) {
    if (month == 2)
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
    return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
}

// Whether the fields name a day of the calendar: 2024-02-29 does, 2023-02-29 and 2024-04-31 do not.
constexpr bool isCivilDate(long long year, int month, int day) {
    return month >= 1 && month <= 12 && day >= 1 &&
           static_cast<unsigned>(day) <= daysInMonth(year, static_cast<unsigned>(month));
}

} // namespace vendrel::base
