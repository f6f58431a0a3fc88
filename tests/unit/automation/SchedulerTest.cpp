/*
 * Exercises Scheduler's static rules and its per-account login state. These cover whether a time
 * of day falls inside an account's two windows, whether the interval since the last run has
 * passed, how the timer interval is raised once, how long a failed login waits, and when the next
 * run falls due. Each table-driven test loops over named cases under SCOPED_TRACE, so a failure
 * names its case. Windows compare times of day only and are strict at both ends, and an end before
 * its start makes the window cross midnight. The last test checks nextDue against dueAt so that
 * the two agree to the millisecond.
 */
#include "automation/Scheduler.h"
#include "store/AccountValidation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace vendrel;
using store::makeDateTime;

namespace {

// One minute in milliseconds, the unit of the scheduler's waits and elapsed times.
constexpr long long kMinute = 60000;

// A time of day on an unrelated date: only the time of day may count.
store::DateTime at(int h, int m, int s = 0) {
    return makeDateTime(2001, 3, 4, h, m, s);
}

// A window left empty (a null column) reads as day 0.
store::AccountSettings windows(std::optional<store::DateTime> s1, std::optional<store::DateTime> e1,
                               std::optional<store::DateTime> s2 = {},
                               std::optional<store::DateTime> e2 = {}) {
    // Only the four window fields are set; intervalMinutes keeps its default until the nextDue
    // test writes it per case.
    store::AccountSettings settings;
    settings.window1Start = s1.value_or(store::DateTime());
    settings.window1End = e1.value_or(store::DateTime());
    settings.window2Start = s2.value_or(store::DateTime());
    settings.window2End = e2.value_or(store::DateTime());
    return settings;
}

} // namespace

