// textBetween against the plain reading of its rule: fold a-z to A-Z in copies of all three texts,
// find the start marker, then the end marker after it, and cut the source's own bytes between.
#include "market/Text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

namespace {

std::string folded(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string byTheRule(const std::string& source, const std::string& start, const std::string& end) {
    const std::string upper = folded(source);
    const std::size_t at = upper.find(folded(start));
    if (start.empty() || at == std::string::npos)
        return {};
    const std::size_t from = at + start.size();
    const std::size_t to = upper.find(folded(end), from);
    if (to == std::string::npos)
        return {};
    return source.substr(from, to - from);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string start = input.ConsumeRandomLengthString(64);
    const std::string end = input.ConsumeRandomLengthString(64);
    const std::string source = input.ConsumeRemainingBytesAsString();
    if (vendrel::market::textBetween(source, start, end) != byTheRule(source, start, end))
        std::abort();
    return 0;
}
