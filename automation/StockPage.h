#pragma once

#include <string>
#include <string_view>

namespace vendrel::automation {

// What the relisting chore takes from the first warehouse list page of one category.
struct StockPage {
    // Warehouse item lines (market/ItemLines.h), the page's last row first, each ended by CR LF.
    // Ids, titles and quantities are the page's own GBK bytes.
    std::string itemLines;
    std::string xId;
    std::string token; // _tb_token_
    int rows = 0;      // item rows found
};

// Reads a warehouse list page. Linear in the page's size: every quantity input of the page is
// indexed once instead of searching the whole page again for each row.
StockPage parseStockPage(std::string_view page);

} // namespace vendrel::automation
