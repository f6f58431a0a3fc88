// The listing time of the on-sale list: a text that parses names a real moment, which reads back
// as the same moment when written in the canonical form; ages never overflow.
#include "automation/ListingTime.h"
#include "store/DateTime.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto listed = vendrel::automation::parseListingTime(text);
    const vendrel::store::DateTime now = vendrel::store::makeDateTime(2024, 11, 15, 9, 30);
    if (vendrel::automation::listingAgeMs(text, now) < 0)
        std::abort();
    if (!listed)
        return 0;
    const std::string canonical = vendrel::store::formatDateTime(*listed);
    const auto again = vendrel::automation::parseListingTime(canonical);
    if (!again || *again != *listed)
        std::abort();
    return 0;
}
