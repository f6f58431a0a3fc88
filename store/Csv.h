#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::store {

// The UTF-8 byte-order mark that opens every CSV file the programs write: without it a spreadsheet
// reads the Chinese text in the local code page.
inline constexpr std::string_view kCsvByteOrderMark = "\xEF\xBB\xBF";

// One CSV line (RFC 4180), ended by CR LF: a field holding a comma, a double quote or a line break
// is quoted, its quotes doubled. A field that a spreadsheet would take for a formula (it begins
// with "=", "+", "-", "@", a tab or a carriage return) gets a "'" in front: item titles and
// comments come from the marketplace and from buyers' shops, and must open as text.
std::string csvLine(const std::vector<std::string>& fields);

} // namespace vendrel::store
