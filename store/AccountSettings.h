#pragma once

#include "DateTime.h"
#include "Value.h"

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace vendrel::store {

class Row;

// The coded values of the showcase and rating columns, and how every reader reads a stored number:
// Recommend_Option 1 is check mode, any other value fill mode; CommentType 0 works the trades the
// buyer has rated, any other value those awaiting the seller's rating.
enum class ShowcaseMode : long long { Fill = 0, Check = 1 };
enum class RatingView : long long { RatedByBuyer = 0, AwaitingMine = 1 };
inline ShowcaseMode showcaseModeOf(long long stored) {
    return stored == 1 ? ShowcaseMode::Check : ShowcaseMode::Fill;
}
inline RatingView ratingViewOf(long long stored) {
    return stored == 0 ? RatingView::RatedByBuyer : RatingView::AwaitingMine;
}
template <class Coded> long long storedValue(Coded value) {
    return static_cast<long long>(value);
}
// Recommend_CheckPageCount: this reads every on-sale page; N > 0 reads the last N.
inline constexpr long long EveryOnSalePage = 0;

// The per-account settings the settings page shows and saves (columns of `users`). Which column
// feeds which member is the business of accountColumns() below, not of the code that copies them.
struct AccountSettings {
    std::array<bool, 8> relistCategories{}; // goods_in_stock_0 .. goods_in_stock_7
    long long relistLimit = 0;
    long long intervalMinutes = 0;
    bool keepQuantity = false;
    long long relistQuantity = 0;
    // The three daily windows; only the time of day counts.
    DateTime window1Start, window1End, window2Start, window2End, window3Start, window3End;
    bool showNotice = false;
    bool recommendFillAll = false;
    long long recommendCount = 0;
    bool autoRate = false;
    long long commentType = 0;
    std::string commentText;
    long long recommendPageBudget = 0;
    long long recommendCheckMode = 0;
    std::string recommendKeyword;
    // Shown, never saved by the settings page.
    bool enableAutoRecommend = false;
    bool enableAutoRelist = false;

    ShowcaseMode showcaseMode() const { return showcaseModeOf(recommendCheckMode); }
    RatingView ratingView() const { return ratingViewOf(commentType); }

    struct Window {
        DateTime AccountSettings::*start;
        DateTime AccountSettings::*end;
    };
    // The three daily windows in their order on the page.
    static const std::array<Window, 3> windows;

    // Every setting read from its column (accountColumns()).
    static AccountSettings fromRow(const Row& row);
};

enum class ColumnKind { YesNo, Integer, Time, Text };

// Who writes a column after the account was added.
enum class ColumnRole {
    Login,   // UserID, username, password: written when the account is added and never after
    Setting, // the settings page saves it, `vendrel-cli account set` sets it
    Switch,  // shown by the settings page but never saved by it; `account set` sets it
    LastRun, // LastExcute: the pass stamps it; `account set` sets it
};

// Where a column lives in AccountSettings: a member, or one element (index) of the categories.
using SettingMember = std::variant<std::monostate, bool AccountSettings::*, long long AccountSettings::*,
                                   DateTime AccountSettings::*, std::string AccountSettings::*,
                                   std::array<bool, 8> AccountSettings::*>;

// One column of `users`: everything the schema, adding an account, reading and saving the settings,
// their check, `vendrel-cli account set` and its help and the settings page need to know about it.
struct AccountColumn {
    const char* name;     // as stored
    SettingMember member; // monostate: not one of the settings (the login columns, LastExcute)
    std::size_t index;    // for the categories: which of them
    ColumnKind kind;
    long long min = 0; // Integer only: the range a value must keep
    long long max = 0;
    int maxChars = 0; // Text only: the most characters (not bytes); 0 = no limit
    const char* help; // one line for vendrel-cli --help
    ColumnRole role;
    const char* sqlType;
    // What a new account holds. Null for the column that a new account leaves unset, and for the
    // ones that Accounts::add fills from what it is given (name, password, time of adding).
    Value newAccount;
    bool addedByUpgrade; // older data files lack it until the schema upgrade

    bool settable() const { return role != ColumnRole::Login; }
    bool savedByPage() const { return role == ColumnRole::Setting; }
    bool isSetting() const { return !std::holds_alternative<std::monostate>(member); }
};

// The 33 columns of `users`, in the order in which adding an account fills them.
const std::vector<AccountColumn>& accountColumns();
// The column with this name, ASCII letter case ignored; null when there is none.
const AccountColumn* findAccountColumn(std::string_view name);
// The column with this name (letter case ignored); throws std::out_of_range when there is none.
const AccountColumn& accountColumn(std::string_view name);
// The column that feeds this member (the first category for relistCategories); throws
// std::out_of_range when none does.
template <class T> const AccountColumn& columnOf(T AccountSettings::*member);

// Calls f with a reference to the member of settings that the column feeds (bool&, long long&,
// DateTime& or std::string&, const when settings is); nothing for a column that is no setting.
template <class Settings, class F> void withSetting(Settings& settings, const AccountColumn& column, F&& f) {
    static_assert(std::is_same_v<std::remove_const_t<Settings>, AccountSettings>);
    std::visit(
        [&](auto member) {
            using M = decltype(member);
            if constexpr (std::is_same_v<M, std::array<bool, 8> AccountSettings::*>)
                f((settings.*member)[column.index]);
            else if constexpr (!std::is_same_v<M, std::monostate>)
                f(settings.*member);
        },
        column.member);
}

// The value of the column's setting as the data file stores it (null for a column that is no setting).
Value columnValue(const AccountSettings& settings, const AccountColumn& column);

template <class T> const AccountColumn& columnOf(T AccountSettings::*member) {
    for (const AccountColumn& c : accountColumns())
        if (const auto* m = std::get_if<T AccountSettings::*>(&c.member); m && *m == member)
            return c;
    throw std::out_of_range("no column for this setting");
}

} // namespace vendrel::store
