#include "PassFixture.h"

#include <gtest/gtest.h>

#include "store/Accounts.h"
#include "store/ActivityLog.h"
#include "store/HomeLock.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>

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
    // Every account was tried, but one failed to sign in: the command fails, saying how many.
    ASSERT_EQ(once.wait(), 3) << once.err();
    EXPECT_NE(once.err().find("1 个账号登录失败"), std::string::npos) << once.err();
    const std::string& out = once.out();
    EXPECT_TRUE(std::regex_search(
        out, std::regex("(^|\n)\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  正在检查 alice 的设置\\.\n")))
        << out;
    EXPECT_NE(out.find("  alice 仓库(1)成功上架2件: \nitem a2\nitem a1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   alice 正在登录...\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        out, std::regex(
                 "\n\\[status\\] [-0-9: ]+   bob登录失败！请检查您的用户名、密码或网络: "
                 "淘宝的回答：“您输入的密码和账户名不匹配，请重新输入。”[^\n]*Log/bob/Login\\.htm[^\n]*\n")))
        << out;
    EXPECT_TRUE(std::regex_search(
        out,
        std::regex("\n\\[exec-log\\] 1\t[-0-9: ]+\talice\t上架 2 件,推荐 0 件,您没有使用自动评价功能\t1\n")))
        << out;
    // "检查完毕." ends with CR LF in the run log: an empty line follows it.
    EXPECT_NE(out.find("  alice 检查完毕.\n\n"), std::string::npos) << out;
    // A forced pass does not switch running on: its end says the program is not running.
    EXPECT_EQ(out.find("程序运行中..."), std::string::npos) << out;
    EXPECT_NE(out.find("  程序已停止运行.\n"), std::string::npos) << out;
    EXPECT_EQ(sim.account("alice").at("onSale").size(), 2u);
    EXPECT_EQ(home.execLog().size(), 2u);
}

// preview: the same pass as once, reading only; the listing is the output, nothing is written.
TEST(Cli, PreviewPrintsWhatOnceWouldDoAndDoesNothing) {
    SimProgram sim(scenario({shop("alice", "pw-a", stockItems("a", 2, 1)), shop("bob", "right")}));
    PassHome home(sim.port());
    home.addAccount("alice", "pw-a", relisting({1}, 5, false, 9));
    home.addAccount("bob", "wrong", relisting({1}, 5));
    ChildProcess preview(cli(home, "preview"));
    ASSERT_EQ(preview.wait(), 3) << preview.err(); // as once: an account failed to sign in
    const std::string& out = preview.out();
    EXPECT_TRUE(std::regex_search(
        out, std::regex("  预览 alice：\n  将上架 2 件：\n    仓库\\(1\\) item a[12]，件数 9\n"
                        "    仓库\\(1\\) item a[12]，件数 9\n  将推荐 0 件。\n")))
        << out;
    EXPECT_TRUE(
        std::regex_search(out, std::regex("  预览 bob：登录失败！请检查您的用户名、密码或网络: [^\n]+\n")))
        << out;
    EXPECT_EQ(out.find("[exec-log]"), std::string::npos) << out;
    EXPECT_TRUE(home.execLog().empty());
    EXPECT_EQ(sim.account("alice").at("warehouse").size(), 2u);
    EXPECT_TRUE(sim.account("alice").at("posts").empty());
}

TEST(Cli, OnceSaysWhenThePaceIsOutOfRange) {
    // 1e13 times every pause would never end; the pass runs at the default pace and says why.
    PassHome home(0, 1e13);
    ChildProcess once(cli(home, "once"));
    ASSERT_EQ(once.wait(), 0) << once.err();
    EXPECT_NE(once.out().find("  vendrel_Config.ini 中 [Market] PaceScale=1e+13 不是 0 到 100 之间的数，"
                              "已按默认值 1 执行。\n"),
              std::string::npos)
        << once.out();
}

TEST(Cli, OnceRefusesADataFileThatWillNotOpen) {
    PassHome home(0);
    const auto file = home.dir() / "vdData.mdb";
    {
        std::ofstream damaged(file, std::ios::binary | std::ios::trunc);
        damaged << "not a database";
    }
    ChildProcess once(cli(home, "once"));
    EXPECT_EQ(once.wait(), 1);
    EXPECT_NE(once.err().find("找不到数据文件： \"" + file.string() + "\" "), std::string::npos)
        << once.err();
    // Never covered by the delivered empty file.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a database");
}

