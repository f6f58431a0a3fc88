#pragma once

#include "automation/Chore.h"
#include "automation/StockPage.h"
#include "automation/UpShelfForm.h"
#include "store/Activity.h"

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
    // The items of an accepted relisting post, until a later read of the page shows which left.
    struct Posted {
        std::vector<std::string> ids;
        std::vector<std::string> names;         // UTF-8, in the order posted
        std::vector<std::string> shown;         // the names as the run log lists them, "999" marked
        std::vector<store::ActivityEntry> done; // what the record keeps of each once it counts
    };

    void relistCategory(int category);
    // The category's first warehouse page, or nullopt when it cannot be read (the reason is in the
    // run log); xId and token keep their values then.
    std::optional<StockPage> readStockItems(int category, std::string& xId, std::string& token);
    // Counts the posted items that left the warehouse, judged by the items of the page read
    // after the post (null: no warehouse page could be read, so what the marketplace accepted is
    // counted, unverified), and reports both. True when the category may go on: the page was read
    // and every item left.
    // postFailure: why the post itself failed; the caller then records the failure for the items
    // that stayed.
    bool settle(int category, const Posted& posted, const std::vector<StockItem>* items,
                const std::string* postFailure = nullptr);
    // A preview's cycle: notes the items chosen instead of posting them. pageFull: a pass would go
    // on to a further cycle.
    void previewCycle(int category, const Posted& chosen, const std::vector<UpShelfQuantity>& quantities,
                      bool pageFull);
    // The failure message of the relisting post, or nullopt when it went through.
    std::optional<std::string> postUpShelf(const std::string& body);
};

} // namespace vendrel::automation
