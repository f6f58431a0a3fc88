#pragma once

#include "automation/StockItem.h"

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::automation {

// The warehouse form's x_id input, which proves a page is the warehouse list.
inline constexpr std::string_view kStockFormMarker = "<input type=hidden name=\"x_id\" value=\"";

// What the relisting chore takes from the first warehouse list page of one category.
struct StockPage {
    std::vector<StockItem> items; // the page's last row first
    std::string xId;
    std::string token; // _tb_token_
    // The page holds the warehouse form (its x_id input): a page without rows then shows an empty
    // category, not some other page (a login page, an error page).
    bool hasForm = false;
};

// Reads a warehouse list page. Linear in the page's size: every quantity input of the page is
// indexed once instead of searching the whole page again for each row.
StockPage parseStockPage(std::string_view page);

} // namespace vendrel::automation
