// A rating page and the rating post built from it: reading never fails, and every value of the
// post is form-encoded, whatever bytes the page holds.
#include "automation/RateForm.h"
#include "automation/RatePage.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool isEncodedByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' || c == '%';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const vendrel::automation::RatePage read = vendrel::automation::parseRatePage(page);
    const std::string body = vendrel::automation::rateFormBody(read, "\xBA\xC3\xC6\xC0 & = %");
    // The seven fields of the page come first, named by the form and valued by the page.
    std::size_t at = 0;
    for (int field = 0; field < 7; ++field) {
        const std::size_t equals = body.find('=', at);
        const std::size_t end = body.find('&', equals);
        if (equals == std::string::npos)
            std::abort();
        for (std::size_t i = equals + 1; i < (end == std::string::npos ? body.size() : end); ++i) {
            if (!isEncodedByte(body[i]))
                std::abort();
        }
        at = end == std::string::npos ? body.size() : end + 1;
    }
    return 0;
}
