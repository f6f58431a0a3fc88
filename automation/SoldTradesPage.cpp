/*
 * Builds the URL of the sold-trades list that the rating chore reads and pulls the buyer-rating
 * links out of such a page. soldTradesUrl always asks for page 1 of finished trades, with the view
 * filter set by soldTradesView. readRateLinks builds a regular expression from the rating host's
 * scheme and authority and collects each match.
 */
#include "automation/SoldTradesPage.h"

#include "market/Regex.h"

#include <algorithm>

namespace vendrel::automation {

std::string soldTradesView(store::RatingView view) {
    // Any view other than RatedByBuyer selects the trades still awaiting the seller's rating.
    return view == store::RatingView::RatedByBuyer ? "OTHER_HAS_COMMENT" : "I_HAS_NOT_COMMENT";
}

std::string soldTradesUrl(const market::HostRoles& hosts, store::RatingView view) {
    return market::HostRoles::url(
        hosts.trade,
        "/trade/itemlist/list_sold_items.htm?event_submit_do_query=1&action=itemlist%2FQueryAction"
        "&user_type=1&pageNum=1&isArchive=&order=desc&_fmt.q._0.a=&_fmt.q._0.bi=&_fmt.q._0.biz="
        "&_fmt.q._0.c=" +
            soldTradesView(view) + "&_fmt.q._0.b=&_fmt.q._0.au=SUCCESS&_fmt.q._0.t=ALL");
}

std::vector<std::string> readRateLinks(std::string_view page, std::string_view rateHost) {
    // The host goes into the pattern with its dots escaped; without the dot-all option a link
    // ends on its own line. The links carry the role's own scheme.
    std::string host;
    // Only the dots are escaped; for a host "a.b" this gives "a\.b", and other authority
    // characters go into the pattern as they are.
    for (const char c : market::HostRoles::authority(rateHost)) {
        if (c == '.')
            host += '\\';
        host += c;
    }
    const std::string scheme = market::HostRoles::isTls(rateHost) ? "https\\:\\/\\/" : "http\\:\\/\\/";
    const market::RegexPattern pattern(scheme + host + "\\/remark\\_buyer\\.jhtml.*?\\\"",
                                       market::RegexOption::None);
    std::vector<std::string> links;
    market::RegexWalker walker(pattern, page);
    std::string_view match;
    while (walker.next(match)) {
        std::string link(match);
        // The lazy match stops at the first double quote, which is the only quote in it; erasing
        // it leaves the bare link.
        link.erase(std::remove(link.begin(), link.end(), '"'), link.end());
        links.push_back(std::move(link));
    }
    return links;
}

} // namespace vendrel::automation
