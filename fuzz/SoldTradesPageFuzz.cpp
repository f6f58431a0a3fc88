// The rating links of a sold-trades page: each one is an address on the rating host's rating page,
// on one line, without a double quote, as many as the page holds.
#include "automation/SoldTradesPage.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kPrefix = "http://rate.example/remark_buyer.jhtml";
    std::size_t onPage = 0;
    for (std::size_t at = page.find(kPrefix); at != std::string_view::npos; at = page.find(kPrefix, at + 1))
        ++onPage;
    const auto links = vendrel::automation::readRateLinks(page, "rate.example");
    if (links.size() > onPage)
        std::abort();
    for (const std::string& link : links) {
        if (link.compare(0, kPrefix.size(), kPrefix) != 0 ||
            link.find_first_of("\"\r\n") != std::string::npos)
            std::abort();
    }
    return 0;
}
