#include "PassFixture.h"

#include <gtest/gtest.h>

#include "store/Accounts.h"

#include <csignal>
#include <regex>

using namespace vendrel;
using namespace vendrel::e2e;

namespace {

std::vector<std::string> cli(const PassHome& home, const std::string& command) {
    return {VENDREL_CLI_PROGRAM, "--home", home.dir().string(), command};
}

} // namespace

TEST(Cli, OncePrintsTheRunLogAsItComes) {
    SimProgram sim(scenario({shop("alice", "pw-a", stockItems("a", 2, 1)), shop("bob", "right")}));
    PassHome home(sim.port());
    home.addAccount("alice", "pw-a", relisting({1}, 5));
    home.addAccount("bob", "wrong", relisting({1}, 5));
    // The command makes the Log folder, where every login writes its page capture.
    std::filesystem::remove_all(home.dir() / "Log");
    ChildProcess once(cli(home, "once"));
    ASSERT_EQ(once.wait(), 0) << once.err(); // a failed login does not fail the command
    const std::string& out = once.out();
    EXPECT_TRUE(std::regex_search(
        out, std::regex("(^|\n)\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  正在检查 alice 的设置\\.\n")))
        << out;
    EXPECT_NE(out.find("  alice 仓库(1)成功上架2件: \nitem a2\nitem a1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   alice 正在登录...\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        out, std::regex("\n\\[status\\] [-0-9: ]+   bob登录失败！请检查您的用户名、密码或网络: \n")))
        << out;
    EXPECT_TRUE(std::regex_search(
        out,
        std::regex("\n\\[exec-log\\] 1\t[-0-9: ]+\talice\t上架 2 件,推荐 0 件,您没有使用自动评价功能\t1\n")))
        << out;
    // "检查完毕." ends with CR LF in the run log: an empty line follows it.
    EXPECT_NE(out.find("  alice 检查完毕.\n\n"), std::string::npos) << out;
    EXPECT_EQ(sim.account("alice").at("onSale").size(), 2u);
    EXPECT_EQ(home.execLog().size(), 2u);
}

TEST(Cli, OnceSaysWhenThePaceIsOutOfRange) {
    // 1e13 times every pause would never end; the pass runs at the default pace and says why.
    PassHome home(0, 1e13);
    ChildProcess once(cli(home, "once"));
    ASSERT_EQ(once.wait(), 0) << once.err();
    EXPECT_NE(once.out().find("  vendrel_Config.ini 中 [Market] PaceScale=1e+13 不是 0 到 100 之间的数，"
                              "已按默认值 1 执行.\n"),
              std::string::npos)
        << once.out();
}

TEST(Cli, OnceRefusesWithoutADataFile) {
    PassHome home(0);
    std::filesystem::remove(home.dir() / "vdData.mdb");
    ChildProcess once(cli(home, "once"));
    EXPECT_EQ(once.wait(), 1);
    EXPECT_NE(once.err().find("找不到数据文件"), std::string::npos) << once.err();
}

TEST(Cli, RunStopsCleanlyOnSigterm) {
    SimProgram sim(scenario({shop("alice", "pw-a", stockItems("a", 2, 1))}));
    // Real pauses: the signal arrives while the pass waits after its first line.
    PassHome home(sim.port(), 1.0);
    home.addAccount("alice", "pw-a", relisting({1}, 5));
    const store::DateTime last = home.account("alice").date("LastExcute");
    // The first tick comes after two seconds; the account is due on the schedule (a fresh account
    // is six minutes overdue) only while inside a window, so make the whole day one.
    store::Accounts(home.db()).setColumns(
        "alice", {{"starttime1", store::Value(0.0)}, {"Endtime1", store::Value(0.99999)}});
    ChildProcess run(cli(home, "run"));
    ASSERT_TRUE(run.waitForLine("正在检查 alice 的设置.")) << run.out() << run.err();
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(), 0) << run.err();
    EXPECT_NE(run.out().find("程序已停止运行."), std::string::npos) << run.out();
    EXPECT_EQ(run.out().find("[exec-log]"), std::string::npos) << run.out();
    EXPECT_TRUE(home.execLog().empty());
    EXPECT_DOUBLE_EQ(home.account("alice").date("LastExcute"), last);
    EXPECT_EQ(sim.account("alice").at("warehouse").size(), 2u);
}

TEST(Cli, RunRefusesWithoutAccounts) {
    PassHome home(0);
    ChildProcess run(cli(home, "run"));
    EXPECT_EQ(run.wait(), 1);
    EXPECT_NE(run.err().find("未添加账账户，请先添加账户再使用！"), std::string::npos) << run.err();
}
