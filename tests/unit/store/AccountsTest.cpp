/*
 * Tests the accounts table through Accounts on a database supplied by StoreFixture as m_db. add is
 * checked against the settings page rules (blanks trimmed, six accounts at most, limit checked
 * before duplicates, case-sensitive names, GBK-only text). Other tests cover the stored defaults,
 * which columns saveSettings and setColumns write, row order, rowid operations, refused inserts,
 * and two connections writing one row at once.
 */
#include "StoreFixture.h"

#include "base/Trim.h"
#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/Schema.h"

#include <cmath>
#include <thread>
#include <tuple>

using namespace vendrel::store;
using vendrel::test::StoreFixture;

namespace {

// Usernames in list() order, which the tests treat as insertion order.
std::vector<std::string> names(const Accounts& accounts) {
    std::vector<std::string> result;
    for (const auto& row : accounts.list())
        result.push_back(row.text("username"));
    return result;
}

// Every field differs from the new-account defaults checked below, so a field that saveSettings
// does not store shows up as a mismatch.
AccountSettings distinctSettings() {
    AccountSettings s;
    s.relistCategories = {true, false, true, true, false, true, false, true};
    s.relistLimit = 17;
    s.intervalMinutes = 23;
    s.keepQuantity = false;
    s.relistQuantity = 4321;
    s.window1Start = makeDateTime(2011, 1, 2, 1, 2, 3);
    s.window1End = makeDateTime(2011, 1, 2, 4, 5, 6);
    s.window2Start = makeDateTime(2011, 1, 2, 7, 8, 9);
    s.window2End = makeDateTime(2011, 1, 2, 10, 11, 12);
    s.window3Start = makeDateTime(2011, 1, 2, 13, 14, 15);
    s.window3End = makeDateTime(2011, 1, 2, 16, 17, 18);
    s.showNotice = false;
    s.recommendFillAll = false;
    s.recommendCount = 42;
    s.autoRate = true;
    s.commentType = 1;
    s.commentText = "谢谢惠顾";
    s.recommendPageBudget = 5;
    s.recommendCheckMode = 1;
    s.recommendKeyword = "包邮";
    // Never saved: the row must keep what it had.
    s.enableAutoRecommend = false;
    s.enableAutoRelist = false;
    return s;
}

// Leaves out the two enable flags, which saveSettings never writes.
void expectSameSettings(const AccountSettings& a, const AccountSettings& b) {
    EXPECT_EQ(a.relistCategories, b.relistCategories);
    EXPECT_EQ(a.relistLimit, b.relistLimit);
    EXPECT_EQ(a.intervalMinutes, b.intervalMinutes);
    EXPECT_EQ(a.keepQuantity, b.keepQuantity);
    EXPECT_EQ(a.relistQuantity, b.relistQuantity);
    EXPECT_EQ(a.window1Start, b.window1Start);
    EXPECT_EQ(a.window1End, b.window1End);
    EXPECT_EQ(a.window2Start, b.window2Start);
    EXPECT_EQ(a.window2End, b.window2End);
    EXPECT_EQ(a.window3Start, b.window3Start);
    EXPECT_EQ(a.window3End, b.window3End);
    EXPECT_EQ(a.showNotice, b.showNotice);
    EXPECT_EQ(a.recommendFillAll, b.recommendFillAll);
    EXPECT_EQ(a.recommendCount, b.recommendCount);
    EXPECT_EQ(a.autoRate, b.autoRate);
    EXPECT_EQ(a.commentType, b.commentType);
    EXPECT_EQ(a.commentText, b.commentText);
    EXPECT_EQ(a.recommendPageBudget, b.recommendPageBudget);
    EXPECT_EQ(a.recommendCheckMode, b.recommendCheckMode);
    EXPECT_EQ(a.recommendKeyword, b.recommendKeyword);
}

} // namespace

struct AddCase {
    const char* what;
    std::vector<std::string> existing;
    std::string name;
    std::string password;
    AddOutcome outcome;
    // Only read when the outcome is Added: the trimmed name the row should hold.
    std::string storedName; // checked when added
};

class AccountAdd : public StoreFixture, public testing::WithParamInterface<AddCase> {};

