#pragma once

#include "store/DateTime.h"

#include <optional>
#include <string_view>

namespace vendrel::automation {

// The listing time of an on-sale item as the list shows it: a date "YYYY-MM-DD" (or with "/"; month,
// day and hour may have one digit), blanks, and "hh:mm" or "hh:mm:ss". Parsed by these rules alone,
// never by the machine's regional settings. Blanks around the text are ignored; nullopt for
// anything else, an impossible date or time included.
std::optional<store::DateTime> parseListingTime(std::string_view text);

// How long ago (or ahead) the item was listed, in whole milliseconds: the ranking key of the
// showcase candidates, larger meaning listed longer ago. A text that does not parse counts from day
// zero (1899-12-30). 64 bits: a 32-bit count wraps after about 24.8 days and would rank an item
// listed a month ago as new.
long long listingAgeMs(std::string_view text, store::DateTime now);

} // namespace vendrel::automation
