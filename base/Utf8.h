#pragma once

#include <cstddef>
#include <string_view>

namespace vendrel::base {

// The number of characters of a UTF-8 text (bytes that do not continue a character).
std::size_t utf8Length(std::string_view text);

} // namespace vendrel::base
