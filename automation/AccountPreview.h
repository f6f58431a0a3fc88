#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vendrel::automation {

// What a preview found for one account: what its chores would have done had they posted. Every
// text is UTF-8.
struct AccountPreview {
    struct Relisting {
        int category = 0;
        std::string id;
        std::string title;
        std::string quantity; // as it would be posted
        // The item's own value when "999" would be posted in its place.
        std::optional<std::string> replacedQuantity;
    };
    struct Recommending {
        std::string id;
        std::string title;
        std::string listedText;
    };
    struct Rating {
        std::string tradeId;
        std::vector<std::string> titles; // the items of the trade
    };

    std::string account;
    std::optional<std::string> loginFailure; // the failed login's text; nothing else then
    std::vector<Relisting> relist;
    std::vector<std::string> withdraw; // showcase check mode: the titles or ids that leave it first
    std::vector<Recommending> recommend;
    bool ratingOn = false;
    std::vector<Rating> rate;
    // What a preview cannot see: a full page whose followers only show once the items on it have
    // been relisted or rated.
    std::vector<std::string> notes;

    // The listing shown in the run log, the window and by vendrel-cli: lines joined by CR LF.
    std::string text() const;
};

} // namespace vendrel::automation
