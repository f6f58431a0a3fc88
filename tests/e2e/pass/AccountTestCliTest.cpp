#include "PassFixture.h"

#include <gtest/gtest.h>

#include "store/HomeLock.h"

#include <filesystem>

using namespace vendrel;
using namespace vendrel::e2e;

namespace {

std::vector<std::string> accountTest(const PassHome& home, const std::string& name) {
    return {VENDREL_CLI_PROGRAM, "--home", home.dir().string(), "account", "test", name};
}

} // namespace

// account test signs in as a pass would and leaves the data file as it was: no execution-log row,
// no LastExcute, whatever the outcome. Only the login's page capture is written.
TEST(AccountTestCli, SaysOkOrWhyAndWritesNothing) {
    SimProgram sim(scenario({shop("alice", "pw-a", stockItems("a", 2, 1)), shop("bob", "right")}));
    PassHome home(sim.port());
    home.addAccount("alice", "pw-a", relisting({1}, 5));
    home.addAccount("bob", "wrong", relisting({1}, 5));
    const store::Row alice = home.account("alice");
    const store::Row bob = home.account("bob");
    std::filesystem::remove_all(home.dir() / "Log");

    ChildProcess ok(accountTest(home, "alice"));
    ASSERT_EQ(ok.wait(), 0) << ok.err();
    EXPECT_EQ(ok.out(), "alice 登录成功\n");
    EXPECT_EQ(ok.err(), "");
    EXPECT_TRUE(std::filesystem::exists(home.dir() / "Log" / "Login.htm"));

    ChildProcess failed(accountTest(home, "bob"));
    ASSERT_EQ(failed.wait(), 3) << failed.err();
    EXPECT_EQ(failed.out(), "");
    // The text a failed login gives in a pass, with its reason; never the password.
    EXPECT_EQ(failed.err().rfind("bob 登录失败！请检查您的用户名、密码或网络: "
                                 "淘宝的回答：“您输入的密码和账户名不匹配，请重新输入。”",
                                 0),
              0u)
        << failed.err();
    EXPECT_EQ(failed.err().find("wrong"), std::string::npos) << failed.err();

    EXPECT_TRUE(home.execLog().empty());
    EXPECT_EQ(home.account("alice").columns(), alice.columns());
    EXPECT_EQ(home.account("bob").columns(), bob.columns());
    // Signed in, nothing else: the warehouse is untouched and no form was posted.
    EXPECT_EQ(sim.account("alice").at("warehouse").size(), 2u);
    EXPECT_TRUE(sim.account("alice").at("posts").empty());
}

TEST(AccountTestCli, UnreachableMarketplaceIsAFailedLogin) {
    PassHome home(0); // the hosts point at a closed loopback port
    home.addAccount("alice", "pw-a");
    ChildProcess test(accountTest(home, "alice"));
    ASSERT_EQ(test.wait(), 3) << test.err();
    EXPECT_EQ(test.err().rfind("alice 登录失败！请检查您的用户名、密码或网络: ", 0), 0u) << test.err();
    EXPECT_TRUE(home.execLog().empty());
}

TEST(AccountTestCli, WaitsForNoRunningPass) {
    PassHome home(0);
    home.addAccount("alice", "pw-a");
    const store::HomeLock held(home.dir());
    ASSERT_EQ(held.state(), store::HomeLock::State::Held);
    ChildProcess test(accountTest(home, "alice"));
    EXPECT_EQ(test.wait(), 1);
    EXPECT_EQ(test.err(), store::HomeLock::busyMessage(home.dir()) + "\n");
    EXPECT_FALSE(std::filesystem::exists(home.dir() / "Log" / "Login.htm"));
}
