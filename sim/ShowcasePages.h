#pragma once

#include "Pages.h"
#include "Scenario.h"

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::sim {

// One row of the on-sale list or of the showcase list.
struct SaleRow {
    SaleItem item;
    bool promoted = false;  // in the showcase
    bool plainTime = false; // the listing time in the right-aligned cell, without the comment markers
};

// What one page of the on-sale list shows.
struct OnSaleView {
    std::string nick; // UTF-8
    int page = 1;
    int maxPage = 1;
    long long total = 0; // items that pass the filter, over all pages
    std::vector<SaleRow> rows;
    std::string token;
    std::string keyword;      // the title filter as the client sent it (GBK bytes)
    bool notPromoted = false; // only items outside the showcase (recommend=0)
};

// What the showcase list (the recommend form's page) shows.
struct ShowcaseListView {
    std::string nick; // UTF-8
    int page = 1;
    int maxPage = 1;
    std::vector<SaleRow> rows;
    std::string notice; // UTF-8 message above the list after a post; empty for none
    bool noticeIsError = false;
};

// The on-sale and showcase pages of the seller site as GBK HTML, with the markers the seller tool
// reads: the selection box, the hidden recommend: input, the first title=" of a row, both layouts
// of the listing-time cell, the edit link that ends a row, max_page with its five blanks, the two
// sentences of the count page with their <em> numbers, and the promoted="1" check boxes.
class ShowcasePages {
public:
    explicit ShowcasePages(const std::string& host);

    std::string onSale(const OnSaleView& view) const;
    std::string counts(std::string_view nick, long long allowed, long long inUse) const;
    // The count page asked for with a nekot value the marketplace does not know.
    std::string badCountToken(std::string_view nick) const;
    std::string showcaseList(const ShowcaseListView& view) const;

    // "YYYY-MM-DD HH:MM:SS" splits into the date and "HH:MM" as the list shows them; any other text
    // is shown whole as the date, with no time.
    static std::pair<std::string, std::string> listingCell(std::string_view listed);

private:
    Pages m_pages;
    std::string m_host; // HTML-escaped
};

} // namespace vendrel::sim