TEST_P(AccountAdd, FollowsTheRulesOfTheSettingsPage) {
    const auto& c = GetParam();
    Accounts accounts(*m_db);
    // Setup accounts all use "pw" and must be accepted, or the case itself is broken.
    for (const auto& name : c.existing)
        ASSERT_EQ(accounts.add(name, "pw", {}), AddOutcome::Added) << name;

    EXPECT_EQ(accounts.add(c.name, c.password, {}), c.outcome);

    auto expected = c.existing;
    if (c.outcome == AddOutcome::Added) {
        // The password is stored trimmed, e.g. " p w " becomes "p w" with its inner blank kept.
        expected.push_back(c.storedName);
        EXPECT_EQ(accounts.find(c.storedName)->text("password"),
                  std::string(vendrel::base::trimmed(c.password)));
    }
    EXPECT_EQ(names(accounts), expected);
}

// The account limit is six: with kFive a sixth is accepted, with kSix a seventh is refused.
const std::vector<std::string> kFive = {"a1", "a2", "a3", "a4", "a5"};
const std::vector<std::string> kSix = {"a1", "a2", "a3", "a4", "a5", "a6"};

INSTANTIATE_TEST_SUITE_P(
    Rules, AccountAdd,
    testing::Values(AddCase{"empty_name", {}, "", "pw", AddOutcome::EmptyNameOrPassword, ""},
                    AddCase{"blank_name", {}, " \t ", "pw", AddOutcome::EmptyNameOrPassword, ""},
                    AddCase{"empty_password", {}, "shop", "", AddOutcome::EmptyNameOrPassword, ""},
                    AddCase{"blank_password", {}, "shop", "  \r\n", AddOutcome::EmptyNameOrPassword, ""},
                    AddCase{"blanks_trimmed", {}, "  shop\t", " p w ", AddOutcome::Added, "shop"},
                    AddCase{"sixth_accepted", kFive, "a6", "pw", AddOutcome::Added, "a6"},
                    AddCase{"seventh_refused", kSix, "a7", "pw", AddOutcome::TooMany, ""},
                    AddCase{"limit_before_duplicate", kSix, "a1", "pw", AddOutcome::TooMany, ""},
                    AddCase{"duplicate", {"shop"}, "shop", "pw", AddOutcome::Exists, ""},
                    AddCase{"duplicate_with_blanks", {"shop"}, " shop  ", "pw", AddOutcome::Exists, ""},
                    AddCase{"other_case_is_another_name", {"shop"}, "Shop", "pw", AddOutcome::Added, "Shop"},
                    AddCase{"longer_name", {"shop"}, "shop2", "pw", AddOutcome::Added, "shop2"},
                    AddCase{"shorter_name", {"shop2"}, "shop", "pw", AddOutcome::Added, "shop"},
                    AddCase{"chinese_name", {"店铺"}, "店铺二", "密码", AddOutcome::Added, "店铺二"},
                    AddCase{"line_break_inside", {}, "sh\nop", "pw", AddOutcome::NameHasControlCharacter, ""},
                    // Checked after trimming: a line break at the end is a blank.
                    AddCase{"line_break_at_end", {}, "shop\n", "pw", AddOutcome::Added, "shop"},
                    AddCase{"emoji", {"shop?"}, "shop😀", "pw", AddOutcome::NameOutsideGbk, ""},
                    // Trimming would drop it silently and sign in as another name.
                    AddCase{
                        "leading_escape", {}, "\x1B[0mshop", "pw", AddOutcome::NameHasControlCharacter, ""},
                    AddCase{"trailing_escape", {}, "shop\x1B", "pw", AddOutcome::NameHasControlCharacter, ""},
                    // GBK has no emoji: the login would send "pw?" and never sign in.
                    AddCase{"emoji_password", {}, "shop", "pw😀", AddOutcome::PasswordOutsideGbk, ""}),
    [](const testing::TestParamInfo<AddCase>& caseInfo) { return std::string(caseInfo.param.what); });

