#pragma once

#include "DateTime.h"

#include <optional>
#include <string>
#include <string_view>

namespace vendrel::store {

// What was done to a shop, one thing at a time.
enum class ActivityKind { Relist, Recommend, Withdraw, Rate };

// The kind as stored and as the command line names it: "relist", "recommend", "withdraw", "rate".
std::string_view activityKindName(ActivityKind kind);
std::optional<ActivityKind> activityKindFromName(std::string_view name);
// The kind as the window and the exports show it: "上架", "推荐", "取消推荐", "评价".
std::string_view activityKindLabel(ActivityKind kind);

// One row of the activity record (table Activity). Texts are UTF-8.
struct ActivityEntry {
    long long id = 0;        // ID
    long long execLogId = 0; // ExcLogID: the execution-log row of the pass
    DateTime doneAt;         // DoneAt: when the marketplace took it
    std::string account;     // username
    ActivityKind kind = ActivityKind::Relist;
    int category = -1;     // Category: the warehouse category of a relisting, else -1
    std::string itemId;    // ItemID: the item (empty for a rating)
    std::string title;     // ItemName: the item's title; for a rating the titles of the trade's items
    std::string quantity;  // Quantity: the quantity a relisting sent
    bool fallback = false; // Is999: the quantity is the "999" sent in place of no usable quantity
    std::string tradeId;   // TradeID
    std::string comment;   // Comment: the rating's comment as sent
    // InCheck: a recommendation of the showcase check, which refills the slots it emptied first
    // and is not counted as items recommended.
    bool inCheck = false;

    static ActivityEntry relisted(int category, std::string itemId, std::string title, std::string quantity,
                                  bool fallback);
    static ActivityEntry recommended(std::string itemId, std::string title, bool inCheck);
    static ActivityEntry withdrawn(std::string itemId, std::string title);
    static ActivityEntry rated(std::string tradeId, std::string titles, std::string comment);

    // Whether the row counts in the execution log's summary ("上架", "推荐", "评价").
    bool counted() const { return kind != ActivityKind::Withdraw && !inCheck; }
};

} // namespace vendrel::store
