#include "base/Trim.h"

namespace vendrel::base {

// Moves the view's ends inward past bytes of the set: with the default set "\t a\n" gives "a", and
// all-blank text gives an empty view.
std::string_view trimmed(std::string_view text, TrimSet set) {
    const auto drops = [set](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return set == TrimSet::BlanksAndControls ? byte <= ' ' : byte == ' ' || byte == '\t';
    };
    while (!text.empty() && drops(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && drops(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace vendrel::base
