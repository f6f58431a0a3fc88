#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::market {

// Item lines are the text form of items where a list of them is written to a capture or stored;
// the chores work on typed items.

// One warehouse item:
// <ItemID>id</ItemID><ItemName>name</ItemName><ItemCount>count</ItemCount> + CR LF.
// Values go in verbatim, without escaping.
std::string stockItemLine(std::string_view id, std::string_view name, std::string_view count);

// One on-sale item or showcase candidate:
// <ItemID>id</ItemID><ItemName>name</ItemName><RemainTime>time</RemainTime> + CR LF.
std::string saleItemLine(std::string_view id, std::string_view name, std::string_view remainTime);

// The value of one tag of an item line, tag given without brackets ("ItemID"); empty when the tag
// is missing.
std::string itemTag(std::string_view line, std::string_view tag);

// Splits a text into lines at CR, LF or CR LF. Empty lines are dropped: the readers never write
// them, so a trailing CR LF or a doubled break carries no item.
std::vector<std::string> splitLines(std::string_view text);

} // namespace vendrel::market
