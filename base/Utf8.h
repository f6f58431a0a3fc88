#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vendrel::base {

// The number of characters of a UTF-8 text (bytes that do not continue a character).
std::size_t utf8Length(std::string_view text);

// The length of the UTF-8 sequence that starts with the byte lead: 1 for ASCII and for a byte that
// starts no sequence (it stands for itself), else 2 to 4.
std::size_t utf8SequenceLength(unsigned char lead);

// Appends the code point c to out in UTF-8 (one to four bytes).
void appendUtf8(std::string& out, char32_t c);

} // namespace vendrel::base
