#pragma once

#include <string_view>

namespace vendrel::base {

// Whether the UTF-8 text holds a C0 control character (0x00..0x1F) or DEL (0x7F): a line break
// or a tab inside an account name would end up in form bodies, run-log lines and captures.
bool hasControlCharacter(std::string_view utf8);

// Whether every character of the UTF-8 text has a GBK code, the encoding of every page and form of
// the marketplace. A character GBK lacks would be sent as "?" (so "shop😀" and "shop😃" would both
// sign in as "shop?"); text that is not well-formed UTF-8 does not encode either.
bool encodesInGbk(std::string_view utf8);

} // namespace vendrel::base