TEST(Scheduler, TimeWindows) {
    // The second case reaches 08:00 by adding eight hours to this midnight rather than building
    // the time directly, and it must still land exactly on the excluded start.
    const store::DateTime today = makeDateTime(2024, 11, 15);
    // A window whose start equals its end holds no moment at all, because both ends are strict; a
    // null start reads as 00:00:00.
    struct Case {
        const char* name;
        store::AccountSettings settings;
        store::DateTime now;
        bool inside;
    } cases[] = {
        {"start is strict", windows(at(8, 0), at(12, 0)), makeDateTime(2024, 11, 15, 8, 0, 0), false},
        {"start as a computed fraction", windows(at(8, 0), at(12, 0)), today + std::chrono::hours(8), false},
        {"one second after the start", windows(at(8, 0), at(12, 0)), makeDateTime(2024, 11, 15, 8, 0, 1),
         true},
        {"end is strict", windows(at(8, 0), at(12, 0)), makeDateTime(2024, 11, 15, 12, 0, 0), false},
        {"one ms before the end", windows(at(8, 0), at(12, 0)), makeDateTime(2024, 11, 15, 11, 59, 59, 999),
         true},
        {"empty window", windows(at(9, 0), at(9, 0)), makeDateTime(2024, 11, 15, 9, 0, 0, 1), false},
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

// A window whose end comes before its start runs past midnight into the next morning.
TEST(Scheduler, OvernightWindows) {
    // From 22:00 to 02:00 the end is earlier in the day, so the window covers 22:00 through
    // midnight and stops before 02:00.
    const auto night = windows(at(22, 0), at(2, 0));
    const auto toMidnight = windows(at(23, 0), std::nullopt); // ends at 00:00:00
    // 00:00 to 01:00 is an ordinary window whose strict start excludes midnight itself, just as
    // toMidnight's strict end does.
    const auto fromMidnight = windows(std::nullopt, at(1, 0));
    struct Case {
        const char* name;
        store::AccountSettings settings;
        store::DateTime now;
        bool inside;
    } cases[] = {
        {"before the start", night, makeDateTime(2024, 11, 15, 21, 59, 59), false},
        {"start is strict", night, makeDateTime(2024, 11, 15, 22, 0, 0), false},
        {"after the start", night, makeDateTime(2024, 11, 15, 22, 0, 1), true},
        {"last ms of the day", night, makeDateTime(2024, 11, 15, 23, 59, 59, 999), true},
        {"midnight", night, makeDateTime(2024, 11, 16, 0, 0, 0), true},
        {"next morning", night, makeDateTime(2024, 11, 16, 1, 59, 59), true},
        {"end is strict", night, makeDateTime(2024, 11, 16, 2, 0, 0), false},
        {"midday", night, makeDateTime(2024, 11, 16, 12, 0, 0), false},
        {"to midnight, late", toMidnight, makeDateTime(2024, 11, 15, 23, 30), true},
        {"to midnight, at midnight", toMidnight, makeDateTime(2024, 11, 16, 0, 0, 0), false},
        {"to midnight, after", toMidnight, makeDateTime(2024, 11, 16, 0, 0, 1), false},
        {"from midnight, at midnight", fromMidnight, makeDateTime(2024, 11, 16, 0, 0, 0), false},
        {"from midnight, after", fromMidnight, makeDateTime(2024, 11, 16, 0, 30), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(automation::Scheduler::insideTimeWindow(c.settings, c.now), c.inside);
        // The settings check takes every window the scheduler can work.
        EXPECT_FALSE(store::validate(c.settings));
    }
}

TEST(Scheduler, Interval) {
    const store::DateTime now = makeDateTime(2024, 11, 15, 10, 0, 0);
    // elapsedMs is what elapsedSinceLastMs must return; a null last falls back to day 0, so for it
    // only the sign is checked.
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
        const long long elapsed =
            automation::Scheduler::elapsedSinceLastMs(c.last.value_or(store::DateTime()), now);
        if (c.last)
            EXPECT_EQ(elapsed, c.elapsedMs);
        else
            EXPECT_GT(elapsed, 0);
        // Due means elapsed is at least intervalMinutes × 60000: 30 minutes is 1,800,000 ms, so
        // 1,799,999 is short, and a negative elapsed is not due even with interval 0.
        EXPECT_EQ(automation::Scheduler::intervalElapsed(elapsed, c.intervalMinutes), c.due);
    }
}

TEST(Scheduler, FirstTickThenThePassIntervalNeverLowered) {
    // A new scheduler ticks every 2000 ms; passStarted returns true only on the first pass, which
    // raises the tick to 50000 ms.
    automation::Scheduler scheduler;
    EXPECT_EQ(scheduler.intervalMs(), 2000);
    EXPECT_TRUE(scheduler.passStarted()) << "the first pass raises the interval";
    EXPECT_EQ(scheduler.intervalMs(), 50000);
    EXPECT_FALSE(scheduler.passStarted()) << "later passes leave the timer as it runs";
    EXPECT_EQ(scheduler.intervalMs(), 50000);

    // raisedInterval keeps the larger of the current and the wanted interval.
    EXPECT_EQ(automation::Scheduler::raisedInterval(2000, 50000), 50000);
    EXPECT_EQ(automation::Scheduler::raisedInterval(60000, 50000), 60000) << "never lowered";
    EXPECT_EQ(automation::Scheduler::raisedInterval(50000, 50000), 50000);
}

TEST(Scheduler, FailedLoginWaitDoublesUpToTheInterval) {
    // The wait is 5 minutes doubled for each further failure in a row, capped at the interval: 5,
    // 10, 20, 40, then 80 exceeds 60, so 60. An interval under 5 minutes caps even the first wait,
    // and a zero or negative one gives no wait.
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
        // With an interval of 2^50 minutes the wait is still held to 366 days, 527,040 minutes,
        // after 60 failures.
        EXPECT_EQ(automation::Scheduler::loginBackoffMs(c.failuresInRow, c.intervalMinutes),
                  c.waitMinutes * kMinute);
    }
}

TEST(Scheduler, FailedLoginsInARowAreCountedPerAccountUntilOneSucceeds) {
    // Each account keeps its own run of failures, and loginRetryAt is empty until one is recorded.
    automation::Scheduler scheduler;
    const store::DateTime t0 = makeDateTime(2024, 11, 15, 10, 0, 0);
    const std::chrono::minutes minute(1);
    EXPECT_FALSE(scheduler.loginRetryAt("a"));
    EXPECT_FALSE(scheduler.waitingAfterFailedLogin("a", t0));

    // loginFailed returns the retry time, now plus the backoff for the current run, and the
    // difference is compared as a zero duration.
    EXPECT_EQ(scheduler.loginFailed("a", t0, 60) - (t0 + 5 * minute), std::chrono::milliseconds(0));
    EXPECT_TRUE(scheduler.waitingAfterFailedLogin("a", t0 + 4 * minute));
    EXPECT_FALSE(scheduler.waitingAfterFailedLogin("a", t0 + 5 * minute)) << "the wait ends at its end";
    EXPECT_FALSE(scheduler.waitingAfterFailedLogin("b", t0)) << "another account does not wait";

    // The second failure in a row waits twice as long, from its own time.
    const store::DateTime t1 = t0 + 5 * minute;
    EXPECT_EQ(scheduler.loginFailed("a", t1, 60) - (t1 + 10 * minute), std::chrono::milliseconds(0));
    EXPECT_TRUE(scheduler.waitingAfterFailedLogin("a", t1 + 9 * minute));

    // A login that works ends the row: the next failure waits 5 minutes again.
    scheduler.loginSucceeded("a");
    EXPECT_FALSE(scheduler.loginRetryAt("a"));
    EXPECT_EQ(scheduler.loginFailed("a", t1, 60) - (t1 + 5 * minute), std::chrono::milliseconds(0));
}

TEST(Scheduler, NextDueFollowsIntervalWindowsAndTheLoginWait) {
    // Windows 08:00-12:00 and 13:00-18:00, as a shop keeps them; the first moment inside a window
    // is a millisecond after its start.
    const store::AccountSettings day = windows(at(8, 0), at(12, 0), at(13, 0), at(18, 0));
    // Builds a moment on a November 2024 day, with optional seconds and milliseconds.
    const auto when = [](int d, int h, int m, int s = 0, int ms = 0) {
        return makeDateTime(2024, 11, d, h, m, s, ms);
    };
    // Scales the day count to whole milliseconds and rounds it, so due times are compared to the
    // millisecond rather than as raw values.
    const auto ms = [](store::DateTime t) { return std::llround(t.days() * 86400000.0); };
    // Worked cases: last 08:58 plus 5 minutes is 09:03. Last 11:57 plus 5 is 12:02, between
    // windows, so the next start plus 1 ms, 13:00:00.001. 1500 minutes is 25 hours, so 09:00 on
    // the 15th gives 10:00 on the 16th, inside the first window. A retry at 12:10 falls between
    // windows and moves to 13:00:00.001.
    struct Case {
        const char* name;
        store::AccountSettings settings;
        long long intervalMinutes;
        store::DateTime last;
        std::optional<store::DateTime> retryAt;
        store::DateTime now;
        std::optional<store::DateTime> due;
    } cases[] = {
        {"due now", day, 5, when(15, 8, 50), {}, when(15, 9, 0), when(15, 9, 0)},
        {"interval still running", day, 5, when(15, 8, 58), {}, when(15, 9, 0), when(15, 9, 3)},
        {"interval 0", day, 0, when(15, 9, 0), {}, when(15, 9, 0), when(15, 9, 0)},
        {"before the first window", day, 5, when(14, 17, 0), {}, when(15, 7, 0), when(15, 8, 0, 0, 1)},
        {"between windows", day, 5, when(15, 11, 0), {}, when(15, 12, 30), when(15, 13, 0, 0, 1)},
        {"after the last window: tomorrow",
         day,
         5,
         when(15, 17, 0),
         {},
         when(15, 19, 0),
         when(16, 8, 0, 0, 1)},
        {"interval ends after the window closes",
         day,
         5,
         when(15, 11, 57),
         {},
         when(15, 11, 58),
         when(15, 13, 0, 0, 1)},
        {"interval longer than a day", day, 1500, when(15, 9, 0), {}, when(15, 9, 30), when(16, 10, 0)},
        {"waiting after a failed login", day, 5, when(15, 8, 0), when(15, 9, 10), when(15, 9, 0),
         when(15, 9, 10)},
        {"the wait ends outside the windows", day, 5, when(15, 8, 0), when(15, 12, 10), when(15, 11, 0),
         when(15, 13, 0, 0, 1)},
        {"a wait already over", day, 5, when(15, 8, 0), when(15, 8, 30), when(15, 9, 0), when(15, 9, 0)},
        {"last run ahead: counted from now", day, 5, when(16, 9, 0), {}, when(15, 9, 0), when(15, 9, 5)},
        {"last run ahead, outside the windows",
         day,
         5,
         when(16, 9, 0),
         {},
         when(15, 7, 0),
         when(15, 8, 5, 0, 1)},
        {"no window",
         windows(std::nullopt, std::nullopt),
         5,
         when(15, 8, 0),
         {},
         when(15, 9, 0),
         std::nullopt},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop binds by non-const reference so it can write each case's interval into its
        // settings before the call; a last run after now counts from now (09:00 + 5 = 09:05), and
        // 08:05:00.001 is five minutes after the window's first moment.
        c.settings.intervalMinutes = c.intervalMinutes;
        const std::optional<store::DateTime> due =
            automation::Scheduler::nextDue(c.settings, c.last, c.retryAt, c.now);
        ASSERT_EQ(due.has_value(), c.due.has_value());
        if (!due)
            continue;
        EXPECT_EQ(ms(*due), ms(*c.due)) << store::formatDateTime(*due);
        // The pass's own test agrees: due then, and not a millisecond earlier unless that is before
        // now. (A last run ahead is stamped anew by the pass first.)
        if (c.last > c.now)
            continue;
        // At the returned moment dueAt agrees that the run is due.
        EXPECT_TRUE(automation::Scheduler::dueAt(c.settings, c.last, c.retryAt, *due));
        // Only a due time strictly after now is probed one millisecond earlier.
        if (ms(*due) > ms(c.now)) {
            EXPECT_FALSE(automation::Scheduler::dueAt(c.settings, c.last, c.retryAt,
                                                      *due - std::chrono::milliseconds(1)));
        }
    }
}
