#pragma once

#include <string>
#include <string_view>

namespace vendrel::market {

// The text between the first start marker and the first end marker at or after its end. Only the
// ASCII letters a-z/A-Z are compared without regard to case; every other byte (GBK lead and trail
// bytes included) must match exactly, so positions in the source never shift. Empty when the start
// marker is empty or missing, or when no end marker follows it. The source is searched in place:
// page readers call this once per item on pages of several megabytes.
std::string textBetween(std::string_view source, std::string_view startMarker, std::string_view endMarker);
// The same text as a view into source.
std::string_view viewBetween(std::string_view source, std::string_view startMarker,
                             std::string_view endMarker);

// Form-encodes a byte string: space becomes "+", 0-9 A-Z a-z stay, every other byte becomes
// "%XX" with upper-case hex digits (so a GBK character gives two groups).
std::string formEncode(std::string_view text);

// The position of the first occurrence of needle in haystack at or after from, comparing ASCII
// letters without regard to case; std::string_view::npos when there is none. An empty needle is
// found at from (when from is inside or at the end of haystack).
std::size_t findNoCase(std::string_view haystack, std::string_view needle, std::size_t from = 0);

} // namespace vendrel::market
