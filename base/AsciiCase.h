#pragma once

#include <string>
#include <string_view>

namespace vendrel::base {

// Letter case of ASCII only: every other byte (UTF-8 and GBK bytes included) stays as it is, so
// lengths and positions never change. Column names, header names, cookie attributes, schemes and
// the marketplace's markers are all compared this way.

inline constexpr char toLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline constexpr char toUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string lowerAscii(std::string_view text);
std::string upperAscii(std::string_view text);

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);
bool startsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix);

} // namespace vendrel::base
