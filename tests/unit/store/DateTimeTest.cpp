#include "store/DateTime.h"
#include "store/SystemClock.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vendrel::store;
using namespace std::chrono_literals;

struct DayCase {
    LocalTime time;
    double days;
    const char* text;
};

class DateTimeDays : public testing::TestWithParam<DayCase> {};

TEST_P(DateTimeDays, CountsDaysFrom1899_12_30BothWays) {
    const auto& c = GetParam();
    const auto& t = c.time;
    const DateTime v = makeDateTime(t.year, t.month, t.day, t.hour, t.minute, t.second, t.msec);
    EXPECT_NEAR(v.days(), c.days, 1e-9);
    const LocalTime back = toLocalTime(v);
    EXPECT_EQ(
        std::vector<int>({back.year, back.month, back.day, back.hour, back.minute, back.second, back.msec}),
        std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second, t.msec}));
    EXPECT_EQ(formatDateTime(v), c.text);
    const std::optional<DateTime> parsed = parseDateTime(c.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->timeOfDay(), v.timeOfDay() / 1000 * 1000);
    EXPECT_EQ(parsed->dayNumber(), v.dayNumber());
}

INSTANTIATE_TEST_SUITE_P(
    Known, DateTimeDays,
    testing::Values(DayCase{{1899, 12, 30}, 0, "1899-12-30 00:00:00"},
                    DayCase{{1900, 1, 1}, 2, "1900-01-01 00:00:00"},
                    DayCase{{1900, 3, 1, 12}, 61.5, "1900-03-01 12:00:00"},
                    DayCase{{2008, 10, 30, 8}, 39751 + 1.0 / 3, "2008-10-30 08:00:00"},
                    DayCase{{2008, 10, 30, 23, 30}, 39751 + 23.5 / 24, "2008-10-30 23:30:00"},
                    DayCase{{2000, 2, 29, 23, 59, 59, 999}, 36585 + 86399.999 / 86400, "2000-02-29 23:59:59"},
                    DayCase{{2024, 12, 31, 0, 0, 1}, 45657 + 1.0 / 86400, "2024-12-31 00:00:01"}));

struct ReadCase {
    const char* text;
    const char* read; // formatDateTime of the result; null when the text is refused
};

class DateTimeReader : public testing::TestWithParam<ReadCase> {};

TEST_P(DateTimeReader, TakesOnlyTheFourFixedWidthForms) {
    const std::optional<DateTime> v = parseDateTime(GetParam().text);
    if (!GetParam().read) {
        EXPECT_FALSE(v) << formatDateTime(*v);
        return;
    }
    ASSERT_TRUE(v);
    EXPECT_EQ(formatDateTime(*v), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DateTimeReader,
    testing::Values(ReadCase{"12:01:00", "1899-12-30 12:01:00"}, ReadCase{"19:30", "1899-12-30 19:30:00"},
                    ReadCase{"00:00", "1899-12-30 00:00:00"}, ReadCase{"23:59:59", "1899-12-30 23:59:59"},
                    ReadCase{"2008-10-30 08:00:00", "2008-10-30 08:00:00"},
                    ReadCase{"2024-02-29 23:05", "2024-02-29 23:05:00"},
                    // What a scanf-style reader lets through: blanks, signs, short fields.
                    ReadCase{" 8:00", nullptr}, ReadCase{"8:00", nullptr}, ReadCase{"08:0", nullptr},
                    ReadCase{"+8:00", nullptr}, ReadCase{"+08:00", nullptr}, ReadCase{"-1:00", nullptr},
                    ReadCase{"08: 00", nullptr}, ReadCase{"08:00 ", nullptr}, ReadCase{" 08:00", nullptr},
                    ReadCase{"08:00:0", nullptr}, ReadCase{"2008-1-30 08:00", nullptr},
                    ReadCase{"2008-10-30  8:00", nullptr}, ReadCase{"+008-10-30 08:00", nullptr},
                    ReadCase{"2008-10-30T08:00:00", nullptr}, ReadCase{"2008/10/30 08:00", nullptr},
                    ReadCase{"2008-10-30 08:00:00 tail", nullptr}, ReadCase{"12:00:00x", nullptr},
                    // Well-formed but not a time or not a day of the calendar.
                    ReadCase{"", nullptr}, ReadCase{"abc", nullptr}, ReadCase{"24:00", nullptr},
                    ReadCase{"12:60:00", nullptr}, ReadCase{"12:00:60", nullptr},
                    ReadCase{"2008-10-30", nullptr}, ReadCase{"2008-13-01 00:00:00", nullptr},
                    ReadCase{"2008-00-10 08:00:00", nullptr}, ReadCase{"2024-02-30 00:00:00", nullptr},
                    ReadCase{"2023-02-29 12:00", nullptr}, ReadCase{"2024-04-31 00:00:00", nullptr}));

TEST(DateTime, SumsAndDifferencesAreInMilliseconds) {
    const DateTime start = makeDateTime(2024, 3, 5, 23, 59, 30);
    EXPECT_EQ(formatDateTime(start + 45s), "2024-03-06 00:00:15");
    EXPECT_EQ(formatDateTime(start - 6min), "2024-03-05 23:53:30");
    EXPECT_EQ((start + 1500ms) - start, 1500ms);
    EXPECT_EQ(start - (start + 24h), -24h);
    EXPECT_EQ(start.timeOfDay(), 23h + 59min + 30s);
    EXPECT_EQ((start + 45s).timeOfDay(), 15s);
    EXPECT_EQ(start.date(), makeDateTime(2024, 3, 5));
    EXPECT_EQ(DateTime().timeOfDay(), 0ms);
    // Before day 0 the time of day still counts from that day's midnight.
    EXPECT_EQ(DateTime::fromDays(-0.25).timeOfDay(), 18h);
}

TEST(DateTime, TimePointsRoundTripInLocalTime) {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    const auto tp = std::chrono::system_clock::time_point(std::chrono::milliseconds(1717257599123LL));
    const DateTime v = fromTimePoint(tp);
    EXPECT_EQ(formatDateTime(v), "2024-06-01 23:59:59");
    EXPECT_EQ(toTimePoint(v), tp);
    EXPECT_EQ(v.timeOfDay(), 86399123ms);
}

TEST(DateTime, SystemClockIsNow) {
    const DateTime before = fromTimePoint(std::chrono::system_clock::now());
    const DateTime now = SystemClock::instance().now();
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 1min);
}
