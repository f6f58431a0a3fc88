/*
 * Runs the command-line front end against a temporary home to check account password. The command
 * replaces only the named account's password, read trimmed from the first input line, and leaves
 * every other column, the other account and the execution log alone. It refuses unknown names,
 * blank input and characters outside GBK, and then changes nothing. Wrong argument counts must
 * exit with 2 and show the usage line, account test of an unknown name must stop before any login,
 * and help must list both commands. Each test starts from SetUp's home: two accounts, one set of
 * settings and one log entry.
 */
#include "TempDir.h"

#include "Cli.h"
#include "store/Accounts.h"
#include "store/ExecLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace vendrel;
using store::makeDateTime;
using test::TempDir;

namespace {

// Passed to runCli, so every command sees the same moment on every run.
class FixedClock : public store::Clock {
public:
    store::DateTime now() const override { return makeDateTime(2024, 5, 6, 7, 8, 9); }
};

struct Result {
    int status;
    std::string out;
    std::string err;
};

class AccountPassword : public testing::Test {
protected:
    void SetUp() override {
        // Each step is asserted, so a failed setup stops the test before its body checks a
        // half-built home.
        ASSERT_EQ(run({"init"}).status, 0);
        // The password comes from standard input, one line, the way the password command reads it
        // too.
        ASSERT_EQ(run({"account", "add", "shop"}, "old-pw\n").status, 0);
        ASSERT_EQ(run({"account", "add", "shop2"}, "other-pw\n").status, 0);
        // Settings away from their defaults give the row columns in which any unwanted change
        // would show.
        ASSERT_EQ(run({"account", "set", "shop", "goods_num_existing=0", "goods_num=7", "AutoComment=1",
                       "RecommendTitle=围巾", "starttime1=06:30:00"})
                      .status,
                  0);
        auto db = open();
        // One log entry whose count and text the password change must leave untouched.
        store::ExecLog(*db).writeExecLog("shop", "上架 2 件", true, makeDateTime(2024, 5, 5, 10, 0));
    }

    Result run(std::vector<std::string> args, const std::string& input = "") {
        // --home goes first, so each command works in this test's own temporary folder.
        args.insert(args.begin(), {"--home", m_home.path().string()});
        std::istringstream in(input);
        std::ostringstream out, err;
        const int status = cli::runCli(args, in, out, err, m_clock);
        return {status, out.str(), err.str()};
    }
    // Opens the data file directly, with the same key, to read rows apart from any command.
    std::unique_ptr<store::Database> open() {
        return store::Database::open(m_home.path() / "vdData.mdb", "mirrowfenbak");
    }
    store::Row row(const std::string& name) {
        auto db = open();
        return store::Accounts(*db).find(name).value();
    }
    std::vector<store::ExecLogEntry> execLog() {
        auto db = open();
        return store::ExecLog(*db).allView();
    }

    TempDir m_home;
    FixedClock m_clock;
};

// Every column but password, in row order, so two rows can be compared with the one intended
// change left out.
std::vector<std::pair<std::string, store::Value>> withoutPassword(const store::Row& row) {
    auto columns = row.columns();
    columns.erase(std::remove_if(columns.begin(), columns.end(),
                                 [](const auto& column) { return column.first == "password"; }),
                  columns.end());
    return columns;
}

} // namespace