// Every stored number reads as one of the coded values, the way the chores read it; what the
// settings page and `account set` store for a value reads back as that value.
TEST(CodedColumns, EveryStoredNumberReadsAsOneValue) {
    // Stored value, expected showcase mode and rating view: only 1 reads as Check and only 0 reads
    // as RatedByBuyer, so 2 and -1 fall to Fill and AwaitingMine.
    const std::vector<std::tuple<long long, ShowcaseMode, RatingView>> cases = {
        {0, ShowcaseMode::Fill, RatingView::RatedByBuyer},
        {1, ShowcaseMode::Check, RatingView::AwaitingMine},
        {2, ShowcaseMode::Fill, RatingView::AwaitingMine},
        {-1, ShowcaseMode::Fill, RatingView::AwaitingMine},
    };
    for (const auto& [stored, mode, view] : cases) {
        AccountSettings s;
        s.recommendCheckMode = stored;
        s.commentType = stored;
        EXPECT_EQ(s.showcaseMode(), mode) << stored;
        EXPECT_EQ(s.ratingView(), view) << stored;
    }
    // storedValue and the ...Of functions must round-trip for each coded value.
    for (const ShowcaseMode mode : {ShowcaseMode::Fill, ShowcaseMode::Check})
        EXPECT_EQ(showcaseModeOf(storedValue(mode)), mode);
    for (const RatingView view : {RatingView::RatedByBuyer, RatingView::AwaitingMine})
        EXPECT_EQ(ratingViewOf(storedValue(view)), view);
}

TEST(AddOutcomeMessage, GivesTheTextsOfTheSettingsPage) {
    // Added has no text; the three name and password checks only need some non-empty text.
    EXPECT_STREQ(addOutcomeMessage(AddOutcome::Added), "");
    EXPECT_STREQ(addOutcomeMessage(AddOutcome::EmptyNameOrPassword), "请先输入您的旺旺名和密码");
    EXPECT_STREQ(addOutcomeMessage(AddOutcome::TooMany), "最多只允许添加6个账号");
    EXPECT_STREQ(addOutcomeMessage(AddOutcome::Exists), "该用户已经存在!");
    EXPECT_STRNE(addOutcomeMessage(AddOutcome::NameHasControlCharacter), "");
    EXPECT_STRNE(addOutcomeMessage(AddOutcome::NameOutsideGbk), "");
    EXPECT_STRNE(addOutcomeMessage(AddOutcome::PasswordOutsideGbk), "");
}

using AccountStore = StoreFixture;

TEST_F(AccountStore, NewAccountGetsTheDefaults) {
    Accounts accounts(*m_db);
    // The trailing 250 is below a second; the formatted time below shows it is dropped.
    const DateTime now = makeDateTime(2024, 3, 5, 10, 0, 30, 250);
    ASSERT_EQ(accounts.add("shop", "pw", now), AddOutcome::Added);
    const auto row = *accounts.find("shop");

    // UserID is an empty string, not NULL, while RecommendTitle starts as NULL.
    EXPECT_EQ(row.text("UserID"), "");
    EXPECT_FALSE(row.isNull("UserID"));
    EXPECT_TRUE(row.isNull("RecommendTitle"));
    // LastExcute is set six minutes before the add time, e.g. 10:00:30.250 gives 09:54:30 once
    // formatted.
    EXPECT_EQ(row.date("LastExcute"), now - std::chrono::minutes(6));
    EXPECT_EQ(formatDateTime(row.date("LastExcute")), "2024-03-05 09:54:30");
    EXPECT_TRUE(row.yes("EnableAutoRecomment"));
    EXPECT_TRUE(row.yes("EnableAutoup"));

    // s is read before the CommentText change below, so its later checks still see the defaults.
    const auto s = AccountSettings::fromRow(row);
    EXPECT_EQ(s.relistCategories,
              (std::array<bool, 8>{false, true, true, false, false, false, false, false}));
    EXPECT_EQ(s.relistLimit, 2);
    EXPECT_EQ(s.intervalMinutes, 5);
    EXPECT_TRUE(s.keepQuantity);
    EXPECT_EQ(s.relistQuantity, 100);
    EXPECT_EQ(formatDateTime(s.window1Start), "2008-10-30 08:00:00");
    EXPECT_EQ(formatDateTime(s.window1End), "2008-10-30 12:00:00");
    EXPECT_EQ(formatDateTime(s.window2Start), "2008-10-30 12:01:00");
    EXPECT_EQ(formatDateTime(s.window2End), "2008-10-30 18:00:00");
    EXPECT_EQ(formatDateTime(s.window3Start), "2008-10-30 19:30:00");
    EXPECT_EQ(formatDateTime(s.window3End), "2008-10-30 23:30:00");
    EXPECT_TRUE(s.showNotice);
    EXPECT_TRUE(s.recommendFillAll);
    EXPECT_EQ(s.recommendCount, 3);
    EXPECT_FALSE(s.autoRate);
    EXPECT_EQ(s.commentType, 0);
    EXPECT_EQ(s.commentText, "好买家，欢迎常来");
    // A comment the owner emptied stays empty: no later start fills it in.
    ASSERT_TRUE(accounts.setColumns("shop", {{"CommentText", Value(std::string())}}));
    // upgradeSchema runs again after the emptying to show it does not restore the default text.
    upgradeSchema(m_db.get());
    EXPECT_EQ(accounts.find("shop")->text("CommentText"), "");
    EXPECT_EQ(s.recommendPageBudget, 0);
    EXPECT_EQ(s.recommendCheckMode, 0);
    EXPECT_EQ(s.recommendKeyword, "");
    // Stored as types the rest of the system can rely on.
    EXPECT_TRUE(std::holds_alternative<double>(row.value("starttime1")));
    EXPECT_TRUE(std::holds_alternative<long long>(row.value("goods_in_stock_1")));
}

