#pragma once

#include <string>

namespace vendrel::automation {

// One row of a warehouse list page. The values are the page's own GBK bytes; the quantity is the
// text of the row's quantity input, which need not be a number.
struct StockItem {
    std::string id;
    std::string title;
    std::string quantity;

    bool operator==(const StockItem& other) const {
        return id == other.id && title == other.title && quantity == other.quantity;
    }
};

} // namespace vendrel::automation
