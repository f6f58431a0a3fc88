/*
 * Maps each activity kind to the name it is stored and typed under and to the label it is shown
 * with, using a single four-entry table that serves lookups in both directions. The ActivityEntry
 * factories each set kind and only the fields that kind uses. Every other field keeps its default,
 * so category stays -1 outside relisting, inCheck stays false outside recommending, and tradeId
 * stays empty outside rating.
 */
#include "Activity.h"

#include <array>

namespace vendrel::store {

namespace {

struct KindText {
    ActivityKind kind;
    std::string_view name;
    std::string_view label;
};

constexpr std::array<KindText, 4> kKinds = {{
    {ActivityKind::Relist, "relist", "上架"},
    {ActivityKind::Recommend, "recommend", "推荐"},
    {ActivityKind::Withdraw, "withdraw", "取消推荐"},
    {ActivityKind::Rate, "rate", "评价"},
}};

// Returns the first entry (relist) for any kind that is absent from the table, so the name and
// label lookups always have text to return.
const KindText& textOf(ActivityKind kind) {
    for (const KindText& k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds.front();
}

} // namespace

std::string_view activityKindName(ActivityKind kind) {
    return textOf(kind).name;
}

std::string_view activityKindLabel(ActivityKind kind) {
    return textOf(kind).label;
}

// An exact, case-sensitive match on the stored name: "Relist" yields nullopt.
std::optional<ActivityKind> activityKindFromName(std::string_view name) {
    for (const KindText& k : kKinds)
        if (k.name == name)
            return k.kind;
    return std::nullopt;
}

ActivityEntry ActivityEntry::relisted(int category, std::string itemId, std::string title,
                                      std::string quantity, bool fallback) {
    ActivityEntry e;
    e.kind = ActivityKind::Relist;
    e.category = category;
    e.itemId = std::move(itemId);
    e.title = std::move(title);
    e.quantity = std::move(quantity);
    e.fallback = fallback;
    return e;
}

// With inCheck set, counted() is false, so a refill made by the showcase check stays out of the
// summary.
ActivityEntry ActivityEntry::recommended(std::string itemId, std::string title, bool inCheck) {
    ActivityEntry e;
    e.kind = ActivityKind::Recommend;
    e.itemId = std::move(itemId);
    e.title = std::move(title);
    e.inCheck = inCheck;
    return e;
}

ActivityEntry ActivityEntry::withdrawn(std::string itemId, std::string title) {
    ActivityEntry e;
    e.kind = ActivityKind::Withdraw;
    e.itemId = std::move(itemId);
    e.title = std::move(title);
    return e;
}

// A rating has no single item: itemId stays empty and the trade's item titles are stored in title.
ActivityEntry ActivityEntry::rated(std::string tradeId, std::string titles, std::string comment) {
    ActivityEntry e;
    e.kind = ActivityKind::Rate;
    e.tradeId = std::move(tradeId);
    e.title = std::move(titles);
    e.comment = std::move(comment);
    return e;
}

} // namespace vendrel::store
