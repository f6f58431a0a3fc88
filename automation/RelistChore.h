#pragma once

#include "automation/Chore.h"
#include "automation/StockItem.h"

#include <optional>
#include <string>
#include <vector>

namespace vendrel::automation {

// Relisting: puts the items waiting in the ticked warehouse categories (0..7) back on sale, at
// most the account's limit a cycle, with the quantity its settings choose.
class RelistChore : public Chore {
public:
    using Chore::Chore;

    void run() override;
    std::string name() const override { return "上架"; }

private:
    void relistCategory(int category);
    // The items of the category's first warehouse page, its last row first; xId and token keep
    // their values when the page cannot be read.
    std::vector<StockItem> readStockItems(int category, std::string& xId, std::string& token);
    // The failure message of the relisting post, or nullopt when it went through.
    std::optional<std::string> postUpShelf(const std::string& body);
};

} // namespace vendrel::automation
