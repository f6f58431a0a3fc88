#pragma once

#include "Database.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel::store {

// The per-account settings the settings page shows and saves (columns of `users`).
struct AccountSettings {
    std::array<bool, 8> relistCategories{}; // goods_in_stock_0 .. goods_in_stock_7
    long long relistLimit = 0;              // goods_up_count
    long long intervalMinutes = 0;          // goods_up_timeout
    bool keepQuantity = false;              // goods_num_existing
    long long relistQuantity = 0;           // goods_num
    // The three daily windows (starttime1/Endtime1 ...); only the time of day counts.
    DateTime window1Start = 0, window1End = 0, window2Start = 0, window2End = 0, window3Start = 0,
             window3End = 0;
    bool showNotice = false;           // ShowInfoTip
    bool recommendFillAll = false;     // Recommend_num_existing
    long long recommendCount = 0;      // Recommend_num
    bool autoRate = false;             // AutoComment
    long long commentType = 0;         // CommentType
    std::string commentText;           // CommentText
    long long recommendPageBudget = 0; // Recommend_CheckPageCount
    long long recommendCheckMode = 0;  // Recommend_Option
    std::string recommendKeyword;      // RecommendTitle
    // Shown, never saved.
    bool enableAutoRecommend = false; // EnableAutoRecomment
    bool enableAutoRelist = false;    // EnableAutoup

    static AccountSettings fromRow(const Row& row);
};

enum class AddOutcome { Added, EmptyNameOrPassword, TooMany, Exists };

// The user-visible text of an outcome that refuses the add ("" for Added).
const char* addOutcomeMessage(AddOutcome outcome);

// Blanks and control characters trimmed from both ends.
std::string trimmed(std::string_view text);

// The accounts table. Rows come in insertion order (rowid), which the account list, the save target,
// the account shown after a reload and the pass all follow. Names are matched whole and with letter
// case respected: "shop" never finds "shop2" nor "Shop".
class Accounts {
public:
    static constexpr int MaxAccounts = 6;

    explicit Accounts(Database& db) : m_db(db) {}

    // Every row with all its columns plus "rowid".
    std::vector<Row> list() const;
    std::optional<Row> find(const std::string& name) const;
    long long count() const;

    // Trims name and password, checks emptiness, the limit and duplicates, then inserts the row
    // with the defaults of a new account (LastExcute = now - 6 minutes, RecommendTitle null).
    AddOutcome add(const std::string& name, const std::string& password, DateTime now);
    // Deletes the row with exactly this name; false when there is none. ExcLog and
    // RecommendItems rows stay.
    bool remove(const std::string& name);
    // Writes the saveable columns into the row with exactly this name; false when there is none.
    // Never writes UserID, username, password, LastExcute, EnableAutoup, EnableAutoRecomment.
    bool saveSettings(const std::string& name, const AccountSettings& settings);
    // Writes one column of one row (the caller has checked the column and the value).
    bool setColumn(const std::string& name, const std::string& column, const Value& value);
    // Writes several columns of one row in one transaction: all of them or, when any write is
    // refused (DbError), none. Columns are names of `users` (letter case ignored).
    bool setColumns(const std::string& name, const std::vector<std::pair<std::string, Value>>& values);

    // Used by the pass on its own connection.
    void deleteByRowId(long long rowid);
    void stampLastRun(long long rowid, DateTime when);

private:
    Database& m_db;
};

} // namespace vendrel::store
