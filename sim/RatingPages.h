#pragma once

#include "Pages.h"
#include "Scenario.h"

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::sim {

// What one page of the sold-trades list shows.
struct SoldListView {
    std::string nick; // UTF-8
    std::string view; // the filter asked for (_fmt.q._0.c), shown as the selected tab
    int page = 1;
    int maxPage = 1;
    long long total = 0; // trades in the view, over all pages
    std::vector<const SoldTrade*> trades;
};

// The trade pages of the seller site as GBK HTML: the sold-trades list with its rating links, the
// rating page of a trade in either layout, and the answer to a rating post. Links are absolute and
// built with the Host value the client sent.
class RatingPages {
public:
    explicit RatingPages(const std::string& host);

    // The rating link of a trade as the list shows it.
    std::string rateLink(const SoldTrade& trade) const;

    std::string soldList(const SoldListView& view) const;
    std::string ratePage(std::string_view nick, std::string_view sellerId, std::string_view token,
                         const SoldTrade& trade) const;
    std::string rated(std::string_view nick, const SoldTrade& trade) const;
    std::string refused(std::string_view nick, std::string_view text) const;

private:
    Pages m_pages;
    std::string m_host; // HTML-escaped
};

} // namespace vendrel::sim
