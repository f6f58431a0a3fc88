/*
 * Tests SleepingPacer, GatePacer and StopSignal. A pacer's pause returns true when it runs to its
 * end and false once a stop is requested. The pacer also totals the pauses asked for and the
 * milliseconds requested. SleepingPacer with scale 0 never sleeps but still records each request.
 * A StopSignal is shared between a pacer and other threads, and any of them ends a pending wait by
 * calling request. GatePacer holds a worker thread inside pause until the test opens it, so the
 * counters can be read in the middle of a pause.
 */
#include "GatePacer.h"

#include "market/SleepingPacer.h"
#include "market/StopSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vendrel::market;
using namespace std::chrono_literals;

namespace {

TEST(SleepingPacer, ScaleZeroDoesNotSleepAndRecordsThePause) {
    StopSignal stop;
    SleepingPacer pacer(0, stop);
    // An hour at scale 0: the test would time out if it slept.
    EXPECT_TRUE(pacer.pause(3600 * 1000));
    EXPECT_TRUE(pacer.pause(2500));
    EXPECT_EQ(pacer.pauseCount(), 2);
    // The total counts requested milliseconds, not time slept: 3,600,000 + 2,500 = 3,602,500,
    // although scale 0 slept for none of it.
    EXPECT_EQ(pacer.requestedMs(), 3600 * 1000 + 2500);
    EXPECT_EQ(pacer.scale(), 0.0);
}

TEST(SleepingPacer, StopAlreadyRequestedEndsEveryPause) {
    for (const double scale : {0.0, 1.0}) {
        StopSignal stop;
        stop.request();
        SleepingPacer pacer(scale, stop);
        EXPECT_FALSE(pacer.pause(3600 * 1000)) << "scale " << scale;
        // Even a zero-length pause reports false once stop is set, so a caller can always tell a
        // stop from a finished pause.
        EXPECT_FALSE(pacer.pause(0)) << "scale " << scale;
    }
}

TEST(SleepingPacer, StopRequestWakesALongPause) {
    StopSignal stop;
    SleepingPacer pacer(1, stop);
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop.request();
    });
    // An hour at scale 1: only the stop request can end it within the test's time-out.
    const bool completed = pacer.pause(3600 * 1000);
    stopper.join();
    EXPECT_FALSE(completed);
}

TEST(SleepingPacer, ShortPauseRunsToItsEnd) {
    StopSignal stop;
    SleepingPacer pacer(0.5, stop);
    EXPECT_TRUE(pacer.pause(10));
    EXPECT_EQ(pacer.requestedMs(), 10);
}

TEST(Pacer, EveryPacerCountsThePausesAskedFor) {
    vendrel::test::GatePacer pacer;
    std::thread worker([&] {
        EXPECT_TRUE(pacer.pause(800));
        EXPECT_TRUE(pacer.pause(-5));
    });
    // Blocks until the worker is inside its first pause, so the count read next must already
    // include a pause that has not finished.
    pacer.waitUntilHeld();
    EXPECT_EQ(pacer.pauseCount(), 1) << "counted as the pause begins";
    pacer.open();
    worker.join();
    EXPECT_EQ(pacer.pauseCount(), 2);
    EXPECT_EQ(pacer.requestedMs(), 800) << "a negative pause asks for no time";
}

TEST(StopSignal, RequestAndReset) {
    StopSignal stop;
    EXPECT_FALSE(stop.requested());
    EXPECT_FALSE(stop.waitFor(1ms));
    stop.request();
    EXPECT_TRUE(stop.requested());
    EXPECT_TRUE(stop.waitFor(std::chrono::hours(1)));
    stop.reset();
    EXPECT_FALSE(stop.requested());
    EXPECT_FALSE(stop.waitFor(1ms));
}

TEST(StopSignal, WakesEveryWaiter) {
    StopSignal stop;
    bool woken[3] = {false, false, false};
    std::thread waiters[3];
    for (int i = 0; i < 3; ++i) {
        waiters[i] = std::thread([&, i] { woken[i] = stop.waitFor(std::chrono::hours(1)); });
    }
    // The sleep lets the waiters start waiting before the request; a request made earlier would
    // still be reported, as the reset test shows.
    std::this_thread::sleep_for(20ms);
    stop.request();
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
    EXPECT_TRUE(woken[0] && woken[1] && woken[2]);
}

} // namespace
