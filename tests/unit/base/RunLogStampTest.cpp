/*
 * Checks that runLogStamp prints a time as MM-DD hh:mm:ss, zero-padded, without the year or
 * milliseconds.
 */
#include "base/RunLogStamp.h"

#include <gtest/gtest.h>

namespace vendrel::base {
namespace {

TEST(RunLogStamp, MonthDayAndTimeWithLeadingZeros) {
    EXPECT_EQ(runLogStamp(CivilTime{2024, 3, 7, 8, 5, 9, 999}), "03-07 08:05:09")
        << "no year, milliseconds dropped rather than rounded";
    EXPECT_EQ(runLogStamp(CivilTime{2024, 12, 31, 23, 59, 59, 0}), "12-31 23:59:59");
}

} // namespace
} // namespace vendrel::base
