#pragma once

#include "market/HostRoles.h"
#include "store/AccountSettings.h"

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::automation {

// The view's filter field, which the list page's query form carries: it proves a page is the list.
inline constexpr std::string_view kSoldTradesMarker = "name=\"_fmt.q._0.c\"";

// The filter of the sold-trades list that the rating chore works: the finished trades the buyer has
// rated ("OTHER_HAS_COMMENT"), or those waiting for the seller's rating ("I_HAS_NOT_COMMENT").
std::string soldTradesView(store::RatingView view);

// The first page of that view (the chore never asks for another page: rated trades leave the view).
std::string soldTradesUrl(const market::HostRoles& hosts, store::RatingView view);

// The rating links of a sold-trades page, in page order, a link found twice listed twice: every
// absolute link to /remark_buyer.jhtml on the rating host with the rest of its line up to the next
// double quote, every double quote removed. Page bytes are kept as they are.
std::vector<std::string> readRateLinks(std::string_view page, std::string_view rateHost);

} // namespace vendrel::automation