TEST_F(AccountStore, PrefixNamesNeverTouchEachOther) {
    // Both insertion orders run, so neither the shorter nor the longer name can be found by
    // prefix.
    for (const auto& order :
         {std::vector<std::string>{"shop", "shop2"}, std::vector<std::string>{"shop2", "shop"}}) {
        // Empties the table so each order starts with no accounts.
        m_db->execute("DELETE FROM users");
        Accounts accounts(*m_db);
        for (const auto& name : order)
            ASSERT_EQ(accounts.add(name, "pw-" + name, {}), AddOutcome::Added);

        EXPECT_EQ(accounts.find("shop")->text("password"), "pw-shop");
        EXPECT_FALSE(accounts.find("sho"));
        EXPECT_FALSE(accounts.remove("sho"));

        // The other account's full column set must survive save, set and remove on "shop"
        // unchanged.
        const auto before = accounts.find("shop2")->columns();
        ASSERT_TRUE(accounts.saveSettings("shop", distinctSettings()));
        ASSERT_TRUE(accounts.setColumns("shop", {{"goods_num", 1LL}}));
        EXPECT_EQ(accounts.find("shop2")->columns(), before) << order.front();
        EXPECT_EQ(accounts.find("shop")->integer("goods_num"), 1);

        ASSERT_TRUE(accounts.remove("shop"));
        EXPECT_EQ(names(accounts), std::vector<std::string>{"shop2"});
        EXPECT_EQ(accounts.find("shop2")->columns(), before);
    }
}

TEST_F(AccountStore, SaveWritesOnlyTheSaveableColumns) {
    Accounts accounts(*m_db);
    // A fractional day count gives LastExcute a time part, so a rewrite would show.
    ASSERT_EQ(accounts.add("shop", "pw", DateTime::fromDays(1000.25)), AddOutcome::Added);
    // UserID gets a non-empty value so keeping it is distinguishable from resetting it.
    m_db->execute("UPDATE users SET UserID = 'u-7'");
    const auto before = *accounts.find("shop");

    const auto wanted = distinctSettings();
    ASSERT_TRUE(accounts.saveSettings("shop", wanted));
    const auto after = *accounts.find("shop");

    expectSameSettings(AccountSettings::fromRow(after), wanted);
    // Login columns, the last-run stamp and both enable flags are outside what saveSettings
    // writes.
    for (const char* kept :
         {"UserID", "username", "password", "LastExcute", "EnableAutoup", "EnableAutoRecomment"})
        EXPECT_EQ(after.value(kept), before.value(kept)) << kept;
    // Still yes although wanted has it false.
    EXPECT_TRUE(after.yes("EnableAutoup"));

    EXPECT_FALSE(accounts.saveSettings("nobody", wanted));
    EXPECT_FALSE(accounts.saveSettings("shop ", wanted)) << "names are matched exactly";
}

TEST_F(AccountStore, SetColumnsIsAllOrNothing) {
    Accounts accounts(*m_db);
    ASSERT_EQ(accounts.add("shop", "pw", {}), AddOutcome::Added);
    const auto before = accounts.find("shop")->columns();

    // The unknown column makes the whole call throw DbError, and goods_num, listed first, stays
    // unchanged.
    EXPECT_THROW(accounts.setColumns("shop", {{"goods_num", 7LL}, {"no_such_column", 1LL}}), DbError);
    EXPECT_EQ(accounts.find("shop")->columns(), before);

    // An unknown account gives false rather than an error; column names are matched ignoring case.
    EXPECT_FALSE(accounts.setColumns("nobody", {{"goods_num", 7LL}}));
    EXPECT_TRUE(accounts.setColumns("shop", {{"GOODS_NUM", 7LL}, {"RecommendTitle", std::string("包邮")}}));
    EXPECT_EQ(accounts.find("shop")->integer("goods_num"), 7);
    EXPECT_EQ(accounts.find("shop")->text("RecommendTitle"), "包邮");
    EXPECT_TRUE(accounts.setColumn("shop", "goods_num", 8LL));
    EXPECT_EQ(accounts.find("shop")->integer("goods_num"), 8);
}

