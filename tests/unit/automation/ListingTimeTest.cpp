/*
 * Checks parseListingTime against a table of texts that must either parse to given date and time
 * fields or be rejected, and checks listingAgeMs for how far a listing time lies from a given now.
 * Parsed results are compared through formatDateTime, so a mismatch prints as readable text.
 */
#include "automation/ListingTime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace vendrel;
using store::makeDateTime;

namespace {

// One table row: the expected fields are read only when parses is true, so rejected cases leave
// them at zero.
struct ParseCase {
    const char* label;
    std::string text;
    bool parses;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
};

class ListingTimeText : public testing::TestWithParam<ParseCase> {};

TEST_P(ListingTimeText, ParsesTheFormsOfTheList) {
    const ParseCase& c = GetParam();
    const auto parsed = automation::parseListingTime(c.text);
    if (!c.parses) {
        // The streamed message is evaluated only when the check fails, that is when parsed holds a
        // value, so the dereference never touches an empty optional.
        EXPECT_FALSE(parsed.has_value()) << store::formatDateTime(*parsed);
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(store::formatDateTime(*parsed),
              store::formatDateTime(makeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s)));
}

// Each case is named by its label. The padded_marked_cell text is exactly what the on-sale page
// reader yields from a padded marked cell, and it must be rejected rather than read.
INSTANTIATE_TEST_SUITE_P(
    ListingTime, ListingTimeText,
    testing::Values(ParseCase{"full", "2010-11-02 09:15:00", true, 2010, 11, 2, 9, 15, 0},
                    ParseCase{"seconds_kept", "2010-11-02 09:15:59", true, 2010, 11, 2, 9, 15, 59},
                    ParseCase{"no_seconds", "2010-11-02 09:15", true, 2010, 11, 2, 9, 15, 0},
                    ParseCase{"slashes_short_fields", "2010/1/2 9:05:00", true, 2010, 1, 2, 9, 5, 0},
                    ParseCase{"blanks_around_and_between", " 2010-11-02   09:15:00 ", true, 2010, 11, 2, 9,
                              15, 0},
                    ParseCase{"leap_day", "2012-02-29 23:59:59", true, 2012, 2, 29, 23, 59, 59},
                    ParseCase{"padded_marked_cell", " 2010-11-02 09:15 :00", false},
                    ParseCase{"no_leap_day", "2010-02-29 10:00:00", false},
                    ParseCase{"month_13", "2010-13-01 10:00:00", false},
                    ParseCase{"hour_24", "2010-11-02 24:00:00", false},
                    ParseCase{"minute_one_digit", "2010-11-02 09:5:00", false},
                    ParseCase{"mixed_separators", "2010-11/02 09:15:00", false},
                    ParseCase{"two_digit_year", "10-11-02 09:15:00", false},
                    ParseCase{"date_only", "2010-11-02", false}, ParseCase{"time_only", "09:15:00", false},
                    ParseCase{"regional_order", "02/11/2010 09:15:00", false},
                    ParseCase{"trailing_text", "2010-11-02 09:15:00 CST", false},
                    ParseCase{"chinese", "即将下架 :00", false}, ParseCase{"empty", "", false}),
    [](const testing::TestParamInfo<ParseCase>& caseInfo) { return std::string(caseInfo.param.label); });

// The age is an absolute distance in milliseconds: one minute before or after now both give 60000,
// and October 15 to November 15 is 31 days, or 2,678,400,000 ms. Unparsed text at 09:30 counts the
// whole days since day zero plus 34,200,000 ms.
TEST(ListingTime, AgeInMillisecondsBothWaysAndFromDayZero) {
    const store::DateTime now = makeDateTime(2024, 11, 15, 9, 30, 0);
    EXPECT_EQ(automation::listingAgeMs("2024-11-15 09:29:00", now), 60000);
    EXPECT_EQ(automation::listingAgeMs("2024-11-15 09:31:00", now), 60000); // listed ahead: still positive
    EXPECT_EQ(automation::listingAgeMs("2024-11-15 09:30:00", now), 0);
    // A month ago is far beyond 32 bits (2^31 ms is about 24.8 days) and still ranks as older.
    EXPECT_EQ(automation::listingAgeMs("2024-10-15 09:30:00", now), 31LL * 86400000);
    EXPECT_GT(automation::listingAgeMs("2024-10-15 09:30:00", now),
              automation::listingAgeMs("2024-11-01 09:30:00", now));
    // Text that does not parse counts from 1899-12-30 00:00.
    EXPECT_EQ(automation::listingAgeMs("soon", now),
              makeDateTime(2024, 11, 15).dayNumber() * 86400000 + (9 * 60 + 30) * 60000LL);
}

} // namespace
