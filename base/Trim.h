#pragma once

#include <string_view>

namespace vendrel::base {

enum class TrimSet {
    BlanksAndControls, // every byte up to 0x20: what the user typed, stored texts, form bodies
    SpacesAndTabs,     // the optional white space of HTTP header and cookie syntax
};

// The text without the bytes of the set at either end. The result views the argument: keep the
// argument alive for as long as the result is used (convert to std::string to keep it).
std::string_view trimmed(std::string_view text, TrimSet set = TrimSet::BlanksAndControls);

} // namespace vendrel::base
