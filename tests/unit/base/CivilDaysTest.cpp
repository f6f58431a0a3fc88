/*
 * Checks the conversion between calendar dates and a count of days with 1970-01-01 as day 0, run
 * both ways on the same cases. It also checks the test of whether a year, month and day name a
 * real date.
 */
#include "base/CivilDays.h"

#include <gtest/gtest.h>

namespace vendrel::base {
namespace {

// The epoch of the data file's day count must be a compile-time constant.
static_assert(daysFromCivil(1970, 1, 1) == 0);
// Both asserts compile only if daysFromCivil can be evaluated at compile time; 1899-12-30 lies
// 25569 days before the epoch.
static_assert(daysFromCivil(1899, 12, 30) == -25569);

struct DayCase {
    long long year;
    int month, day;
    long long days;
};

class CivilDays : public ::testing::TestWithParam<DayCase> {};

TEST_P(CivilDays, CountsDaysBothWays) {
    const DayCase& c = GetParam();
    EXPECT_EQ(daysFromCivil(c.year, static_cast<unsigned>(c.month), static_cast<unsigned>(c.day)), c.days);
    const CivilDate back = civilFromDays(c.days);
    EXPECT_EQ(back.year, c.year);
    EXPECT_EQ(back.month, c.month);
    EXPECT_EQ(back.day, c.day);
}

// Cases cross the epoch, a leap day and the day after it (11016 then 11017), and reach back to
// 1601 and on to 2200.
INSTANTIATE_TEST_SUITE_P(Dates, CivilDays,
                         ::testing::Values(DayCase{1970, 1, 1, 0}, DayCase{1969, 12, 31, -1},
                                           DayCase{2000, 2, 29, 11016}, DayCase{2000, 3, 1, 11017},
                                           DayCase{1900, 3, 1, -25508}, // 1900 was not a leap year
                                           DayCase{1601, 1, 1, -134774}, DayCase{2200, 12, 31, 84370}));

TEST(CivilDate, KnowsWhichDatesExist) {
    EXPECT_TRUE(isCivilDate(2024, 2, 29));
    EXPECT_FALSE(isCivilDate(2023, 2, 29));
    EXPECT_FALSE(isCivilDate(2024, 2, 30));
    EXPECT_FALSE(isCivilDate(1900, 2, 29)); // not a leap year
    EXPECT_TRUE(isCivilDate(2000, 2, 29));
    EXPECT_FALSE(isCivilDate(2024, 4, 31));
    EXPECT_TRUE(isCivilDate(2024, 12, 31));
    EXPECT_FALSE(isCivilDate(2024, 13, 1));
    EXPECT_FALSE(isCivilDate(2024, 1, 0));
}

} // namespace
} // namespace vendrel::base