TEST_F(AccountStore, OrderIsInsertionOrderAcrossDeletes) {
    Accounts accounts(*m_db);
    // Insert c, a, b; remove b; add 0; remove c; re-add b gives a, 0, b: neither alphabetical nor
    // reusing a removed slot.
    for (const char* name : {"c", "a", "b"})
        accounts.add(name, "pw", {});
    ASSERT_TRUE(accounts.remove("b"));
    accounts.add("0", "pw", {});
    ASSERT_TRUE(accounts.remove("c"));
    accounts.add("b", "pw", {});
    EXPECT_EQ(names(accounts), (std::vector<std::string>{"a", "0", "b"}));
    EXPECT_EQ(accounts.count(), 3);
}

TEST_F(AccountStore, PassOperationsWorkByRowId) {
    Accounts accounts(*m_db);
    accounts.add("a", "pw", {});
    accounts.add("b", "pw", {});
    const auto rows = accounts.list();
    ASSERT_EQ(rows.size(), 2u);
    // list() rows carry rowid, which the pass operations take instead of a name.
    ASSERT_TRUE(rows[0].has("rowid"));

    accounts.stampLastRun(rows[1].integer("rowid"), DateTime::fromDays(45000.5));
    EXPECT_EQ(accounts.find("b")->date("LastExcute"), DateTime::fromDays(45000.5));
    EXPECT_EQ(accounts.find("a")->date("LastExcute"), rows[0].date("LastExcute"));

    accounts.deleteByRowId(rows[0].integer("rowid"));
    EXPECT_EQ(names(accounts), std::vector<std::string>{"b"});
}

TEST_F(AccountStore, AddRemovesNothingWhenTheWriteIsRefused) {
    Accounts accounts(*m_db);
    // The trigger makes the engine abort inserting 'bad', so add must surface the engine's message
    // as a DbError.
    m_db->exec("CREATE TRIGGER refuse BEFORE INSERT ON users WHEN NEW.username = 'bad' "
               "BEGIN SELECT RAISE(ABORT, 'refused by the engine'); END");
    accounts.add("good", "pw", {});
    try {
        accounts.add("bad", "pw", {});
        FAIL() << "the refused insert was not reported";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "refused by the engine");
    }
    // Only "good" remains: the refused add left no row.
    EXPECT_EQ(names(accounts), std::vector<std::string>{"good"});
    // The connection is usable afterwards: no transaction was left open.
    EXPECT_EQ(accounts.add("next", "pw", {}), AddOutcome::Added);
}

TEST_F(AccountStore, TwoConnectionsWorkTheFileAtOnce) {
    // A second connection to the same file, driven from another thread.
    auto worker = openAnother();
    Accounts mine(*m_db);
    ASSERT_EQ(mine.add("shop", "pw", {}), AddOutcome::Added);
    const long long rowid = mine.list().front().integer("rowid");

    // An exception on the worker is carried out and rethrown after join.
    std::exception_ptr failure;
    std::thread pass([&] {
        try {
            Accounts theirs(*worker);
            // Stamps last run 200 times by rowid while the main thread saves settings 200 times.
            for (int i = 1; i <= 200; ++i)
                theirs.stampLastRun(rowid, DateTime::fromDays(i));
        } catch (...) {
            failure = std::current_exception();
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Each save rereads the row, so only relistQuantity changes between saves.
        AccountSettings s = AccountSettings::fromRow(*mine.find("shop"));
        s.relistQuantity = i;
        mine.saveSettings("shop", s);
    }
    pass.join();
    if (failure)
        std::rethrow_exception(failure);
    const auto row = *mine.find("shop");
    // The last stamp survives the interleaved saves, and goods_num holds the last saved quantity,
    // 199.
    EXPECT_EQ(row.date("LastExcute"), DateTime::fromDays(200));
    EXPECT_EQ(row.integer("goods_num"), 199);
}
