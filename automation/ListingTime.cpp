/*
 * Parses the on-sale list's listing time by hand into a store::DateTime and measures an item's age
 * from it. The parser moves one position through the trimmed text: four-digit year, "-" or "/",
 * month, the same separator, day, blanks, hour, ":" and two-digit minutes, then optional ":" and
 * two-digit seconds. Only after the whole text is consumed are the ranges checked.
 */
#include "automation/ListingTime.h"

#include "base/Trim.h"

#include <cmath>
#include <cstdlib>

namespace vendrel::automation {

namespace {

// Only space and tab count as blanks; other whitespace fails the parse.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads 1..maxDigits decimal digits at pos.
bool readNumber(std::string_view text, std::size_t& pos, int minDigits, int maxDigits, int& out) {
    int digits = 0;
    out = 0;
    while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        out = out * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits >= minDigits;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: a year divisible by 100 is leap only when it is also divisible by 400. month
    // must already be within 1 to 12, which the caller checks first.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

std::optional<store::DateTime> parseListingTime(std::string_view text) {
    text = base::trimmed(text, base::TrimSet::SpacesAndTabs);

    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Stops before text[pos] is read when the text ends right after the year.
    if (!readNumber(text, pos, 4, 4, year) || pos >= text.size())
        return std::nullopt;
    // The separator found here must repeat between month and day, so mixing "-" and "/" fails.
    const char separator = text[pos];
    if (separator != '-' && separator != '/')
        return std::nullopt;
    ++pos;
    if (!readNumber(text, pos, 1, 2, month) || !expect(text, pos, separator) ||
        !readNumber(text, pos, 1, 2, day))
        return std::nullopt;
    // A date must be followed by at least one blank; a date alone, with no time, is rejected.
    if (pos >= text.size() || !isBlank(text[pos]))
        return std::nullopt;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    // The hour takes one or two digits but the minutes need exactly two, so "9:07" parses and
    // "9:7" does not.
    if (!readNumber(text, pos, 1, 2, hour) || !expect(text, pos, ':') || !readNumber(text, pos, 2, 2, minute))
        return std::nullopt;
    // Seconds are optional. Anything after the minutes must be ":" and two digits.
    if (pos < text.size() && (!expect(text, pos, ':') || !readNumber(text, pos, 2, 2, second)))
        return std::nullopt;
    if (pos != text.size())
        return std::nullopt;
    // Ranges are checked only once the syntax has matched. Day 30 of month 2 fails because
    // daysInMonth gives at most 29.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;
    return store::makeDateTime(year, month, day, hour, minute, second);
}

long long listingAgeMs(std::string_view text, store::DateTime now) {
    // A text that fails to parse falls back to the default DateTime, so its age comes out very
    // large and the item ranks as listed longest ago.
    const store::DateTime listed = parseListingTime(text).value_or(store::DateTime());
    // Each moment is rounded to its millisecond first, so that equal listing minutes give equal ages.
    return std::llabs((now - listed).count());
}

} // namespace vendrel::automation
