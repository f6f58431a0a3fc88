/*
 * Keeps the one table describing every column of users: its stored name, kind, SQL type, allowed
 * range or length, new-account value, help line and flags. The table is built on first use and
 * returned by reference, so lookups hand out pointers that stay valid for the whole run. Lookups
 * scan it in order and ignore ASCII letter case, with one variant returning null and the other
 * throwing.
 */
#include "AccountColumns.h"

#include "base/AsciiCase.h"

#include <stdexcept>

namespace vendrel::store {

namespace {

// Where the settings page has no spin edit for a whole number, values stay in 0..10000 like its
// other spin edits.
constexpr long long kMaxWhole = 10000;

// YesNo columns hold 0 or 1 as a long long Value, which is also how they are stored.
Value yes(bool on) {
    return static_cast<long long>(on ? 1 : 0);
}

} // namespace

const std::vector<AccountColumn>& accountColumns() {
    using K = ColumnKind;
    // The window times of a new account share one date; only their times of day count.
    const auto at = [](int hour, int minute) { return Value(makeDateTime(2008, 10, 30, hour, minute, 0)); };
    // Each entry gives, in order: name, kind, SQL type, min, max, maxChars, new-account value,
    // help, settable and addedByUpgrade. Ranges apply only to Integer columns and are mostly 0 to
    // 10000, but Recommend_num allows 0 to 100. RecommendTitle's 50-character limit matches its
    // TEXT(50) type. A `{}` value leaves newAccount default-constructed. The order here is the
    // order in which adding an account fills the columns, so inserting an entry changes that
    // order.
    static const std::vector<AccountColumn> columns = {
        {"UserID", K::Text, "TEXT", 0, 0, 0, std::string(), "reserved", false, false},
        {"username", K::Text, "TEXT", 0, 0, 0, {}, "the login name", false, false},
        {"password", K::Text, "TEXT", 0, 0, 0, {}, "the login password", false, false},
        {"goods_in_stock_0", K::YesNo, "bit", 0, 0, 0, yes(false), "relist every waiting item", true, false},
        {"goods_in_stock_1", K::YesNo, "bit", 0, 0, 0, yes(true), "relist unsold items", true, false},
        {"goods_in_stock_2", K::YesNo, "bit", 0, 0, 0, yes(true), "relist partly sold items", true, false},
        {"goods_in_stock_3", K::YesNo, "bit", 0, 0, 0, yes(false), "relist items scheduled for listing", true,
         false},
        {"goods_in_stock_4", K::YesNo, "bit", 0, 0, 0, yes(false), "relist items never listed", true, false},
        {"goods_in_stock_5", K::YesNo, "bit", 0, 0, 0, yes(false), "relist sold-out items", true, false},
        {"goods_in_stock_6", K::YesNo, "bit", 0, 0, 0, yes(false), "relist items the seller withdrew", true,
         false},
        {"goods_in_stock_7", K::YesNo, "bit", 0, 0, 0, yes(false), "relist items whose listing expired", true,
         true},
        {"goods_up_count", K::Integer, "INTEGER", 0, kMaxWhole, 0, 2LL, "most items relisted per execution",
         true, false},
        // 0 makes the account due at every pass.
        {"goods_up_timeout", K::Integer, "INTEGER", 0, kMaxWhole, 0, 5LL, "minutes between executions", true,
         false},
        {"goods_num_existing", K::YesNo, "bit", 0, 0, 0, yes(true), "relisted items keep their quantity",
         true, false},
        {"goods_num", K::Integer, "INTEGER", 0, kMaxWhole, 0, 100LL, "quantity given when not kept", true,
         false},
        {"starttime1", K::Time, "REAL", 0, 0, 0, at(8, 0), "start of daily window 1", true, false},
        {"Endtime1", K::Time, "REAL", 0, 0, 0, at(12, 0), "end of daily window 1", true, false},
        {"starttime2", K::Time, "REAL", 0, 0, 0, at(12, 1), "start of daily window 2", true, false},
        {"Endtime2", K::Time, "REAL", 0, 0, 0, at(18, 0), "end of daily window 2", true, false},
        {"starttime3", K::Time, "REAL", 0, 0, 0, at(19, 30), "start of daily window 3", true, false},
        {"Endtime3", K::Time, "REAL", 0, 0, 0, at(23, 30), "end of daily window 3", true, false},
        {"ShowInfoTip", K::YesNo, "bit", 0, 0, 0, yes(true),
         "balloon notice after an execution that did work", true, false},
        {"Recommend_num_existing", K::YesNo, "bit", 0, 0, 0, yes(true), "fill every free showcase slot", true,
         false},
        {"Recommend_num", K::Integer, "INTEGER", 0, 100, 0, 3LL, "most items recommended otherwise", true,
         false},
        {"AutoComment", K::YesNo, "bit", 0, 0, 0, yes(false), "rate buyers", true, false},
        {"CommentType", K::Integer, "INTEGER", 0, kMaxWhole, 0, 0LL,
         "which trades: 0 rated by the buyer, else awaiting mine", true, false},
        {"CommentText", K::Text, "TEXT", 0, 0, 0, std::string("好买家，欢迎常来"),
         "the comment of every rating", true, false},
        {"LastExcute", K::Time, "REAL", 0, 0, 0, {}, "the account's last execution", true, false},
        {"EnableAutoRecomment", K::YesNo, "bit", 0, 0, 0, yes(true), "stored switch, no chore reads it", true,
         false},
        {"EnableAutoup", K::YesNo, "bit", 0, 0, 0, yes(true), "stored switch, no chore reads it", true,
         false},
        {"Recommend_CheckPageCount", K::Integer, "int", 0, kMaxWhole, 0, 0LL,
         "on-sale pages the showcase scan reads, 0 = all", true, true},
        {"Recommend_Option", K::Integer, "int", 0, kMaxWhole, 0, 0LL, "1: showcase check mode", true, true},
        // A new account has no showcase keyword: the column stays null.
        {"RecommendTitle",
         K::Text,
         "TEXT(50)",
         0,
         0,
         50,
         {},
         "showcase title keyword, empty = none",
         true,
         true},
    };
    return columns;
}

// Linear search in table order. For example, "endtime1" finds the "Endtime1" column, and only
// ASCII letters are case-folded.
const AccountColumn* findAccountColumn(std::string_view name) {
    for (const auto& c : accountColumns())
        if (base::equalsIgnoreAsciiCase(c.name, name))
            return &c;
    return nullptr;
}

// For callers that name a column in code and treat a missing one as a program error.
const AccountColumn& accountColumn(std::string_view name) {
    if (const AccountColumn* c = findAccountColumn(name))
        return *c;
    throw std::out_of_range("no such column of users: " + std::string(name));
}

} // namespace vendrel::store
