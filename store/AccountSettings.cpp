/*
 * Builds the one table that describes every column of `users` and converts between a database row
 * and AccountSettings through that table. Each entry ties a column name to a member pointer, or to
 * one element of relistCategories, along with its kind, its range or length limit, its role, its
 * SQL type and the value a new account holds. fromRow and columnValue never name a column
 * themselves: they walk accountColumns() and let withSetting hand them the typed member that each
 * entry points at. Name lookups go through findAccountColumn, which ignores ASCII letter case, so
 * a name typed in any case resolves to the stored spelling.
 */
#include "AccountSettings.h"

#include "Row.h"
#include "base/AsciiCase.h"

namespace vendrel::store {

namespace {

// Where the settings page has no spin edit for a whole number, values stay in 0..10000 like its
// other spin edits.
constexpr long long kMaxWhole = 10000;

using S = AccountSettings;
using K = ColumnKind;
using R = ColumnRole;

// Stores yes/no as the integer 1 or 0; both the new-account defaults and columnValue go through
// it, so a bool column has one stored form however it is written.
Value yes(bool on) {
    return static_cast<long long>(on ? 1 : 0);
}

// The window times of a new account share one date; only their times of day count.
Value at(int hour, int minute) {
    return toValue(makeDateTime(2008, 10, 30, hour, minute, 0));
}

// One element of relistCategories, with index choosing which one; only goods_in_stock_7 passes
// addedByUpgrade as true.
AccountColumn category(const char* name, std::size_t index, bool onForNew, const char* help,
                       bool addedByUpgrade = false) {
    return {name,  &S::relistCategories, index,         K::YesNo, 0, 0, 0, help, R::Setting,
            "bit", yes(onForNew),        addedByUpgrade};
}

AccountColumn yesNo(const char* name, bool S::*member, bool onForNew, const char* help, R role = R::Setting) {
    return {name, member, 0, K::YesNo, 0, 0, 0, help, role, "bit", yes(onForNew), false};
}

// Every whole number gets a min of 0, so its range is 0..max; for example, goods_up_count accepts
// 0 to 10000 and Recommend_num accepts 0 to 100. The upgrade columns pass "int" in place of the
// default "INTEGER".
AccountColumn whole(const char* name, long long S::*member, long long max, long long forNew, const char* help,
                    const char* sqlType = "INTEGER", bool addedByUpgrade = false) {
    return {name, member, 0, K::Integer, 0, max, 0, help, R::Setting, sqlType, forNew, addedByUpgrade};
}

// A daily-window column stored as REAL; forNew is moved into the entry's default.
AccountColumn window(const char* name, DateTime S::*member, Value forNew, const char* help) {
    return {name, member, 0, K::Time, 0, 0, 0, help, R::Setting, "REAL", std::move(forNew), false};
}

} // namespace

// Pairs each start member with its end member, so callers can loop over the three windows through
// member pointers instead of naming six fields.
const std::array<AccountSettings::Window, 3> AccountSettings::windows = {{
    {&S::window1Start, &S::window1End},
    {&S::window2Start, &S::window2End},
    {&S::window3Start, &S::window3End},
}};

// A function-local static, built on the first call and never changed afterwards, so the pointers
// and references that the lookups return stay valid for the whole run.
const std::vector<AccountColumn>& accountColumns() {
    static const std::vector<AccountColumn> columns = {
        {"UserID", {}, 0, K::Text, 0, 0, 0, "reserved", R::Login, "TEXT", std::string(), false},
        {"username", {}, 0, K::Text, 0, 0, 0, "the login name", R::Login, "TEXT", {}, false},
        {"password", {}, 0, K::Text, 0, 0, 0, "the login password", R::Login, "TEXT", {}, false},
        category("goods_in_stock_0", 0, false, "relist every waiting item"),
        category("goods_in_stock_1", 1, true, "relist unsold items"),
        category("goods_in_stock_2", 2, true, "relist partly sold items"),
        category("goods_in_stock_3", 3, false, "relist items scheduled for listing"),
        category("goods_in_stock_4", 4, false, "relist items never listed"),
        category("goods_in_stock_5", 5, false, "relist sold-out items"),
        category("goods_in_stock_6", 6, false, "relist items the seller withdrew"),
        category("goods_in_stock_7", 7, false, "relist items whose listing expired", true),
        whole("goods_up_count", &S::relistLimit, kMaxWhole, 2, "most items relisted per execution"),
        // 0 makes the account due at every pass.
        whole("goods_up_timeout", &S::intervalMinutes, kMaxWhole, 5, "minutes between executions"),
        yesNo("goods_num_existing", &S::keepQuantity, true, "relisted items keep their quantity"),
        whole("goods_num", &S::relistQuantity, kMaxWhole, 100, "quantity given when not kept"),
        // The end columns are spelt with a capital E in every data file.
        window("starttime1", &S::window1Start, at(8, 0), "start of daily window 1"),
        window("Endtime1", &S::window1End, at(12, 0), "end of daily window 1"),
        window("starttime2", &S::window2Start, at(12, 1), "start of daily window 2"),
        window("Endtime2", &S::window2End, at(18, 0), "end of daily window 2"),
        window("starttime3", &S::window3Start, at(19, 30), "start of daily window 3"),
        window("Endtime3", &S::window3End, at(23, 30), "end of daily window 3"),
        yesNo("ShowInfoTip", &S::showNotice, true, "balloon notice after an execution that did work"),
        yesNo("Recommend_num_existing", &S::recommendFillAll, true, "fill every free showcase slot"),
        whole("Recommend_num", &S::recommendCount, 100, 3, "most items recommended otherwise"),
        yesNo("AutoComment", &S::autoRate, false, "rate buyers"),
        whole("CommentType", &S::commentType, kMaxWhole, 0,
              "which trades: 0 rated by the buyer, else awaiting mine"),
        // A new account rates with a comment of its own from the start; an owner who never opens
        // the field must not send blank ratings.
        {"CommentText", &S::commentText, 0, K::Text, 0, 0, 0, "the comment of every rating", R::Setting,
         "TEXT", std::string("好买家，欢迎常来"), false},
        {"LastExcute",
         {},
         0,
         K::Time,
         0,
         0,
         0,
         "the account's last execution",
         R::LastRun,
         "REAL",
         {},
         false},
        yesNo("EnableAutoRecomment", &S::enableAutoRecommend, true, "stored switch, no chore reads it",
              R::Switch),
        yesNo("EnableAutoup", &S::enableAutoRelist, true, "stored switch, no chore reads it", R::Switch),
        whole("Recommend_CheckPageCount", &S::recommendPageBudget, kMaxWhole, 0,
              "on-sale pages the showcase scan reads, 0 = all", "int", true),
        whole("Recommend_Option", &S::recommendCheckMode, kMaxWhole, 0, "1: showcase check mode", "int",
              true),
        // A new account has no showcase keyword: the column stays null.
        {"RecommendTitle",
         &S::recommendKeyword,
         0,
         K::Text,
         0,
         0,
         50,
         "showcase title keyword, empty = none",
         R::Setting,
         "TEXT(50)",
         {},
         true},
    };
    return columns;
}

// A linear scan in table order that returns the first match; letter case is ignored, so "endtime1"
// finds "Endtime1".
const AccountColumn* findAccountColumn(std::string_view name) {
    for (const auto& c : accountColumns())
        if (base::equalsIgnoreAsciiCase(c.name, name))
            return &c;
    return nullptr;
}

// The throwing form of findAccountColumn, for callers that treat an unknown name as an error.
const AccountColumn& accountColumn(std::string_view name) {
    if (const AccountColumn* c = findAccountColumn(name))
        return *c;
    throw std::out_of_range("no such column of users: " + std::string(name));
}

// The login columns and LastExcute hold monostate, so withSetting skips them; a category column
// fills just its own element. Any member that is not bool, long long or DateTime falls to the last
// branch and is read as text.
AccountSettings AccountSettings::fromRow(const Row& row) {
    AccountSettings s;
    for (const AccountColumn& c : accountColumns()) {
        withSetting(s, c, [&](auto& member) {
            using T = std::decay_t<decltype(member)>;
            if constexpr (std::is_same_v<T, bool>)
                member = row.yes(c.name);
            else if constexpr (std::is_same_v<T, long long>)
                member = row.integer(c.name);
            else if constexpr (std::is_same_v<T, DateTime>)
                member = row.date(c.name);
            else
                member = row.text(c.name);
        });
    }
    return s;
}

// value stays default-constructed for a column that is no setting. A bool becomes 1 or 0 through
// yes, so keepQuantity = true is stored as the integer 1. A DateTime passes through toValue, and
// whole numbers and strings are assigned unchanged.
Value columnValue(const AccountSettings& settings, const AccountColumn& column) {
    Value value;
    withSetting(settings, column, [&](const auto& member) {
        using T = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<T, bool>)
            value = yes(member);
        else if constexpr (std::is_same_v<T, DateTime>)
            value = toValue(member);
        else
            value = member;
    });
    return value;
}

} // namespace vendrel::store
