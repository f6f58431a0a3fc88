/*
 * Checks the account settings rules: validate reports the first problem as a message,
 * checkAccountName refuses names the login could not send as typed, and the column table is looked
 * up by name. Every validation case starts from a new account built from the table's own defaults
 * and changes one thing. Case names come from each case's what, so they must be unique and valid
 * test names.
 */
#include "store/AccountValidation.h"

#include "store/AccountSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

using namespace vendrel::store;

namespace {

// The settings of a new account, read from the column table the way a stored row would give them.
AccountSettings newAccount() {
    // Each column's newAccount value goes in under its name, so the settings match what adding an
    // account stores.
    Row row;
    for (const auto& c : accountColumns())
        row.put(c.name, c.newAccount);
    return AccountSettings::fromRow(row);
}

struct ValidationCase {
    const char* what;
    // Applied to a new account's settings before validate runs.
    std::function<void(AccountSettings&)> change;
    // Matched as a substring, so a case may give a column name or a whole message.
    const char* problem; // part of the message; null when the settings pass
};

class Validate : public testing::TestWithParam<ValidationCase> {};

TEST_P(Validate, ReportsTheFirstProblem) {
    AccountSettings s = newAccount();
    GetParam().change(s);
    const auto message = validate(s);
    // No problem expected: any message fails the test and is printed.
    if (!GetParam().problem) {
        EXPECT_FALSE(message) << *message;
        return;
    }
    // ASSERT stops the test before dereferencing an empty message.
    ASSERT_TRUE(message);
    EXPECT_NE(message->find(GetParam().problem), std::string::npos) << *message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Validate,
    testing::Values(
        ValidationCase{"new_account", [](AccountSettings&) {}, nullptr},
        ValidationCase{"equal_start_and_end", [](AccountSettings& s) { s.window2End = s.window2Start; },
                       nullptr},
        ValidationCase{"end_a_second_early",
                       [](AccountSettings& s) { s.window3End = s.window3Start - std::chrono::seconds(1); },
                       nullptr},
        // An end before its start runs past midnight.
        ValidationCase{"overnight_window",
                       [](AccountSettings& s) { std::swap(s.window1Start, s.window1End); }, nullptr},
        ValidationCase{"start_on_a_later_date",
                       [](AccountSettings& s) { s.window1Start = makeDateTime(2024, 3, 1, 10, 0, 0); },
                       nullptr},
        ValidationCase{"end_on_an_earlier_date_but_later_time",
                       [](AccountSettings& s) { s.window2End = makeDateTime(1899, 12, 30, 18, 30, 0); },
                       nullptr},
        ValidationCase{"interval_zero", [](AccountSettings& s) { s.intervalMinutes = 0; }, nullptr},
        ValidationCase{"interval_negative", [](AccountSettings& s) { s.intervalMinutes = -1; },
                       "goods_up_timeout 应在 0 到 10000 之间"},
        ValidationCase{"limit_too_big", [](AccountSettings& s) { s.relistLimit = 10001; }, "goods_up_count"},
        ValidationCase{"quantity_highest", [](AccountSettings& s) { s.relistQuantity = 10000; }, nullptr},
        ValidationCase{"showcase_count_too_big", [](AccountSettings& s) { s.recommendCount = 101; },
                       "Recommend_num 应在 0 到 100 之间"},
        ValidationCase{"keyword_fifty_characters",
                       [](AccountSettings& s) {
                           // Fifty copies of a multi-byte character pass while fifty-one
                           // single-byte letters fail, so the keyword limit counts characters, not
                           // bytes.
                           s.recommendKeyword.clear();
                           for (int i = 0; i < 50; ++i)
                               s.recommendKeyword += "包";
                       },
                       nullptr},
        ValidationCase{"keyword_fifty_one",
                       [](AccountSettings& s) { s.recommendKeyword = std::string(51, 'k'); },
                       "推荐关键字最多 50 个字"},
        ValidationCase{"window_before_range",
                       [](AccountSettings& s) {
                           // The count's message is expected, so clearing the window end does not
                           // produce a message in its place.
                           s.recommendCount = 500;
                           s.window1End = DateTime();
                       },
                       "Recommend_num"}),
    [](const testing::TestParamInfo<ValidationCase>& caseInfo) { return std::string(caseInfo.param.what); });

struct NameCase {
    const char* what;
    std::string name;
    // nullopt when the name is accepted; otherwise the outcome that refuses it.
    std::optional<AddOutcome> refused;
};

class CheckAccountName : public testing::TestWithParam<NameCase> {};

TEST_P(CheckAccountName, RefusesNamesTheLoginCannotSendAsTyped) {
    EXPECT_EQ(checkAccountName(GetParam().name), GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(
    Names, CheckAccountName,
    testing::Values(NameCase{"ascii", "shop_01", std::nullopt}, NameCase{"chinese", "店铺旺旺", std::nullopt},
                    NameCase{"inner_blank", "my shop", std::nullopt},
                    NameCase{"line_break", "sh\nop", AddOutcome::NameHasControlCharacter},
                    NameCase{"carriage_return", "shop\r2", AddOutcome::NameHasControlCharacter},
                    NameCase{"escape", "shop\x1B[0m", AddOutcome::NameHasControlCharacter},
                    NameCase{"emoji", "shop😀", AddOutcome::NameOutsideGbk},
                    NameCase{"other_emoji", "shop😃", AddOutcome::NameOutsideGbk},
                    NameCase{"not_utf8", "shop\xFF", AddOutcome::NameOutsideGbk}),
    [](const testing::TestParamInfo<NameCase>& caseInfo) { return std::string(caseInfo.param.what); });

TEST(AccountColumns, FindsColumnsIgnoringAsciiCaseOnly) {
    // Lookup ignores ASCII case but returns the table's spelling; no prefix match and no trimming.
    ASSERT_NE(findAccountColumn("endtime1"), nullptr);
    EXPECT_STREQ(findAccountColumn("endtime1")->name, "Endtime1");
    EXPECT_EQ(findAccountColumn("Endtime"), nullptr);
    EXPECT_EQ(findAccountColumn("goods_num "), nullptr);
    // accountColumn throws std::out_of_range where findAccountColumn returns null.
    EXPECT_THROW(accountColumn("colour"), std::out_of_range);
    EXPECT_EQ(accountColumn("goods_up_timeout").min, 0) << "0 makes the account due at every pass";
    EXPECT_EQ(accountColumn("RecommendTitle").maxChars, 50);
}

TEST(AccountColumns, OnlyTheLoginColumnsAreFixedAtAdding) {
    // Every column except the three login ones can be set later, every column has help text, and
    // every integer column's default lies within its own min and max.
    for (const auto& c : accountColumns()) {
        const std::string name = c.name;
        EXPECT_EQ(c.settable(), name != "UserID" && name != "username" && name != "password") << name;
        EXPECT_NE(std::string(c.help), "") << name;
        if (c.kind == ColumnKind::Integer) {
            ASSERT_TRUE(std::holds_alternative<long long>(c.newAccount)) << name;
            const long long v = std::get<long long>(c.newAccount);
            EXPECT_TRUE(v >= c.min && v <= c.max) << name << " starts outside its own range";
        }
    }
}

} // namespace
