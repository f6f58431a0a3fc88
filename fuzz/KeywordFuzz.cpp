// The showcase keyword's percent-decoding: any text either decodes or is refused, never longer than
// it was, and a form-encoded text decodes back to the bytes it came from.
#include "automation/ShowcaseForms.h"
#include "market/Text.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = vendrel::automation::decodeKeyword(text);
    if (decoded && decoded->size() > text.size())
        std::abort();
    const auto roundTrip = vendrel::automation::decodeKeyword(vendrel::market::formEncode(text));
    if (!roundTrip || *roundTrip != text)
        std::abort();
    return 0;
}
