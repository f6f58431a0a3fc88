#pragma once

#include <string>
#include <string_view>

namespace vendrel::market {

// Text the pages carry for people (titles, names) is HTML: "&amp;" stands for "&", "&#20013;" for
// a character. These turn it into the text itself, for showing, recording, exporting and logging;
// what is posted back to the marketplace keeps the page's own bytes.

// Decodes the character references of UTF-8 text in one pass: the named ones of HTML 4 and
// "&apos;", each with its closing ";", and decimal ("&#38;") or hexadecimal ("&#x26;") numeric
// ones. A reference to an unknown name, or to no valid Unicode character (0, a surrogate, beyond
// U+10FFFF), stays as written.
std::string decodeHtmlEntities(std::string_view utf8);

// A piece of a GBK page as UTF-8 text for people: converted first, so a reference to a character
// GBK lacks still becomes that character, then decoded.
std::string pageText(std::string_view gbk);

} // namespace vendrel::market