TEST(Cli, OnceInAHomeWithoutADataFileStartsFromTheDeliveredOne) {
    PassHome home(0);
    std::filesystem::remove(home.dir() / "vdData.mdb");
    // The program in build/bin finds the delivered file in build/share/vendrel, as an installed
    // one finds it in share/vendrel.
    ChildProcess once(cli(home, "once"));
    EXPECT_EQ(once.wait(), 0) << once.err();
    EXPECT_NE(once.err().find("first start in " + home.dir().string() + ": copied the empty data file "),
              std::string::npos)
        << once.err();
    EXPECT_TRUE(std::filesystem::exists(home.dir() / "vdData.mdb"));
    EXPECT_TRUE(home.execLog().empty());
}

namespace {

// The core file size limit of a running process, as /proc shows it ("0", "unlimited", ...).
std::string coreLimit(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line))
        if (line.rfind("Max core file size", 0) == 0) {
            std::istringstream fields(line.substr(std::string("Max core file size").size()));
            std::string soft;
            fields >> soft;
            return soft;
        }
    return "?";
}

} // namespace

// SIGTERM (systemd's stop) and SIGHUP (the terminal gone) end `run` the same clean way.
TEST(Cli, RunStopsCleanlyOnSigtermAndSighup) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        SimProgram sim(scenario({shop("alice", "pw-a", stockItems("a", 2, 1))}));
        // Real pauses: the signal arrives while the pass waits after its first line.
        PassHome home(sim.port(), 1.0);
        home.addAccount("alice", "pw-a", relisting({1}, 5));
        const store::DateTime last = home.account("alice").date("LastExcute");
        // The first tick comes after two seconds; the account is due on the schedule (a fresh
        // account is six minutes overdue) only while inside a window, so make the whole day one.
        store::Accounts(home.db()).setColumns(
            "alice", {{"starttime1", store::Value(0.0)}, {"Endtime1", store::Value(0.99999)}});
        ChildProcess run(cli(home, "run"));
        ASSERT_TRUE(run.waitForLine("正在检查 alice 的设置.")) << run.out() << run.err();
        // The password is in its memory: no core file of it.
        EXPECT_EQ(coreLimit(run.pid()), "0");
        run.signal(sig);
        EXPECT_EQ(run.wait(), 0) << run.err();
        EXPECT_NE(run.out().find("程序已停止运行."), std::string::npos) << run.out();
        EXPECT_EQ(run.out().find("[exec-log]"), std::string::npos) << run.out();
        EXPECT_TRUE(home.execLog().empty());
        EXPECT_EQ(home.account("alice").date("LastExcute"), last);
        EXPECT_EQ(sim.account("alice").at("warehouse").size(), 2u);
    }
}

