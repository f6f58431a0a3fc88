#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel::automation {

// The keyword of the on-sale search as the form carries it: the account's keyword (GBK bytes)
// trimmed of blanks and control characters at both ends, then percent-decoded ("+" a blank, "%%" a
// "%", "%" and two hexadecimal digits the byte they give). nullopt when a "%" is followed by
// anything else: the listing then ends before its first request.
std::optional<std::string> decodeKeyword(std::string_view keyword);

// The on-sale list form, one line. The decoded keyword goes in as it is (the marketplace's own
// form sends it so). Fill mode adds recommend=0, which lists only items outside the showcase.
std::string onSaleListBody(std::string_view token, long long page, std::string_view keyword, bool checkMode);

// Path and query of the on-sale list as check mode reads its item pages. The keyword is
// form-encoded here: a blank or a control byte would break the request line.
std::string onSaleListTarget(long long page, std::string_view keyword);

// A page of the showcase list (80 items a page), read for the items now in the showcase.
std::string showcaseListBody(long long page = 1);

// The showcase form that withdraws the items, and the one that recommends them, in the order given.
std::string withdrawBody(const std::vector<std::string>& ids);
std::string recommendBody(const std::vector<std::string>& ids);

} // namespace vendrel::automation
