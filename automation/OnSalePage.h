#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::automation {

// One row of the on-sale list as the showcase chore reads it. The values are the page's own GBK
// bytes, trimmed where the list pads them.
struct OnSaleItem {
    std::string id;
    std::string title;
    std::string listedText; // listing time as the list shows it, with ":00" for the seconds
};

// The item rows of one on-sale list page, the page's last row first (the listing hands on the
// rows of each page in that order). Linear in the page's size.
std::vector<OnSaleItem> parseOnSaleItems(std::string_view page);

// The form token of the list's form; empty when the page has none.
std::string onSaleFormToken(std::string_view page);

// The number of list pages the page announces ("var max_page     = N;"); 1 when it announces
// none or not a number.
long long onSalePageCount(std::string_view page);

} // namespace vendrel::automation