// A stop signal in the middle of an account keeps the record of what it did: its execution-log row,
// marked "；中途停止", the activity rows of the items relisted and the trade rated, no LastExcute stamp
// (the rest is due next time), and exit status 4, which outweighs the 3 of an account that failed
// to sign in earlier in the same pass.
TEST(Cli, StopAfterSomeWorkKeepsTheRecordOfIt) {
    const struct {
        const char* command;
        int sig;
    } cases[] = {{"once", SIGINT}, {"once", SIGHUP}, {"run", SIGTERM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.sig));
        nlohmann::json alice = shop("alice", "pw-a", stockItems("a", 3, 1));
        alice["onSale"] = nlohmann::json::array(
            {{{"id", "31"}, {"title", "在售"}, {"quantity", 1}, {"listed", "2024-10-01 08:00:00"}}});
        alice["showcase"] = {{"slots", 2}, {"items", nlohmann::json::array()}};
        alice["sold"] = nlohmann::json::array(
            {{{"tradeId", "81"}, {"buyer", "买家"}, {"items", {{{"id", "41"}, {"title", "已售"}}}}}});
        SimProgram sim(scenario({shop("bob", "right"), alice}));
        // Real pauses: the signal comes in the pause before the showcase chore.
        PassHome home(sim.port(), 1.0);
        const std::vector<std::pair<std::string, store::Value>> wholeDay = {
            {"starttime1", store::Value(0.0)}, {"Endtime1", store::Value(0.99999)}};
        home.addAccount("bob", "wrong", relisting({1}, 5));
        home.addAccount("alice", "pw-a", relisting({1}, 5));
        store::Accounts(home.db()).setColumns("bob", wholeDay);
        store::Accounts(home.db()).setColumns("alice", wholeDay);
        store::Accounts(home.db()).setColumns(
            "alice", {{"AutoComment", store::Value(1LL)}, {"CommentType", store::Value(1LL)}});
        const store::DateTime last = home.account("alice").date("LastExcute");

        ChildProcess program(cli(home, c.command));
        ASSERT_TRUE(program.waitForLine("正在检查 alice 的推荐设置.")) << program.out() << program.err();
        program.signal(c.sig);
        ASSERT_EQ(program.wait(), 4) << program.out() << program.err();

        const std::string remark = "上架 3 件,推荐 0 件,评价 1 件；中途停止";
        const std::vector<store::ExecLogEntry> rows = home.execLog();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].username, "bob"); // the failed login's row
        EXPECT_EQ(rows[1].username, "alice");
        EXPECT_EQ(rows[1].remark, remark);
        EXPECT_TRUE(rows[1].executed);
        EXPECT_TRUE(
            std::regex_search(program.out(), std::regex("\n\\[exec-log\\] " + std::to_string(rows[1].id) +
                                                        "\t[-0-9: ]+\talice\t" + remark + "\t1\n")))
            << program.out();
        EXPECT_NE(program.out().find("  alice 的检查中途停止，已做的记入执行记录：" + remark + "\n"),
                  std::string::npos)
            << program.out();
        EXPECT_EQ(program.out().find("alice 检查完毕."), std::string::npos) << program.out();
        EXPECT_NE(program.err().find("1 个账号登录失败\n"), std::string::npos) << program.err();
        EXPECT_NE(program.err().find("本次检查被中途停止，已做的已记入执行记录：alice\n"), std::string::npos)
            << program.err();

        // The record names what the marketplace shows as done, and nothing of the showcase.
        store::ActivityFilter ofTheRow;
        ofTheRow.execLogId = rows[1].id;
        std::multiset<std::string> relisted, rated;
        for (const store::ActivityEntry& entry : store::ActivityLog(home.db()).list(ofTheRow)) {
            ASSERT_TRUE(entry.kind == store::ActivityKind::Relist || entry.kind == store::ActivityKind::Rate)
                << entry.itemId;
            (entry.kind == store::ActivityKind::Relist ? relisted : rated)
                .insert(entry.kind == store::ActivityKind::Relist ? entry.itemId : entry.tradeId);
        }
        EXPECT_EQ(relisted, (std::multiset<std::string>{"a1", "a2", "a3"}));
        EXPECT_EQ(rated, std::multiset<std::string>{"81"});
        const auto shop = sim.account("alice");
        EXPECT_TRUE(shop.at("warehouse").empty());
        EXPECT_TRUE(shop.at("sold")[0].at("rated").get<bool>());
        EXPECT_TRUE(shop.at("showcase").at("items").empty());
        EXPECT_EQ(home.account("alice").date("LastExcute"), last);
    }
}

// A stop signal that is there before the program could do anything is taken as a stop, never by
// its default action: `run` ends before its first pass, with its stop line.
TEST(Cli, RunTakesAStopSignalFromItsFirstInstruction) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        SimProgram sim(scenario({shop("alice", "pw-a", stockItems("a", 2, 1))}));
        PassHome home(sim.port());
        home.addAccount("alice", "pw-a", relisting({1}, 5));
        store::Accounts(home.db()).setColumns(
            "alice", {{"starttime1", store::Value(0.0)}, {"Endtime1", store::Value(0.99999)}});
        ChildProcess run(cli(home, "run"), "", sig);
        // -1: killed by the signal, or still running.
        ASSERT_EQ(run.wait(10000), 0) << run.out() << run.err();
        EXPECT_NE(run.out().find("  程序已停止运行.\n"), std::string::npos) << run.out();
        EXPECT_EQ(run.out().find("正在检查 alice"), std::string::npos) << run.out();
        EXPECT_EQ(sim.account("alice").at("logins"), 0);
    }
}

