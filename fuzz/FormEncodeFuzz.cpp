// formEncode: only "+", "%XX" with upper-case hex digits and ASCII letters and digits come out,
// and decoding gives back every input byte.
#include "market/Text.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // lower-case hex digits are not what the marketplace's pages send
}

bool isAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string encoded = vendrel::market::formEncode(text);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%') {
            if (i + 2 >= encoded.size())
                std::abort();
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0)
                std::abort();
            const char byte = static_cast<char>(high * 16 + low);
            if (isAlnum(byte) || byte == ' ')
                std::abort(); // letters, digits and blanks are never escaped
            decoded += byte;
            i += 2;
        } else if (isAlnum(c)) {
            decoded += c;
        } else {
            std::abort();
        }
    }
    if (decoded != text)
        std::abort();
    return 0;
}
