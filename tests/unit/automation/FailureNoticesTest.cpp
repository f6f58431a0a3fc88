#include "automation/FailureNotices.h"
#include "automation/LoginCheck.h"

#include <gtest/gtest.h>

using namespace vendrel::automation;

namespace {

AccountOutcome loginFailed(const std::string& account) {
    AccountOutcome outcome;
    outcome.account = account;
    outcome.result = AccountOutcome::Result::LoginFailed;
    outcome.loginFailure = std::string(kLoginFailed) + "timed out";
    outcome.loginReason = "timed out";
    return outcome;
}

AccountOutcome choreFailed(const std::string& account) {
    AccountOutcome outcome;
    outcome.account = account;
    outcome.failures = {{"上架", "仓库(1)读取失败", "HTTP/1.1 503 Service Unavailable"},
                        {"上架", "仓库(1)读取失败", "HTTP/1.1 503 Service Unavailable"},
                        {"推荐", "橱窗推荐位读取失败", ""}};
    outcome.result = AccountOutcome::resultOf(0, 0, 0, true);
    return outcome;
}

AccountOutcome worked(const std::string& account, int relisted) {
    AccountOutcome outcome;
    outcome.account = account;
    outcome.relisted = relisted;
    outcome.result = AccountOutcome::resultOf(relisted, 0, 0, false);
    return outcome;
}

} // namespace

TEST(AccountOutcome, ResultAndTexts) {
    EXPECT_EQ(worked("a", 0).result, AccountOutcome::Result::NothingToDo);
    EXPECT_EQ(worked("a", 2).result, AccountOutcome::Result::Done);
    EXPECT_FALSE(worked("a", 2).failed());
    // Counts do not hide a failure.
    EXPECT_EQ(AccountOutcome::resultOf(3, 1, 1, true), AccountOutcome::Result::Failed);

    const AccountOutcome failed = choreFailed("a");
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(failed.failureList(), "仓库(1)读取失败（2 次），橱窗推荐位读取失败");
    EXPECT_EQ(failed.failureDetails(),
              "失败：仓库(1)读取失败（HTTP/1.1 503 Service Unavailable）（2 次），橱窗推荐位读取失败");
    EXPECT_EQ(loginFailed("a").failureDetails(), "登录失败！请检查您的用户名、密码或网络: timed out");
    EXPECT_EQ(worked("a", 1).failureList(), "");
    EXPECT_EQ(worked("a", 1).failureDetails(), "");
}

// A failing account is told of once when it starts failing, not at every pass while it goes on;
// a pass without its failure ends the streak; a pass that does not work it changes nothing.
TEST(FailureNotices, OncePerFailureStreak) {
    FailureNotices notices;
    auto titles = [&](const std::vector<AccountOutcome>& pass) {
        std::vector<std::string> out;
        for (const auto& notice : notices.afterPass(pass))
            out.push_back(notice.title);
        return out;
    };
    using Titles = std::vector<std::string>;
    // Nothing done and nothing failed: no notice.
    EXPECT_EQ(titles({worked("a", 0), worked("b", 0)}), Titles{});
    // Nothing was done, yet the failed account is told of.
    EXPECT_EQ(titles({loginFailed("a"), worked("b", 0)}), Titles{"a 登录失败"});
    EXPECT_TRUE(notices.failing("a"));
    EXPECT_EQ(titles({loginFailed("a"), worked("b", 1)}), Titles{}); // still failing
    EXPECT_EQ(titles({worked("b", 0)}), Titles{});                   // a not worked: still failing
    EXPECT_EQ(titles({choreFailed("a")}), Titles{});                 // another failure, same streak
    EXPECT_EQ(titles({worked("a", 0)}), Titles{});                   // the streak ends
    EXPECT_FALSE(notices.failing("a"));
    EXPECT_EQ(titles({choreFailed("a")}), Titles{"a 的检查未能全部完成"}); // a new streak
    // Several accounts starting to fail in one pass share one notice that names each.
    const auto both = notices.afterPass({choreFailed("a"), loginFailed("b"), loginFailed("c")});
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].title, "2 个账号失败");
    // The failed login named once, then why.
    EXPECT_EQ(both[0].text, "b 登录失败：timed out\r\nc 登录失败：timed out");
}

// An account's line in a pass's summary: its counts first, then its failures, in the summary's words.
TEST(AccountOutcome, SummaryLine) {
    AccountOutcome relistedThenFailed = choreFailed("shop");
    relistedThenFailed.relisted = 17;
    relistedThenFailed.ratingOn = true;
    relistedThenFailed.rated = 4;
    EXPECT_EQ(relistedThenFailed.summaryLine(),
              "shop：上架 17 件，推荐 0 件，评价 4 件；失败：仓库(1)读取失败（2 次），橱窗推荐位读取失败");
    AccountOutcome stopped = worked("shop", 3);
    stopped.cutShort = true;
    EXPECT_EQ(stopped.summaryLine(), "shop：上架 3 件，推荐 0 件（中途停止）");
    EXPECT_EQ(loginFailed("mall").summaryLine(), "mall 登录失败：timed out");
}

// One notice per pass: a lone tip stays the pass's own; with a failure beside it, or several tips, one
// summary names every account with its counts and failures, so no notice takes another one down. A
// failure told before and nothing else new: no notice.
TEST(FailureNotices, OneNoticePerPass) {
    const FailureNotices::Notice tip{"亲爱的 shop", "上架 2 件\r\n推荐 0 件\r\n评价 0 件"};
    FailureNotices notices;
    const auto lone = notices.passNotice({worked("shop", 2), worked("idle", 0)}, {{"shop", tip}});
    ASSERT_TRUE(lone);
    EXPECT_EQ(lone->title, tip.title);
    EXPECT_EQ(lone->text, tip.text);

    const auto mixed = notices.passNotice({worked("shop", 2), loginFailed("mall")}, {{"shop", tip}});
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->title, "1 个账号执行完毕，1 个失败");
    EXPECT_EQ(mixed->text, "shop：上架 2 件，推荐 0 件\r\nmall 登录失败：timed out");

    // mall still failing, nothing else new.
    EXPECT_FALSE(notices.passNotice({worked("shop", 0), loginFailed("mall")}, {}));
    // A tip brings the failure along again: every account's news in one notice.
    const auto again = notices.passNotice({worked("shop", 1), loginFailed("mall")}, {{"shop", tip}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->title, "1 个账号执行完毕，1 个失败");

    const auto two = notices.passNotice({worked("a", 1), worked("b", 2)}, {{"a", tip}, {"b", tip}});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->title, "2 个账号执行完毕");
    EXPECT_EQ(two->text, "a：上架 1 件，推荐 0 件\r\nb：上架 2 件，推荐 0 件");
    EXPECT_FALSE(notices.passNotice({}, {}));
}

TEST(FailureNotices, PassTotals) {
    AccountOutcome rated = worked("b", 0);
    rated.ratingOn = true;
    rated.rated = 4;
    rated.result = AccountOutcome::Result::Done;
    EXPECT_EQ(FailureNotices::passTotals({worked("a", 17), rated, loginFailed("c")}),
              "本次执行 3 个账号：上架 17 件，推荐 0 件，评价 4 件，1 个失败");
    EXPECT_EQ(FailureNotices::passTotals({worked("a", 0)}), "本次执行 1 个账号：上架 0 件，推荐 0 件");
    EXPECT_EQ(FailureNotices::passTotals({}), "本次执行：没有执行任何账号");
}