TEST(Cli, CoreFilesOnlyWhenAskedFor) {
    // Children inherit the limit: as high as it may go, so that the program's own change shows.
    rlimit core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    if (core.rlim_max == 0)
        GTEST_SKIP() << "core files are switched off for this session already";
    core.rlim_cur = core.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &core), 0);
    PassHome home(0);
    home.addAccount("alice", "pw-a", relisting({1}, 5));
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        if (allowed)
            ::setenv("VENDREL_ALLOW_CORE", "1", 1);
        ChildProcess run(cli(home, "run"));
        ::unsetenv("VENDREL_ALLOW_CORE");
        ASSERT_TRUE(run.waitForLine("程序运行中...")) << run.out() << run.err();
        const std::string mine = coreLimit(::getpid());
        EXPECT_EQ(coreLimit(run.pid()), allowed ? mine : "0");
        run.signal(SIGTERM);
        EXPECT_EQ(run.wait(), 0) << run.err();
    }
}

// run reports the failed accounts of each pass as once does, and goes on running.
TEST(Cli, RunReportsTheFailedAccountsOfEachPass) {
    SimProgram sim(scenario({shop("alice", "right")}));
    PassHome home(sim.port());
    home.addAccount("alice", "wrong", relisting({1}, 5));
    store::Accounts(home.db()).setColumns(
        "alice", {{"starttime1", store::Value(0.0)}, {"Endtime1", store::Value(0.99999)}});
    ChildProcess run(cli(home, "run"));
    ASSERT_TRUE(run.waitForLine("正在检查 alice 的设置.")) << run.out() << run.err();
    // The failures are reported before the pass's end shows in the status.
    ASSERT_TRUE(run.waitForLine("程序运行中...")) << run.out() << run.err();
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(), 0) << run.err();
    EXPECT_EQ(run.err().rfind("1 个账号登录失败\n  alice: 登录失败！请检查您的用户名、密码或网络: ", 0), 0u)
        << run.err();
}

TEST(Cli, RunRefusesWithoutAccounts) {
    PassHome home(0);
    ChildProcess run(cli(home, "run"));
    EXPECT_EQ(run.wait(), 1);
    EXPECT_NE(run.err().find("未添加账号，请先添加账号再使用！"), std::string::npos) << run.err();
}

namespace {

// The permission bits in octal, as ls and chmod speak of them.
std::string modeOf(const std::filesystem::path& path) {
    char text[8];
    std::snprintf(
        text, sizeof text, "%03o",
        static_cast<unsigned>(std::filesystem::status(path).permissions() & std::filesystem::perms::all));
    return text;
}

// Sets the process's umask for the life of the object; children inherit it.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

} // namespace

TEST(Cli, FilesAndFoldersItCreatesAreTheOwnersAlone) {
    namespace fs = std::filesystem;
    // What a desktop session usually starts programs with: new files readable by everyone.
    Umask sessionMask(022);
    SimProgram sim(scenario({shop("alice", "pw-a", stockItems("a", 1, 1))}));
    PassHome home(sim.port());
    home.addAccount("alice", "pw-a", relisting({1}, 5));
    fs::remove_all(home.dir() / "Log");

    const fs::path fresh = home.dir() / "fresh" / "home";
    ChildProcess init({VENDREL_CLI_PROGRAM, "--home", fresh.string(), "init"});
    ASSERT_EQ(init.wait(), 0) << init.err();
    ChildProcess once(cli(home, "once"));
    ASSERT_EQ(once.wait(), 0) << once.err();

    EXPECT_EQ(modeOf(fresh.parent_path()), "700");
    EXPECT_EQ(modeOf(fresh), "700");
    EXPECT_EQ(modeOf(fresh / "vdData.mdb"), "600");
    EXPECT_EQ(modeOf(home.dir() / "Log"), "700");
    EXPECT_EQ(modeOf(home.dir() / store::HomeLock::FileName), "600");
    int captures = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home.dir() / "Log")) {
        // Each account's captures are in a folder of their own.
        if (entry.is_directory()) {
            EXPECT_EQ(modeOf(entry.path()), "700") << entry.path();
            continue;
        }
        ++captures;
        EXPECT_EQ(modeOf(entry.path()), "600") << entry.path();
    }
    EXPECT_GT(captures, 0);
}

