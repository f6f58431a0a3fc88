#include "automation/FailureNotices.h"

#include <gtest/gtest.h>

using namespace vendrel::automation;

namespace {

AccountOutcome loginFailed(const std::string& account) {
    AccountOutcome outcome;
    outcome.account = account;
    outcome.result = AccountOutcome::Result::LoginFailed;
    outcome.loginFailure = "登录失败！请检查您的用户名、密码或网络: timed out";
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
    EXPECT_EQ(failed.failureList(), "仓库(1)读取失败 (2 次), 橱窗推荐位读取失败");
    EXPECT_EQ(failed.failureDetails(),
              "失败: 仓库(1)读取失败 (HTTP/1.1 503 Service Unavailable) (2 次), 橱窗推荐位读取失败");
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
    EXPECT_EQ(both[0].text, "b 登录失败: 登录失败！请检查您的用户名、密码或网络: timed out\r\n"
                            "c 登录失败: 登录失败！请检查您的用户名、密码或网络: timed out");
}
