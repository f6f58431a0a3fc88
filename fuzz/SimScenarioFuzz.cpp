// The simulator's scenario file: whatever the text, reading it gives a scenario or a
// std::runtime_error that names the problem, nothing else.
#include "sim/Scenario.h"

#include <cstdlib>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        vendrel::sim::Scenario::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty())
            std::abort();
    }
    return 0;
}