TEST(Cli, AnotherProcessOnTheHomeStopsOnceAndRunButNotTheReadingCommands) {
    PassHome home(0);
    home.addAccount("alice", "pw-a", relisting({1}, 5));
    {
        // This process stands for the window that has the home open.
        const store::HomeLock window(home.dir());
        ASSERT_EQ(window.state(), store::HomeLock::State::Held);
        for (const std::string command : {"once", "run"}) {
            ChildProcess refused(cli(home, command));
            EXPECT_EQ(refused.wait(), 1) << command;
            EXPECT_NE(refused.err().find("另一个 Vendrel 程序已打开此数据文件夹"), std::string::npos)
                << command << ": " << refused.err();
            EXPECT_EQ(refused.out().find("正在检查"), std::string::npos) << refused.out();
        }
        for (const std::vector<std::string>& reading :
             {std::vector<std::string>{"account", "list"}, std::vector<std::string>{"log"}}) {
            std::vector<std::string> argv = {VENDREL_CLI_PROGRAM, "--home", home.dir().string()};
            argv.insert(argv.end(), reading.begin(), reading.end());
            ChildProcess read(argv);
            EXPECT_EQ(read.wait(), 0) << reading.front() << ": " << read.err();
        }
        EXPECT_TRUE(home.execLog().empty());
    }
    // Once the other process is gone the home is free again, although its lock file stays.
    EXPECT_TRUE(std::filesystem::exists(home.dir() / store::HomeLock::FileName));
    ChildProcess once(cli(home, "once"));
    EXPECT_NE(once.wait(), -1);
    EXPECT_EQ(once.err().find("另一个 Vendrel"), std::string::npos) << once.err();
    EXPECT_NE(once.out().find("正在检查 alice 的设置."), std::string::npos) << once.out();
}

// A pass an error cut short, or one whose execution-log row was lost, did not do what the owner
// asked: `once` says so and ends with a status of its own, not 0 (nor 3, a failed login).
TEST(Cli, OnceEndsWithFourWhenThePassWasCutShortOrARowLost) {
    struct Case {
        const char* what;
        std::function<void(PassHome&)> damage;
        const char* error;
        bool signInFailedBefore = false; // an account that fails to sign in comes first
    } cases[] = {
        {"capture cannot be written",
         [](PassHome& home) {
             std::filesystem::create_directories(home.dir() / "Log" / "alice" / "Login.htm");
         },
         "本次检查因错误中止"},
        // A failed sign-in (3) weighs less than a pass cut short.
        {"a failed sign-in, then the pass cut short",
         [](PassHome& home) {
             std::filesystem::create_directories(home.dir() / "Log" / "alice" / "Login.htm");
         },
         "本次检查因错误中止", true},
        {"no log table", [](PassHome& home) { home.db().exec("DROP TABLE ExcLog"); }, "1 条执行记录未能写入"},
        // Another data file under the same key: its accounts table is not this program's.
        {"a table of another program",
         [](PassHome& home) {
             home.db().exec("DROP TABLE users");
             home.db().exec("CREATE TABLE users (username TEXT)");
             home.db().exec("INSERT INTO users VALUES ('alice')");
         },
         "本次检查因错误中止"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimProgram sim(scenario({shop("alice", "pw-a", stockItems("a", 1, 1)), shop("bob", "right")}));
        PassHome home(sim.port());
        if (c.signInFailedBefore)
            home.addAccount("bob", "wrong", relisting({1}, 5));
        home.addAccount("alice", "pw-a", relisting({1}, 5));
        c.damage(home);
        ChildProcess once(cli(home, "once"));
        EXPECT_EQ(once.wait(), 4) << once.err() << once.out();
        EXPECT_NE(once.err().find(c.error), std::string::npos) << once.err();
        EXPECT_EQ(once.err().find("1 个账号登录失败") != std::string::npos, c.signInFailedBefore)
            << once.err();
    }
}
