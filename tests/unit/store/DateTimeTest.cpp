/*
 * Checks the store's date values, which count days as a real number from 1899-12-30 with the time
 * of day as the fraction. The parameterised cases take a calendar time through makeDateTime,
 * toLocalTime, formatDateTime and parseDateTime and expect to get it back. The other tests cover
 * which strings parseDateTime accepts, conversion to and from system clock time points, and
 * SystemClock.
 */
#include "store/DateTime.h"
#include "store/SystemClock.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vendrel::store;

struct DayCase {
    LocalTime time;
    DateTime days;
    const char* text;
};

class DateTimeDays : public testing::TestWithParam<DayCase> {};

// The text form drops milliseconds, so the parsed value keeps the whole seconds of v and the same
// whole day count. The day count must stay exact, but the fraction only has to match to within a
// small tolerance.
TEST_P(DateTimeDays, CountsDaysFrom1899_12_30BothWays) {
    const auto& c = GetParam();
    const auto& t = c.time;
    const DateTime v = makeDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second, t.msec);
    EXPECT_NEAR(v, c.days, 1e-9);
    const LocalTime back = toLocalTime(v);
    EXPECT_EQ(
        std::vector<int>({back.year, back.month, back.day, back.hour, back.minute, back.second, back.msec}),
        std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second, t.msec}));
    EXPECT_EQ(formatDateTime(v), c.text);
    DateTime parsed = -1;
    ASSERT_TRUE(parseDateTime(c.text, parsed));
    EXPECT_EQ(timeOfDayMs(parsed), timeOfDayMs(v) / 1000 * 1000);
    EXPECT_EQ(static_cast<long long>(parsed), static_cast<long long>(v));
}

// 1900-03-01 is 2 days to Jan 1, plus 31 for January and 28 for February (1900 is not a leap
// year), which gives 61. Noon adds 0.5, so the expected value is 61.5.
INSTANTIATE_TEST_SUITE_P(
    Known, DateTimeDays,
    testing::Values(DayCase{{1899, 12, 30}, 0, "1899-12-30 00:00:00"},
                    DayCase{{1900, 1, 1}, 2, "1900-01-01 00:00:00"},
                    DayCase{{1900, 3, 1, 12}, 61.5, "1900-03-01 12:00:00"},
                    DayCase{{2008, 10, 30, 8}, 39751 + 1.0 / 3, "2008-10-30 08:00:00"},
                    DayCase{{2008, 10, 30, 23, 30}, 39751 + 23.5 / 24, "2008-10-30 23:30:00"},
                    DayCase{{2000, 2, 29, 23, 59, 59, 999}, 36585 + 86399.999 / 86400, "2000-02-29 23:59:59"},
                    DayCase{{2024, 12, 31, 0, 0, 1}, 45657 + 1.0 / 86400, "2024-12-31 00:00:01"}));

// A bare time lands on day zero, and seconds may be left out. A date alone, an out-of-range field,
// an impossible calendar day or trailing text is refused, and the output must then keep its old
// value of 7.
TEST(DateTime, ParsesTimeOfDayOnDayZeroAndRefusesNonsense) {
    DateTime v = -1;
    ASSERT_TRUE(parseDateTime("12:01:00", v));
    EXPECT_EQ(formatDateTime(v), "1899-12-30 12:01:00");
    ASSERT_TRUE(parseDateTime("19:30", v));
    EXPECT_EQ(timeOfDayMs(v), (19 * 60 + 30) * 60000LL);
    for (const char* bad : {"", "abc", "25:00:00", "12:60:00", "12:00:61", "2008-13-01 00:00:00",
                            "2008-10-30", "12:00:00x", "2008-10-30 08:00:00 tail", "2008-00-10 08:00:00",
                            "2024-02-30 00:00:00", "2023-02-29 12:00", "2024-04-31 00:00:00"}) {
        DateTime out = 7;
        EXPECT_FALSE(parseDateTime(bad, out)) << bad;
        EXPECT_EQ(out, 7) << bad;
    }
}

TEST(DateTime, TimePointsRoundTripInLocalTime) {
    // The zone is fixed so that the expected local text is the same on every machine.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    const auto tp = std::chrono::system_clock::time_point(std::chrono::milliseconds(1717257599123LL));
    const DateTime v = fromTimePoint(tp);
    EXPECT_EQ(formatDateTime(v), "2024-06-01 23:59:59");
    EXPECT_EQ(toTimePoint(v), tp);
    EXPECT_NEAR(timeOfDay(v), (86399.123) / 86400, 1e-9);
}

TEST(DateTime, SystemClockIsNow) {
    const DateTime before = fromTimePoint(std::chrono::system_clock::now());
    const DateTime now = SystemClock::instance().now();
    EXPECT_GE(now, before);
    // 1/1440 of a day is one minute.
    EXPECT_LT(now - before, 1.0 / 1440);
}