TEST_F(AccountPassword, ChangesOnlyThePasswordOfTheNamedAccount) {
    const store::Row before = row("shop");
    const store::Row neighbour = row("shop2");
    const auto logBefore = execLog();
    ASSERT_EQ(logBefore.size(), 1u);

    // Spaces around the name and the password, a CRLF and a second line check that both are
    // trimmed and that only the first line counts.
    const Result r = run({"account", "password", " shop "}, "  new-pw \r\nsecond line\n");

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "changed the password of \"shop\"\n");
    // The new password must appear in neither output stream.
    EXPECT_EQ(r.out.find("new-pw"), std::string::npos);
    EXPECT_EQ(r.err.find("new-pw"), std::string::npos);
    const store::Row after = row("shop");
    EXPECT_EQ(after.text("password"), "new-pw"); // trimmed, the first line only, as add reads it
    // Settings, LastExcute and the row itself (its rowid, so its place in the pass) stay.
    EXPECT_EQ(withoutPassword(after), withoutPassword(before));
    EXPECT_EQ(row("shop2").columns(), neighbour.columns());
    const auto logAfter = execLog();
    ASSERT_EQ(logAfter.size(), 1u);
    EXPECT_EQ(logAfter.front().username, "shop");
    EXPECT_EQ(logAfter.front().remark, "上架 2 件");
}

struct RefusedCase {
    const char* what;
    std::string name;
    std::string input;
    int status;
    std::string err;
};

// Inherits the fixture's SetUp, so every refused case starts from the same two accounts.
class AccountPasswordRefused : public AccountPassword, public testing::WithParamInterface<RefusedCase> {};

TEST_P(AccountPasswordRefused, ChangesNothing) {
    const auto& c = GetParam();
    const store::Row shop = row("shop");
    const store::Row shop2 = row("shop2");

    // A refused case must leave both rows exactly as they were and print nothing to standard
    // output.
    const Result r = run({"account", "password", c.name}, c.input);

    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(row("shop").columns(), shop.columns());
    EXPECT_EQ(row("shop2").columns(), shop2.columns());
}

// Each case's what becomes its generated test name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountPasswordRefused,
    testing::Values(
        // Names match whole and with letter case, as everywhere else.
        RefusedCase{"unknown", "sho", "pw\n", 1, "no such account: \"sho\"\n"},
        RefusedCase{"other_case", "SHOP", "pw\n", 1, "no such account: \"SHOP\"\n"},
        RefusedCase{"empty", "shop", "\n", 1, "请先输入新密码; nothing was changed\n"},
        RefusedCase{"blank", "shop", "  \t \n", 1, "请先输入新密码; nothing was changed\n"},
        RefusedCase{"no_input", "shop", "", 1, "请先输入新密码; nothing was changed\n"},
        RefusedCase{"outside_gbk", "shop", "pw😀\n", 1,
                    "密码含有GBK编码不能表示的字符，无法用它登录，请更正; nothing was changed\n"},
        RefusedCase{"no_name", "", "pw\n", 1, "no such account: \"\"\n"}),
    [](const testing::TestParamInfo<RefusedCase>& param_info) { return std::string(param_info.param.what); });

// Both commands take exactly one NAME; none, or one too many, is a usage error even though the
// input offers a password.
TEST_F(AccountPassword, CommandLineMistakesExitWithTwo) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"account", "password"},
                                                                  {"account", "password", "shop", "pw"},
                                                                  {"account", "test"},
                                                                  {"account", "test", "shop", "extra"}}) {
        const Result r = run(args, "pw\n");
        EXPECT_EQ(r.status, 2) << args[1];
        // The usage line names the subcommand taken from args[1].
        EXPECT_NE(r.err.find("usage: account " + args[1] + " NAME"), std::string::npos) << r.err;
    }
    // After all four refusals the stored password is still the one SetUp gave.
    EXPECT_EQ(row("shop").text("password"), "old-pw");
}

TEST_F(AccountPassword, TestOfAnUnknownAccountIsRefusedBeforeAnyLogin) {
    // The hosts point nowhere that answers; an unknown name never gets that far.
    const Result r = run({"account", "test", "nobody"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "no such account: \"nobody\"\n");
    // The absence of a Login.htm capture in the home's Log folder shows that no login was tried.
    EXPECT_FALSE(std::filesystem::exists(m_home.path() / "Log" / "Login.htm"));
}

TEST_F(AccountPassword, HelpListsBothCommands) {
    const Result r = run({"--help"});
    EXPECT_NE(r.out.find("  account password NAME"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  account test NAME"), std::string::npos) << r.out;
}
