/*
 * Tests SettingsEdit, which holds the stored settings and those the controls first showed, and
 * judges the controls' current settings against them. Each parameter case makes stored a new
 * account plus a change the controls cannot show. It edits a copy of the shown settings, then
 * checks dirty(), merged() column by column, and the problem() message. Two further tests cover
 * saved(), which turns a save into the new baseline, and withAllItemsRule on the relist
 * categories.
 */
#include "store/SettingsEdit.h"
#include "store/Row.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace vendrel::store;
using namespace std::chrono_literals;

namespace {

// Builds new-account settings the way stored ones are read: each column's newAccount value goes
// into a Row, which fromRow then parses.
AccountSettings newAccount() {
    Row row;
    for (const auto& c : accountColumns())
        row.put(c.name, c.newAccount);
    return AccountSettings::fromRow(row);
}

using Change = std::function<void(AccountSettings&)>;

struct EditCase {
    const char* what;
    // The controls cannot show every stored value as it is: stored is the new account with this
    // change, shown the new account (what the controls made of it).
    Change storedOnly;
    Change edit; // what the user does to the controls
    // Whether dirty(now) must report a change; an edit set back to the shown value is expected
    // clean.
    bool dirty;
    Change expectedSave; // applied to stored: what merged must give
    const char* problem; // part of the message; null when the edit may be saved
};

void nothing(AccountSettings&) {}

class Edit : public testing::TestWithParam<EditCase> {};

TEST_P(Edit, SavesOnlyWhatTheUserChanged) {
    const EditCase& c = GetParam();
    AccountSettings stored = newAccount();
    // stored and shown differ only by storedOnly, so a case can show which stored values survive a
    // save of some other field.
    c.storedOnly(stored);
    const AccountSettings shown = newAccount();
    AccountSettings now = shown;
    c.edit(now);
    // The expectations below require merged to lay only the fields that differ between now and
    // shown over stored.
    const SettingsEdit edit(stored, shown);

    EXPECT_EQ(edit.dirty(now), c.dirty);

    AccountSettings expected = stored;
    c.expectedSave(expected);
    const AccountSettings merged = edit.merged(now);
    // Compares through columnValue one column at a time, so a failure names the column that
    // differs.
    for (const AccountColumn& column : accountColumns())
        EXPECT_EQ(columnValue(merged, column), columnValue(expected, column)) << column.name;

    const auto problem = edit.problem(now);
    if (!c.problem) {
        // The streamed text is built only when the check fails, which is the one time problem
        // holds a value.
        EXPECT_FALSE(problem) << *problem;
    } else {
        ASSERT_TRUE(problem);
        // c.problem is a fragment, so it may appear anywhere in the full message.
        EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Edit,
    testing::Values(
        EditCase{"untouched", nothing, nothing, false, nothing, nullptr},
        EditCase{"one_number", nothing, [](AccountSettings& s) { s.relistLimit = 9; }, true,
                 [](AccountSettings& s) { s.relistLimit = 9; }, nullptr},
        EditCase{"changed_back_is_clean", nothing,
                 [](AccountSettings& s) {
                     s.relistLimit = 9;
                     // 2 is the new account's limit, so now equals shown again and the case
                     // expects nothing dirty and nothing saved.
                     s.relistLimit = 2;
                 },
                 false, nothing, nullptr},
        EditCase{"a_category", nothing, [](AccountSettings& s) { s.relistCategories[5] = true; }, true,
                 [](AccountSettings& s) { s.relistCategories[5] = true; }, nullptr},
        // The settings page shows the switches but never saves them.
        EditCase{"switch_is_not_an_edit", nothing, [](AccountSettings& s) { s.enableAutoRelist = false; },
                 false, nothing, nullptr},
        // What the controls could not show stays as stored when the user changed something else.
        EditCase{"unshowable_values_kept",
                 [](AccountSettings& s) {
                     s.commentType = 2;
                     s.recommendPageBudget = 3;
                     s.recommendKeyword = " 包邮 ";
                     // Moves window 2's start to 12:01 on the following day; the controls cannot
                     // show that date part, yet merged must keep it.
                     s.window2Start = s.window2Start.date() + 24h + 12h + 1min;
                 },
                 [](AccountSettings& s) { s.autoRate = true; }, true,
                 [](AccountSettings& s) { s.autoRate = true; }, nullptr},
        EditCase{"changed_keyword_replaces_stored", [](AccountSettings& s) { s.recommendKeyword = " 包邮 "; },
                 [](AccountSettings& s) { s.recommendKeyword = "新品"; }, true,
                 [](AccountSettings& s) { s.recommendKeyword = "新品"; }, nullptr},
        // A stored value the checks refuse does not block another change, nor is it repaired.
        EditCase{"stored_out_of_range_untouched", [](AccountSettings& s) { s.recommendCount = 500; },
                 [](AccountSettings& s) { s.relistLimit = 7; }, true,
                 [](AccountSettings& s) { s.relistLimit = 7; }, nullptr},
        EditCase{"changed_out_of_range", nothing, [](AccountSettings& s) { s.recommendCount = 101; }, true,
                 [](AccountSettings& s) { s.recommendCount = 101; }, "Recommend_num 应在 0 到 100 之间"},
        EditCase{"long_keyword", nothing,
                 [](AccountSettings& s) { s.recommendKeyword = std::string(51, 'k'); }, true,
                 [](AccountSettings& s) { s.recommendKeyword = std::string(51, 'k'); },
                 "推荐关键字最多 50 个字"},
        EditCase{"stored_reversed_window_untouched",
                 [](AccountSettings& s) { std::swap(s.window1Start, s.window1End); },
                 [](AccountSettings& s) { s.intervalMinutes = 0; }, true,
                 [](AccountSettings& s) { s.intervalMinutes = 0; }, nullptr},
        // An end moved before its start makes the window run past midnight.
        EditCase{"end_moved_before_start_is_overnight", nothing,
                 [](AccountSettings& s) { s.window3End = s.window3Start - 1s; }, true,
                 [](AccountSettings& s) { s.window3End = newAccount().window3Start - 1s; }, nullptr},
        EditCase{"start_moved_onto_end", nothing, [](AccountSettings& s) { s.window2Start = s.window2End; },
                 true, [](AccountSettings& s) { s.window2Start = newAccount().window2End; }, nullptr}),
    [](const testing::TestParamInfo<EditCase>& caseInfo) { return std::string(caseInfo.param.what); });

TEST(SettingsEdit, ASaveIsWhatIsStoredAndShownAfterwards) {
    AccountSettings stored = newAccount();
    stored.commentType = 2;
    SettingsEdit edit(stored, newAccount());
    AccountSettings now = newAccount();
    now.relistQuantity = 40;
    // saved() makes now the baseline, so it is not dirty afterwards, while stored keeps
    // commentType 2, which the user never touched.
    edit.saved(now);

    EXPECT_FALSE(edit.dirty(now));
    EXPECT_EQ(edit.stored().relistQuantity, 40);
    EXPECT_EQ(edit.stored().commentType, 2) << "saving does not repair what the user left alone";
    // A change made after the save is measured from the saved 40.
    now.relistQuantity = 41;
    EXPECT_TRUE(edit.dirty(now));
}

TEST(SettingsEdit, EveryWaitingItemUnticksTheCategoriesItTakesIn) {
    AccountSettings s;
    // Index 0 unticked: the rule leaves the other ticks alone, so it acts only when the
    // every-waiting-item entry is ticked.
    s.relistCategories = {false, true, true, true, true, true, true, true};
    EXPECT_EQ(SettingsEdit::withAllItemsRule(s).relistCategories, s.relistCategories)
        << "the rule holds only while every waiting item is ticked";
    s.relistCategories[0] = true;
    const std::array<bool, 8> kept = {true, false, false, false, false, true, false, true};
    // With index 0 ticked, indices 1 to 4 and 6 are cleared while 0, 5 and 7 stay, so those five
    // are the categories index 0 takes in.
    EXPECT_EQ(SettingsEdit::withAllItemsRule(s).relistCategories, kept);
}

} // namespace
