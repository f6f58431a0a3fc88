#include "base/Utf8.h"

namespace vendrel::base {

std::size_t utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

} // namespace vendrel::base
