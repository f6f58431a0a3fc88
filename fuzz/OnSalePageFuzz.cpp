// An on-sale list page: reading its rows, form token and page count never fails, and every row's
// listing time ends with the seconds the reader adds.
#include "automation/OnSalePage.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    for (const auto& item : vendrel::automation::parseOnSaleItems(page)) {
        if (item.listedText.size() < 3 || item.listedText.compare(item.listedText.size() - 3, 3, ":00") != 0)
            std::abort();
    }
    vendrel::automation::onSaleFormToken(page);
    vendrel::automation::onSalePageCount(page);
    return 0;
}
