#include "automation/Scheduler.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vendrel;
using store::makeDateTime;

namespace {

constexpr long long kMinute = 60000;

// A time of day on an unrelated date: only the time of day may count.
store::DateTime at(int h, int m, int s = 0) {
    return makeDateTime(2001, 3, 4, h, m, s);
}

// A window left empty (a null column) reads as day 0.
store::AccountSettings windows(std::optional<store::DateTime> s1, std::optional<store::DateTime> e1,
                               std::optional<store::DateTime> s2 = {},
                               std::optional<store::DateTime> e2 = {}) {
    store::AccountSettings settings;
    settings.window1Start = s1.value_or(0);
    settings.window1End = e1.value_or(0);
    settings.window2Start = s2.value_or(0);
    settings.window2End = e2.value_or(0);
    return settings;
}

} // namespace

TEST(Scheduler, TimeWindows) {
    const store::DateTime today = makeDateTime(2024, 11, 15);
    struct Case {
        const char* name;
        store::AccountSettings settings;
        store::DateTime now;
        bool inside;
    } cases[] = {
        {"start is strict", windows(at(8, 0), at(12, 0)), makeDateTime(2024, 11, 15, 8, 0, 0), false},
        {"start as a computed fraction", windows(at(8, 0), at(12, 0)), today + 8.0 / 24, false},
        {"one second after the start", windows(at(8, 0), at(12, 0)), makeDateTime(2024, 11, 15, 8, 0, 1),
         true},
        {"end is strict", windows(at(8, 0), at(12, 0)), makeDateTime(2024, 11, 15, 12, 0, 0), false},
        {"one ms before the end", windows(at(8, 0), at(12, 0)), makeDateTime(2024, 11, 15, 11, 59, 59, 999),
         true},
        {"across midnight, late", windows(at(22, 0), at(2, 0)), makeDateTime(2024, 11, 15, 23, 0), false},
        {"across midnight, early", windows(at(22, 0), at(2, 0)), makeDateTime(2024, 11, 15, 1, 0), false},
        {"three empty windows", windows(std::nullopt, std::nullopt), makeDateTime(2024, 11, 15, 9, 0), false},
        {"null start is 00:00:00", windows(std::nullopt, at(10, 0)), makeDateTime(2024, 11, 15, 9, 0), true},
        {"second window", windows(at(8, 0), at(9, 0), at(13, 0), at(18, 0)),
         makeDateTime(2024, 11, 15, 14, 0), true},
        {"between windows", windows(at(8, 0), at(9, 0), at(13, 0), at(18, 0)),
         makeDateTime(2024, 11, 15, 10, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(automation::Scheduler::insideTimeWindow(c.settings, c.now), c.inside);
    }
}

TEST(Scheduler, Interval) {
    const store::DateTime now = makeDateTime(2024, 11, 15, 10, 0, 0);
    struct Case {
        const char* name;
        std::optional<store::DateTime> last;
        long long intervalMinutes;
        long long elapsedMs;
        bool due;
    } cases[] = {
        {"exactly elapsed is due", makeDateTime(2024, 11, 15, 9, 30, 0), 30, 30 * kMinute, true},
        {"one ms short", makeDateTime(2024, 11, 15, 9, 30, 0, 1), 30, 30 * kMinute - 1, false},
        {"interval 0 is always due", now, 0, 0, true},
        {"null last execution is day zero", std::nullopt, 30, 0, true},
        {"in the future", makeDateTime(2024, 11, 15, 10, 1, 0), 0, -kMinute, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long long elapsed = automation::Scheduler::elapsedSinceLastMs(c.last.value_or(0), now);
        if (c.last)
            EXPECT_EQ(elapsed, c.elapsedMs);
        else
            EXPECT_GT(elapsed, 0);
        EXPECT_EQ(automation::Scheduler::intervalElapsed(elapsed, c.intervalMinutes), c.due);
    }
}

TEST(Scheduler, FirstTickThenThePassIntervalNeverLowered) {
    automation::Scheduler scheduler;
    EXPECT_EQ(scheduler.intervalMs(), 2000);
    EXPECT_TRUE(scheduler.passStarted()) << "the first pass raises the interval";
    EXPECT_EQ(scheduler.intervalMs(), 50000);
    EXPECT_FALSE(scheduler.passStarted()) << "later passes leave the timer as it runs";
    EXPECT_EQ(scheduler.intervalMs(), 50000);

    EXPECT_EQ(automation::Scheduler::raisedInterval(2000, 50000), 50000);
    EXPECT_EQ(automation::Scheduler::raisedInterval(60000, 50000), 60000) << "never lowered";
    EXPECT_EQ(automation::Scheduler::raisedInterval(50000, 50000), 50000);
}

TEST(Scheduler, FailedLoginWaitDoublesUpToTheInterval) {
    struct Case {
        int failuresInRow;
        long long intervalMinutes;
        long long waitMinutes;
    } cases[] = {
        {1, 60, 5},         {2, 60, 10},
        {3, 60, 20},        {4, 60, 40},
        {5, 60, 60},        {6, 60, 60},
        {1, 3, 3},          {2, 7, 7},
        {1, 0, 0},          {3, -5, 0},
        {1000, 1440, 1440},                                // doubling never overflows
        {1, 1LL << 50, 5},  {60, 1LL << 50, 366LL * 1440}, // an absurd interval still bounds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.failuresInRow) + " failures, interval " +
                     std::to_string(c.intervalMinutes));
        EXPECT_EQ(automation::Scheduler::loginBackoffMs(c.failuresInRow, c.intervalMinutes),
                  c.waitMinutes * kMinute);
    }
}

TEST(Scheduler, FailedLoginsInARowAreCountedPerAccountUntilOneSucceeds) {
    automation::Scheduler scheduler;
    const store::DateTime t0 = makeDateTime(2024, 11, 15, 10, 0, 0);
    const double minute = 1.0 / 1440;
    EXPECT_FALSE(scheduler.loginRetryAt("a"));
    EXPECT_FALSE(scheduler.waitingAfterFailedLogin("a", t0));

    EXPECT_DOUBLE_EQ(scheduler.loginFailed("a", t0, 60), t0 + 5 * minute);
    EXPECT_TRUE(scheduler.waitingAfterFailedLogin("a", t0 + 4 * minute));
    EXPECT_FALSE(scheduler.waitingAfterFailedLogin("a", t0 + 5 * minute)) << "the wait ends at its end";
    EXPECT_FALSE(scheduler.waitingAfterFailedLogin("b", t0)) << "another account does not wait";

    // The second failure in a row waits twice as long, from its own time.
    const store::DateTime t1 = t0 + 5 * minute;
    EXPECT_DOUBLE_EQ(scheduler.loginFailed("a", t1, 60), t1 + 10 * minute);
    EXPECT_TRUE(scheduler.waitingAfterFailedLogin("a", t1 + 9 * minute));

    // A login that works ends the row: the next failure waits 5 minutes again.
    scheduler.loginSucceeded("a");
    EXPECT_FALSE(scheduler.loginRetryAt("a"));
    EXPECT_DOUBLE_EQ(scheduler.loginFailed("a", t1, 60), t1 + 5 * minute);
}
