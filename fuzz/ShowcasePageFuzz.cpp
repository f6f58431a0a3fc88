// The showcase count page and the showcase list: the free slots are never below 0, and reading
// the promoted items never fails.
#include "automation/ShowcasePage.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const auto slots = vendrel::automation::parseShowcaseSlots(page);
    if (slots.free < 0)
        std::abort();
    vendrel::automation::parsePromotedIds(page);
    return 0;
}
