#pragma once

#include <string>
#include <string_view>

namespace vendrel::market {

// Pages and form bodies are GBK bytes; everything stored or shown is UTF-8. These two functions
// are the only crossing between them. Both never throw and never drop the rest of the text; both
// are safe to call from several threads at once.

// Decodes as GB18030 (a superset of GBK, so every GBK page decodes). A byte that does not start a
// valid character becomes U+FFFD and decoding goes on with the next byte.
std::string gbkToUtf8(std::string_view gbk);

// Encodes as GBK. A character GBK lacks, and every byte that is not valid UTF-8, becomes "?".
std::string utf8ToGbk(std::string_view utf8);

} // namespace vendrel::market
