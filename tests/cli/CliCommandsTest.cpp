/*
 * Runs the vendrel-cli entry point `cli::runCli` end to end against a fresh temporary home folder,
 * and checks its exit statuses, its printed text and what it leaves in the data file. The `Cli`
 * fixture prepends `--home` to every command line, feeds the given text as standard input,
 * captures both output streams and passes a clock frozen at 2024-05-06 07:08:09, so stored and
 * printed times are exact. `runLimited` runs the same call in a forked child so that a command
 * that never returns fails within a limit instead of hanging the suite. Most tests call `init()`
 * first, because every other command fails with an open error while the data file is missing. A
 * pseudo-terminal test drives the password prompts, and the last tests call the command table,
 * completion and failure report functions directly.
 */
#include "TempDir.h"

#include "Cli.h"
#include "CommandTable.h"
#include "Completion.h"
#include "PassCommands.h"
#include "automation/AccountOutcome.h"
#include "base/Version.h"
#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/ExecLog.h"
#include "store/HomeLock.h"
#include "store/Schema.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace vendrel;
using store::makeDateTime;
using store::toValue;
using test::readFile;
using test::TempDir;

namespace {

// What one command run yields: the exit status and the captured standard output and error text.
// `runLimited` also uses status -1 for a child that did not finish and -2 for a pipe it could not
// make.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Every command sees the same instant, so derived times are predictable: an added account's last
// execution is six minutes earlier, 07:02:09, which `account list` prints.
class FixedClock : public store::Clock {
public:
    store::DateTime now() const override { return makeDateTime(2024, 5, 6, 7, 8, 9); }
};

// Counts newline characters, not lines, so a last line without '\n' is not counted. For example
// "a\nb\n" gives 2, and the log tests depend on every printed line, the summary included, ending
// in a newline.
int countLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

// Each test gets its own empty home folder, removed when the test ends, and the frozen clock.
class Cli : public testing::Test {
protected:
    // Takes the arguments by value, so inserting the `--home` pair leaves the caller's vector
    // alone. For example, run({"log"}) calls runCli with {"--home", <temp folder>, "log"}, and an
    // empty input string means standard input is at its end at once.
    Result run(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), {"--home", m_home.path().string()});
        std::istringstream in(input);
        std::ostringstream out, err;
        const int status = cli::runCli(args, in, out, err, m_clock);
        return {status, out.str(), err.str()};
    }
    // The same in a child process that is given limitMs: a command that should have refused at once
    // but goes on working (`run` would never end) fails here within the limit, with status -1.
    Result runLimited(std::vector<std::string> args, const std::string& input, int limitMs) {
        // One pipe carries the child's whole report back to the parent.
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return {-2, "", "pipe failed"};
        // The child works on the same home folder on disk, so whatever it writes to the data file
        // is visible to the parent afterwards. `_exit` skips destructors and exit handlers, so the
        // child's copy of the fixture does not remove the shared temporary folder.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            const Result r = run(std::move(args), input);
            // The header carries the status and the size of the standard output, so the parent can
            // split output from error text even when both contain newlines. For example, status 1
            // with empty output and error "x\n" becomes "1 0\nx\n".
            const std::string report =
                std::to_string(r.status) + " " + std::to_string(r.out.size()) + "\n" + r.out + r.err;
            // A short or failed write is not reported here; it shows up in the parent as a missing
            // header or as text cut short.
            ssize_t ignored = ::write(pipeFds[1], report.data(), report.size());
            (void)ignored;
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        // The parent closed its copy of the write end just before this line. Without that, read
        // would never see end of file, and every child would be counted as still running.
        std::string report;
        // Polls in 50 ms slices until the deadline, gathering everything the child writes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        bool ended = false;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{pipeFds[0], POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buf[4096];
                const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
                // Zero means every write end is closed, that is, the child has exited. An error is
                // treated the same way; if no header arrived by then, the result below is -1.
                if (n <= 0) {
                    ended = true;
                    break;
                }
                report.append(buf, static_cast<std::size_t>(n));
            }
        }
        ::close(pipeFds[0]);
        // A child still running at the deadline is killed. `waitpid` reaps it either way, so no
        // zombie process is left behind.
        if (!ended)
            ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::size_t newline = report.find('\n');
        // No header line means the child ended or was killed before it reported, which gives the
        // same -1 result as a time-out.
        if (!ended || newline == std::string::npos)
            return {-1, "", "still running after " + std::to_string(limitMs) + " ms"};
        std::istringstream head(report.substr(0, newline));
        int status = 0;
        std::size_t outSize = 0;
        head >> status >> outSize;
        const std::string rest = report.substr(newline + 1);
        // `min` keeps the error part's offset inside the text that actually arrived, even when the
        // header announced more output than was received.
        return {status, rest.substr(0, outSize), rest.substr(std::min(outSize, rest.size()))};
    }
    // The ASSERT leaves only this helper when init fails; the calling test goes on and then fails
    // at its own checks.
    void init() { ASSERT_EQ(run({"init"}).status, 0); }
    // Opens the data file with the key that `init` used, since every test that opens a file after
    // `init` expects this to succeed. A settings file naming another DatabasePassword makes the
    // command line's open fail instead.
    std::unique_ptr<store::Database> open() { return store::Database::open(dataFile(), "mirrowfenbak"); }
    // The data file's fixed name inside the home folder.
    std::filesystem::path dataFile() const { return m_home.path() / "vdData.mdb"; }
    // All column and value pairs of the named account, or an empty vector when there is no such
    // account. Tests compare whole rows to show that a command left an account untouched.
    std::vector<std::pair<std::string, store::Value>> row(const std::string& name) {
        auto db = open();
        auto found = store::Accounts(*db).find(name);
        return found ? found->columns() : std::vector<std::pair<std::string, store::Value>>{};
    }

    TempDir m_home;
    FixedClock m_clock;
};

// A second `init` must leave the file byte for byte as it was, with the account added in between
// still present.
TEST_F(Cli, InitCreatesOnceAndNeverOverwrites) {
    auto first = run({"init"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("created"), std::string::npos);
    ASSERT_EQ(run({"account", "add", "kept"}, "pw\n").status, 0);
    const std::string before = readFile(dataFile());

    auto second = run({"init"});
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.out.find("already exists"), std::string::npos) << second.out;
    EXPECT_EQ(readFile(dataFile()), before);
    EXPECT_FALSE(row("kept").empty());
}

// Calls runCli without a clock, so its default clock is used. The home's two missing parent levels
// are created along with the data file.
TEST_F(Cli, InitMakesAMissingHome) {
    const auto home = m_home.path() / "a" / "b";
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(cli::runCli({"--home", home.string(), "init"}, in, out, err), 0) << err.str();
    EXPECT_TRUE(std::filesystem::exists(home / "vdData.mdb"));
}

// Each command that needs the data file exits with 1 and prints the exact open-failure text, and
// none of them creates the file.
TEST_F(Cli, WithoutADataFileEveryCommandPrintsTheOpenFailure) {
    const std::string message = "找不到数据文件： \"" + (m_home.path() / "vdDatae4.mdb").string() +
                                "\" unable to open database file\n";
    // Every command gets "pw\n" as input, so `account add` reaches the open step instead of
    // failing for lack of a password.
    for (const auto& args : std::vector<std::vector<std::string>>{{"account", "add", "shop"},
                                                                  {"account", "list"},
                                                                  {"account", "delete", "shop"},
                                                                  {"account", "set", "shop", "goods_num=1"},
                                                                  {"log"},
                                                                  {"log", "--all"}}) {
        auto r = run(args, "pw\n");
        EXPECT_EQ(r.status, 1) << args.front();
        EXPECT_EQ(r.err, message) << args.front();
    }
    // The commands that write take the home's lock (its file stays), but only init creates the
    // data file.
    for (const auto& entry : std::filesystem::directory_iterator(m_home.path()))
        EXPECT_EQ(entry.path().filename(), store::HomeLock::FileName) << "only init creates the file";
}

// The settings' DatabasePassword replaces the key used to open the file, so a different one
// surfaces as the engine's "not a database" error with status 1.
TEST_F(Cli, WrongKeyInTheSettingsIsAnOpenFailure) {
    init();
    test::writeFile(m_home.path() / "vendrel_Config.ini", "[Config]\nDatabasePassword=other\n");
    auto r = run({"account", "list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "找不到数据文件： \"" + dataFile().string() + "\" file is encrypted or is not a database\n");
}

// An older file whose upgrade fails is not worked with: the command says the engine's reason and
// stops, and the file stays as it was.
TEST_F(Cli, AnOlderFileThatCannotBeUpgradedStopsTheCommand) {
    {
        // Builds a file with the older schema plus an `Activity` table that has only column x. The
        // upgrade then fails on the missing `DoneAt` column, and the command must report that and
        // not touch the file.
        auto db = store::Database::create(dataFile(), "mirrowfenbak");
        for (const auto& statement : store::olderSchema())
            db->exec(statement);
        db->exec("CREATE TABLE Activity (x)");
    }
    const std::string before = test::readFile(dataFile());
    auto r = run({"account", "list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "找不到数据文件： \"" + dataFile().string() + "\" no such column: DoneAt\n");
    EXPECT_EQ(test::readFile(dataFile()), before);
}

// A settings file that does not parse stops every command, `init` and `rekey` included, with
// status 1, one exact message and no output. The data file stays unchanged and no Log folder
// appears.
TEST_F(Cli, ASettingsFileThatDoesNotReadStopsEveryCommand) {
    init();
    ASSERT_EQ(run({"account", "add", "shop"}, "pw\n").status, 0);
    const std::string before = readFile(dataFile());
    const auto ini = m_home.path() / "vendrel_Config.ini";
    std::string hosts;
    for (const char* role :
         {"LOGIN_HOST", "MEMBER_HOST", "HOME_HOST", "SELL_HOST", "STOCK_HOST", "MY_HOST", "TRADE_HOST"})
        hosts += std::string(role) + "=127.0.0.1:9\n";
    // With every default, or the defaults of some roles, the pass would sign in at the
    // marketplace's real host although the home names a test server's.
    const struct {
        // The whole settings file text that is written.
        std::string text;
        std::string where; // the line and what is wrong there
    } files[] = {
        {"[Market]\nLOGIN_HOST=127.0.0.1:9\nTimeoutMs=100\nRATE_HOST 127.0.0.1:9\n",
         " 第 4 行有误：既不是 [节名]，也不是 键=值"},
        {"[Market]\n" + hosts + "TimeoutMs=100\n\xE2\x80\x8BRATE_HOST=127.0.0.1:9\n",
         " 第 10 行有误：键 <U+200B>RATE_HOST 像是主机角色 RATE_HOST，但写法不同(拼错，或含有看不见的或非 "
         "ASCII "
         "的字符)"},
    };
    // `SCOPED_TRACE` tags each failure with which of the two files caused it.
    for (const auto& file : files) {
        SCOPED_TRACE(file.where);
        test::writeFile(ini, file.text);
        // The expected message embeds the settings file's full path and the line-specific reason
        // between fixed text.
        const std::string message =
            "vendrel-cli: 配置文件 " + ini.string() + file.where + "。程序不按此配置运行，请改正后再启动。\n";
        for (const auto& args :
             std::vector<std::vector<std::string>>{{"once"},
                                                   {"run"},
                                                   {"init"},
                                                   {"account", "add", "other"},
                                                   {"account", "list"},
                                                   {"account", "set", "shop", "goods_num=1"},
                                                   {"log"},
                                                   {"rekey"}}) {
            // A command that took the file would work on: `run` until stopped. A short limit makes
            // that a failure here, not the suite's time-out.
            auto r = args.front() == "run" ? runLimited(args, "pw\n", 10000) : run(args, "pw\n");
            // The same status as the open failures, 1; an argument error would give 2.
            EXPECT_EQ(r.status, 1) << args.front();
            EXPECT_EQ(r.err, message) << args.front();
            EXPECT_EQ(r.out, "") << args.front();
        }
    }
    // Byte equality proves that no command, `init` and `rekey` included, wrote anything before
    // refusing.
    EXPECT_EQ(readFile(dataFile()), before);
    EXPECT_FALSE(std::filesystem::exists(m_home.path() / "Log")) << "no pass began";
}

// One `account add` case: how many accounts "a1", "a2", ... exist first, the name argument, the
// typed input, and the expected status and error text. On success it also gives the name and
// password the row must hold after trimming.
struct CliAddCase {
    const char* what;
    int existing; // accounts "a1".. added first
    std::string name;
    std::string input;
    int status;
    std::string err;
    std::string storedName;
    std::string storedPassword;
};

// Combines the CLI fixture with a parameter, so each add case starts from its own empty home.
class CliAdd : public Cli, public testing::WithParamInterface<CliAddCase> {};

// The account count rises by one only when the add succeeds. A new account's LastExcute is the
// clock minus six minutes: 07:08:09 becomes 07:02:09.
TEST_P(CliAdd, FollowsTheRulesAndMessagesOfTheWindow) {
    const auto& c = GetParam();
    init();
    for (int i = 1; i <= c.existing; ++i)
        ASSERT_EQ(run({"account", "add", "a" + std::to_string(i)}, "pw\n").status, 0);

    auto r = run({"account", "add", c.name}, c.input);

    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    auto db = open();
    // On failure the count must equal the number of accounts added first, which shows a refused
    // add writes nothing.
    EXPECT_EQ(store::Accounts(*db).count(), c.existing + (c.status == 0 ? 1 : 0));
    if (c.status == 0) {
        const auto stored = store::Accounts(*db).find(c.storedName);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->text("password"), c.storedPassword);
        EXPECT_EQ(stored->date("LastExcute"), m_clock.now() - std::chrono::minutes(6));
    }
}

// The one message both an empty name and an empty password get after trimming.
const std::string kEmpty = "请先输入您的旺旺名和密码\n";

// Only the first input line is the password; blanks and "\r" are trimmed from name and password.
// The limit is six accounts: with 5 existing, "a6" is added, and with 6, "a7" is refused. " a1 "
// counts as a duplicate of "a1" once trimmed.
INSTANTIATE_TEST_SUITE_P(
    Rules, CliAdd,
    testing::Values(CliAddCase{"added", 0, "shop", "secret\n", 0, "", "shop", "secret"},
                    CliAddCase{"blanks_trimmed", 0, "  shop ", "  secret \r\n", 0, "", "shop", "secret"},
                    CliAddCase{"first_line_only", 0, "shop", "one\ntwo\n", 0, "", "shop", "one"},
                    CliAddCase{"no_newline", 0, "shop", "secret", 0, "", "shop", "secret"},
                    CliAddCase{"no_input", 0, "shop", "", 1, kEmpty, "", ""},
                    CliAddCase{"blank_password", 0, "shop", "   \n", 1, kEmpty, "", ""},
                    CliAddCase{"blank_name", 0, " ", "pw\n", 1, kEmpty, "", ""},
                    CliAddCase{"duplicate_with_blanks", 1, " a1 ", "pw\n", 1, "该用户已经存在!\n", "", ""},
                    CliAddCase{"sixth", 5, "a6", "pw\n", 0, "", "a6", "pw"},
                    CliAddCase{"seventh", 6, "a7", "pw\n", 1, "最多只允许添加6个账号\n", "", ""},
                    CliAddCase{"line_break_in_name", 0, "sh\nop", "pw\n", 1,
                               "旺旺名不能包含换行符等控制字符，请更正后再添加\n", "", ""},
                    CliAddCase{"name_outside_gbk", 0, "shop😀", "pw\n", 1,
                               "旺旺名含有GBK编码不能表示的字符，无法用它登录，请更正后再添加\n", "", ""}),
    [](const testing::TestParamInfo<CliAddCase>& caseInfo) { return std::string(caseInfo.param.what); });

// `account list` prints each account's settings in readable form and never its password.
// "Pa55word" must not appear anywhere in the output.
TEST_F(Cli, ListShowsSettingsButNeverPasswords) {
    init();
    EXPECT_EQ(run({"account", "list"}).out, "no accounts\n");
    ASSERT_EQ(run({"account", "add", "shop"}, "Pa55word-xyz\n").status, 0);
    ASSERT_EQ(run({"account", "add", "店铺"}, "Pa55word-xyz\n").status, 0);
    // Several pairs in one `set` command; all of them must be applied for the expected block below
    // to match.
    ASSERT_EQ(run({"account", "set", "shop", "AutoComment=1", "goods_in_stock_0=1", "Recommend_Option=1",
                   "Recommend_CheckPageCount=5", "RecommendTitle=围巾"})
                  .status,
              0);
    ASSERT_EQ(run({"account", "set", "店铺", "Recommend_num_existing=0", "Recommend_num=0"}).status, 0);

    auto r = run({"account", "list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Pa55word"), std::string::npos);
    // The last execution time is the frozen clock minus the six minutes every added account gets.
    const std::string expectedShop =
        "shop\n"
        "  categories:     0 1 2\n"
        "  limit:          2 items per execution, quantity kept\n"
        "  interval:       5 min\n"
        "  windows:        08:00:00-12:00:00  12:01:00-18:00:00  19:30:00-23:30:00\n"
        "  showcase:       every free slot; last 5 pages; check mode; keyword \"围巾\"\n"
        "  rating:         on\n"
        "  last execution: 2024-05-06 07:02:09\n";
    // Compared as a prefix, because the second account's block follows it.
    EXPECT_EQ(r.out.substr(0, expectedShop.size()), expectedShop);
    EXPECT_NE(r.out.find("\n店铺\n"), std::string::npos);
    EXPECT_NE(r.out.find("rating:         off"), std::string::npos);
    // With Recommend_num set to 0, the showcase line reads off and still shows the limit.
    EXPECT_NE(r.out.find("showcase:       off (up to 0)"), std::string::npos);
    ASSERT_EQ(run({"account", "set", "店铺", "Recommend_num=3", "Recommend_Option=2"}).status, 0);
    // Only 1 is check mode.
    EXPECT_NE(run({"account", "list"}).out.find("showcase:       up to 3; all pages; fill mode"),
              std::string::npos);
}

// `delete` matches only a whole name: "sho" deletes nothing and exits with 1. Deleting "shop"
// leaves the row of "shop2" exactly as it was, and a repeated delete is 1 again.
TEST_F(Cli, DeleteMatchesTheWholeName) {
    init();
    for (const char* name : {"shop2", "shop"})
        ASSERT_EQ(run({"account", "add", name}, "pw\n").status, 0);
    const auto longer = row("shop2");

    EXPECT_EQ(run({"account", "delete", "sho"}).status, 1);
    auto r = run({"account", "delete", "shop"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(row("shop").empty());
    EXPECT_EQ(row("shop2"), longer);
    EXPECT_EQ(run({"account", "delete", "shop"}).status, 1);
}

// One accepted `set` pair: the pair as typed, the column it lands in, and the typed value stored
// there.
struct SetCase {
    const char* what;
    std::string pair;
    std::string column;
    store::Value expected;
};

class CliSetGood : public Cli, public testing::WithParamInterface<SetCase> {};

// A second account exists so the test can show that a `set` changes only the named account's row.
TEST_P(CliSetGood, StoresTheTypedValue) {
    init();
    ASSERT_EQ(run({"account", "add", "shop"}, "pw\n").status, 0);
    ASSERT_EQ(run({"account", "add", "shop2"}, "pw\n").status, 0);
    const auto other = row("shop2");

    auto r = run({"account", "set", "shop", GetParam().pair});

    EXPECT_EQ(r.status, 0) << r.err;
    auto db = open();
    EXPECT_EQ(store::Accounts(*db).find("shop")->value(GetParam().column), GetParam().expected);
    EXPECT_EQ(row("shop2"), other);
}

// Bits accept 0, 1, true and false in any case. Column names match regardless of case. A bare time
// of day is stored on the date 2008-10-30, while a full date-time keeps its own date. A value is
// split at its first '=' only, so "a=b" is kept whole.
INSTANTIATE_TEST_SUITE_P(
    Values, CliSetGood,
    testing::Values(SetCase{"bit_true", "AutoComment=true", "AutoComment", 1LL},
                    SetCase{"bit_zero", "ShowInfoTip=0", "ShowInfoTip", 0LL},
                    SetCase{"bit_upper_case", "goods_in_stock_7=TRUE", "goods_in_stock_7", 1LL},
                    SetCase{"column_case_ignored", "GOODS_NUM=10000", "goods_num", 10000LL},
                    SetCase{"count_zero", "goods_up_count=0", "goods_up_count", 0LL},
                    SetCase{"timeout_one", "goods_up_timeout=1", "goods_up_timeout", 1LL},
                    // 0 makes the account due at every pass.
                    SetCase{"timeout_zero", "goods_up_timeout=0", "goods_up_timeout", 0LL},
                    SetCase{"recommend_highest", "Recommend_num=100", "Recommend_num", 100LL},
                    SetCase{"time_keeps_date", "starttime1=09:30:15", "starttime1",
                            toValue(makeDateTime(2008, 10, 30, 9, 30, 15))},
                    SetCase{"full_date_time", "Endtime3=2009-01-02 23:59:59", "Endtime3",
                            toValue(makeDateTime(2009, 1, 2, 23, 59, 59))},
                    SetCase{"last_execution", "LastExcute=2024-01-01 00:00:00", "LastExcute",
                            toValue(makeDateTime(2024, 1, 1))},
                    SetCase{"text_trimmed", "CommentText=  谢谢 ", "CommentText", std::string("谢谢")},
                    SetCase{"text_empty", "CommentText=", "CommentText", std::string()},
                    SetCase{"title_fifty", "RecommendTitle=" + std::string(50, 'k'), "RecommendTitle",
                            std::string(50, 'k')},
                    SetCase{"title_chinese", "RecommendTitle=包邮", "RecommendTitle", std::string("包邮")},
                    SetCase{"value_with_equals", "CommentText=a=b", "CommentText", std::string("a=b")},
                    // Every kind is trimmed alike.
                    SetCase{"number_with_blanks", "goods_num= 7 ", "goods_num", 7LL},
                    SetCase{"bit_with_blanks", "AutoComment=\t1 ", "AutoComment", 1LL},
                    SetCase{"time_with_blanks", "starttime1= 09:30:15 ", "starttime1",
                            toValue(makeDateTime(2008, 10, 30, 9, 30, 15))},
                    // Its end 12:00 on another date is still later in the day, which is what the pass
                    // compares.
                    SetCase{"start_with_a_date_of_its_own", "starttime1=2024-03-01 10:00:00", "starttime1",
                            toValue(makeDateTime(2024, 3, 1, 10))},
                    // An end before its start runs past midnight.
                    SetCase{"overnight_end", "Endtime1=07:59:59", "Endtime1",
                            toValue(makeDateTime(2008, 10, 30, 7, 59, 59))},
                    SetCase{"leap_day", "LastExcute=2024-02-29 23:59:59", "LastExcute",
                            toValue(makeDateTime(2024, 2, 29, 23, 59, 59))}),
    [](const testing::TestParamInfo<SetCase>& caseInfo) { return std::string(caseInfo.param.what); });

// One refused `set` pair with the exit status it must give: 2 for a malformed argument, 1 for a
// bad value. `why` is a fragment that must appear in the error text.
struct BadSetCase {
    const char* what;
    std::string pair;
    int status;
    std::string why; // part of the error text
};

class CliSetBad : public Cli, public testing::WithParamInterface<BadSetCase> {};

// Any refusal must leave the row exactly as before, the leading valid pair included. For
// "given_twice", GOODS_NUM=8 repeats goods_num=7 once case is ignored.
TEST_P(CliSetBad, ChangesNothingAndSaysWhy) {
    init();
    ASSERT_EQ(run({"account", "add", "shop"}, "pw\n").status, 0);
    const auto before = row("shop");

    // A good pair before the bad one must not be written either.
    auto r = run({"account", "set", "shop", "goods_num=7", GetParam().pair});

    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_NE(r.err.find(GetParam().why), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(row("shop"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Values, CliSetBad,
    testing::Values(BadSetCase{"count_too_big", "goods_up_count=10001", 1,
                               "goods_up_count takes a whole number from 0 to 10000"},
                    BadSetCase{"timeout_too_big", "goods_up_timeout=10001", 1, "from 0 to 10000"},
                    BadSetCase{"recommend_too_big", "Recommend_num=101", 1, "from 0 to 100"},
                    BadSetCase{"negative", "goods_up_count=-1", 1, "goods_up_count takes"},
                    BadSetCase{"fraction", "Recommend_num=1.5", 1, "Recommend_num takes"},
                    BadSetCase{"empty_number", "CommentType=", 1, "CommentType takes"},
                    BadSetCase{"bit_word", "AutoComment=yes", 1, "AutoComment takes 0, 1, true or false"},
                    BadSetCase{"bad_time", "starttime1=25:00:00", 1, "starttime1 takes"},
                    BadSetCase{"bad_date", "LastExcute=2024-02-30x", 1, "LastExcute takes"},
                    BadSetCase{"impossible_date", "LastExcute=2024-02-30 00:00:00", 1, "LastExcute takes"},
                    BadSetCase{"no_leap_day", "starttime2=2023-02-29 12:01:00", 1, "starttime2 takes"},
                    BadSetCase{"short_hour", "starttime1=8:00", 1, "starttime1 takes"},
                    BadSetCase{"signed_hour", "starttime1=+08:00", 1, "starttime1 takes"},
                    BadSetCase{"title_too_long", "RecommendTitle=" + std::string(51, 'k'), 1,
                               "at most 50 characters"},
                    BadSetCase{"username", "username=x", 1, "username is set only when the account is added"},
                    BadSetCase{"password", "Password=x", 1, "password is set only when the account is added"},
                    BadSetCase{"user_id", "UserID=x", 1, "UserID is reserved"},
                    BadSetCase{"unknown_column", "colour=red", 1, "unknown column \"colour\""},
                    BadSetCase{"given_twice", "GOODS_NUM=8", 1, "goods_num is given twice"},
                    BadSetCase{"no_equals", "goods_num", 2, "expected COLUMN=VALUE"}),
    [](const testing::TestParamInfo<BadSetCase>& caseInfo) { return std::string(caseInfo.param.what); });

// Pairs are checked against each other after all of them are applied, not one by one. Then an
// unknown account gives 1, and `set` with no pairs is a usage error, 2.
TEST_F(Cli, SetAppliesEveryPairAtOnce) {
    init();
    ASSERT_EQ(run({"account", "add", "shop"}, "pw\n").status, 0);
    // The end moves first, past the start's new value only when both are applied together.
    auto r = run({"account", "set", "shop", "Endtime1=06:00:00", "starttime1=05:00:00", "goods_num=3"});
    EXPECT_EQ(r.status, 0) << r.err;
    auto db = open();
    const auto s = store::AccountSettings::fromRow(*store::Accounts(*db).find("shop"));
    EXPECT_EQ(s.window1Start, makeDateTime(2008, 10, 30, 5));
    EXPECT_EQ(s.window1End, makeDateTime(2008, 10, 30, 6));
    EXPECT_EQ(s.relistQuantity, 3);

    EXPECT_EQ(run({"account", "set", "nobody", "goods_num=1"}).status, 1);
    EXPECT_EQ(run({"account", "set", "shop"}).status, 2);
}

// Writes 170 entries with the same time; the third argument is true for i from 20 up, which are
// entries 21 to 170.
TEST_F(Cli, LogShowsTheTwoViews) {
    init();
    {
        auto db = open();
        store::ExecLog log(*db);
        for (int i = 0; i < 170; ++i)
            log.writeExecLog("shop", "上架 " + std::to_string(i) + " 件", i >= 20,
                             makeDateTime(2024, 5, 6, 7, 8, 9));
    }
    auto executed = run({"log"});
    EXPECT_EQ(executed.status, 0);
    // The default view shows 100 entries, numbered 170 down to 71, plus one summary line: 101
    // newline-ended lines. Entry 70 is absent.
    EXPECT_EQ(countLines(executed.out), 101);
    EXPECT_EQ(executed.out.substr(0, executed.out.find('\n')), "170\t2024-05-06 07:08:09\tshop\t上架 169 件");
    EXPECT_NE(executed.out.find("\n71\t"), std::string::npos);
    EXPECT_EQ(executed.out.find("\n70\t"), std::string::npos);
    EXPECT_NE(executed.out.find("当前共列出 100 条记录\n"), std::string::npos);

    // `--all` shows all 170 entries, down to entry 1 with its unset flag, plus the summary line:
    // 171 lines.
    auto all = run({"log", "--all"});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(countLines(all.out), 171);
    EXPECT_NE(all.out.find("\n1\t2024-05-06 07:08:09\tshop\t上架 0 件\n"), std::string::npos);
    EXPECT_NE(all.out.find("当前共列出 170 条记录\n"), std::string::npos);

    // An unknown log option is a usage error, exit status 2.
    EXPECT_EQ(run({"log", "--everything"}).status, 2);
}

// A malformed command line and a fragment that its error text must contain.
struct UsageCase {
    const char* what;
    std::vector<std::string> args;
    std::string err;
};

class CliUsage : public Cli, public testing::WithParamInterface<UsageCase> {};

// `init` runs first so that any failure comes from the command line itself, not from a missing
// data file. Every case must exit with 2.
TEST_P(CliUsage, BadCommandLinesExitWithTwo) {
    init();
    auto r = run(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().err), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CliUsage,
    testing::Values(
        UsageCase{"none", {}, "no command given"},
        UsageCase{"unknown", {"frobnicate"}, "unknown command \"frobnicate\""},
        UsageCase{"unknown_option", {"--frobnicate"}, "unknown option \"--frobnicate\"\nusage: "},
        UsageCase{"account_alone", {"account"}, "account needs add, list, delete, set, password or test"},
        UsageCase{"account_unknown", {"account", "rename"}, "unknown account command \"rename\""},
        UsageCase{"add_without_name", {"account", "add"}, "usage: account add NAME"},
        UsageCase{"add_two_names", {"account", "add", "a", "b"}, "usage: account add NAME"},
        UsageCase{"delete_without_name", {"account", "delete"}, "usage: account delete NAME"},
        UsageCase{"list_with_argument", {"account", "list", "x"}, "account list takes no arguments"},
        UsageCase{"init_with_argument", {"init", "x"}, "init takes no arguments"}),
    [](const testing::TestParamInfo<UsageCase>& caseInfo) { return std::string(caseInfo.param.what); });

// Help needs no data file. It names each command, the settable columns and the exit statuses, but
// not the reserved UserID column.
TEST_F(Cli, HelpListsTheCommands) {
    auto r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"init", "account add NAME", "account list", "account delete NAME",
                             "account set NAME COLUMN=VALUE", "log [--all]", "RecommendTitle", "exit status"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
    EXPECT_EQ(r.out.find("UserID"), std::string::npos);

    std::istringstream in;
    std::ostringstream out, err;
    // With no `--home` before the command, a trailing `--home` with no folder after it is a usage
    // error, 2.
    EXPECT_EQ(cli::runCli({"log", "--home"}, in, out, err), 2);
    EXPECT_NE(err.str().find("--home needs a folder"), std::string::npos);
}

// `--version` prints only the name and version and exits with 0 before the home is touched: the
// folder it names is never created.
TEST_F(Cli, VersionIsTheProjectsAndTouchesNoHome) {
    std::istringstream in;
    std::ostringstream out, err;
    const std::string home = (m_home.path() / "not-made").string();
    EXPECT_EQ(cli::runCli({"--home", home, "--version"}, in, out, err), 0);
    EXPECT_EQ(out.str(), std::string("vendrel-cli ") + VersionText + "\n");
    EXPECT_EQ(err.str(), "");
    EXPECT_FALSE(std::filesystem::exists(home));
}

// What the shell's completion offers (commands, subcommands, options and their values) is taken
// from the command table: each option there is one --help shows in brackets (alone, or as one of
// the choices "[A | B]"), and every option --help names is there.
TEST(CommandTable, OptionsAndSubcommandsAreTheOnesTheHelpShows) {
    // `optionWord` finds every "--word" in a summary, and `bracketed` captures the text inside
    // each pair of square brackets.
    const std::regex optionWord("--[a-z][a-z-]*");
    const std::regex bracketed("\\[([^\\]]*)\\]");
    for (const cli::Command& command : cli::commands()) {
        SCOPED_TRACE(command.name);
        std::set<std::string> shown; // every choice in brackets
        for (auto it = std::sregex_iterator(command.summary.begin(), command.summary.end(), bracketed);
             it != std::sregex_iterator(); ++it) {
            const std::string group = (*it)[1].str();
            // Splits a bracket group at " | ". For "A | B": the bar at 1 gives "A" and from
            // becomes 4; then bar becomes the size 5, giving "B", and from 8 ends the loop.
            // "--all" alone yields just itself.
            for (std::size_t from = 0; from <= group.size();) {
                const std::size_t bar = std::min(group.find(" | ", from), group.size());
                shown.insert(group.substr(from, bar - from));
                from = bar + 3;
            }
        }
        std::set<std::string> inTable;
        // Each option the table holds must be one of the bracketed choices. It takes a value
        // exactly when its written form has a blank, as "--days N" does.
        for (const std::string& written : command.options) {
            EXPECT_TRUE(shown.count(written)) << written;
            const cli::CommandOption option = cli::parseCommandOption(written);
            EXPECT_EQ(option.takesValue, written.find(' ') != std::string::npos);
            inTable.insert(option.name);
        }
        std::set<std::string> inSummary;
        for (auto it = std::sregex_iterator(command.summary.begin(), command.summary.end(), optionWord);
             it != std::sregex_iterator(); ++it)
            inSummary.insert(it->str());
        // The two sets must be equal: an option the summary mentions but the table lacks would
        // never be completed, and the reverse would be offered yet undocumented.
        EXPECT_EQ(inTable, inSummary);
        // Each subcommand must appear on a summary line in the form "  <command> <sub> ".
        for (const std::string& sub : command.subcommands)
            EXPECT_NE(command.summary.find("  " + command.name + " " + sub + " "), std::string::npos) << sub;
    }
    // Values written with '|' become the completion choices. A placeholder such as "N" takes a
    // free value and offers no choices.
    const cli::CommandOption kind = cli::parseCommandOption("--kind relist|recommend|withdraw|rate");
    EXPECT_EQ(kind.name, "--kind");
    EXPECT_EQ(kind.values, (std::vector<std::string>{"relist", "recommend", "withdraw", "rate"}));
    const cli::CommandOption days = cli::parseCommandOption("--days N");
    EXPECT_TRUE(days.takesValue);
    EXPECT_EQ(days.placeholder, "N");
    EXPECT_TRUE(days.values.empty());
}

// Where a folder comes, the completion asks the shell for folders; after an option's free value,
// the options not given yet.
TEST(Completion, AsksForFoldersAndOffersWhatIsLeft) {
    using Words = std::vector<std::string>;
    // After `--home`, either before or after a command, completion asks the shell for folders
    // through `DirectoryWord`. After `--days` it offers nothing, since the value is free. Once the
    // value is given, it offers the options still unused, and nothing once all are given.
    EXPECT_EQ(cli::completions({"--home"}), Words{cli::DirectoryWord});
    EXPECT_EQ(cli::completions({"log", "--home"}), Words{cli::DirectoryWord});
    EXPECT_EQ(cli::completions({"stats", "--days"}), Words{});
    EXPECT_EQ(cli::completions({"stats", "--days", "7"}), Words{"--account"});
    EXPECT_EQ(cli::completions({"--home", "/srv/shop", "stats", "--account", "a", "--days", "7"}), Words{});
}

// Each account subcommand of the table is one the program runs: none is refused as unknown.
TEST_F(Cli, EveryAccountSubcommandOfTheTableRuns) {
    // Each subcommand runs bare; refusals for a missing name are expected here. Only the "unknown
    // account command" text must never appear.
    init();
    for (const std::string& sub : cli::findCommand("account")->subcommands) {
        const Result r = run({"account", sub});
        EXPECT_EQ(r.err.find("unknown account command"), std::string::npos) << sub << ": " << r.err;
    }
}

// The commands that hold the home as a pass does: the passes, and every command that writes the
// data file (a change made beside a pass, or while a change of key copies the file, would be lost).
const std::vector<std::vector<std::string>> kHomeWorkingCommands = {
    {"once"},
    {"preview"},
    {"run"},
    {"rekey"},
    {"init"},
    {"account", "add", "other"},
    {"account", "password", "shop"},
    {"account", "set", "shop", "goods_num=7"},
    {"account", "delete", "shop"},
};

// Beside another program on the home, each of them is refused as a second pass is, and the data
// file stays as it was: nothing the other program does is lost under it.
TEST_F(Cli, EveryCommandThatWritesTheDataFileWaitsForTheHomeAsAPassDoes) {
    // This process holds the home lock itself, so a second `once` is refused with the lock's busy
    // message and status 1. Every home-working command must give exactly that, print nothing, and
    // leave the data file byte for byte as it was.
    init();
    ASSERT_EQ(run({"account", "add", "shop"}, "pw\n").status, 0);
    const std::string before = readFile(dataFile());
    // The lock is released only when `other` goes out of scope at the end of the test.
    const store::HomeLock other(m_home.path()); // this process stands for a pass or a `rekey`
    ASSERT_EQ(other.state(), store::HomeLock::State::Held);
    const Result secondPass = run({"once"});
    ASSERT_EQ(secondPass.status, 1);
    ASSERT_EQ(secondPass.err, store::HomeLock::busyMessage(m_home.path()) + "\n");
    for (const std::vector<std::string>& command : kHomeWorkingCommands) {
        // The typed input lets prompting commands such as `account password` and `rekey` get past
        // their prompts, so a refusal cannot come from empty input.
        const Result r = run(command, "typed secret\n");
        EXPECT_EQ(r.status, secondPass.status) << command.back();
        EXPECT_EQ(r.err, secondPass.err) << command.back();
        EXPECT_EQ(r.out, "") << command.back();
    }
    EXPECT_EQ(readFile(dataFile()), before);
}

// A lock file that cannot be taken would let two programs work one home at once (each signing in
// the same accounts and claiming the same work): the commands that work the home refuse instead.
TEST_F(Cli, AnUnusableLockFileStopsTheCommandsThatWorkTheHome) {
    // Replaces the lock file with things that cannot serve as one. Each home-working command must
    // then fail with status 1 and "cannot use the lock file" in its error text, while `account
    // list`, which only reads, still works.
    init();
    ASSERT_EQ(run({"account", "add", "shop"}, "pw\n").status, 0);
    const auto lock = m_home.path() / store::HomeLock::FileName;
    struct Case {
        const char* what;
        // A case whose setup is impossible in this environment is skipped rather than failed.
        std::function<bool()> make; // false: cannot be made here
    };
    const std::vector<Case> cases = {
        {"a folder", [&] { return std::filesystem::create_directory(lock); }},
        {"a symbolic link",
         [&] {
             test::writeFile(m_home.path() / "elsewhere", "");
             std::filesystem::create_symlink(m_home.path() / "elsewhere", lock);
             return true;
         }},
        {"a dangling symbolic link",
         [&] {
             std::filesystem::create_symlink(m_home.path() / "nowhere", lock);
             return true;
         }},
        {"a pipe", [&] { return ::mkfifo(lock.c_str(), 0600) == 0; }},
        {"another user's file",
         [&] {
             test::writeFile(lock, "");
             // The ownership change is attempted only when the test runs as root; otherwise the
             // case returns false and is skipped.
             return ::geteuid() == 0 && ::chown(lock.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        // The error_code form keeps removal from throwing when nothing is at the lock path yet.
        std::filesystem::remove_all(lock, ec);
        if (!c.make())
            continue;
        for (const std::vector<std::string>& command : kHomeWorkingCommands) {
            const Result r = run(command, "new key\n");
            EXPECT_EQ(r.status, 1) << command.back();
            EXPECT_NE(r.err.find("cannot use the lock file " + lock.string()), std::string::npos)
                << command.back() << ": " << r.err;
            EXPECT_EQ(r.out, "") << command.back();
        }
        EXPECT_NE(run({"account", "list"}).out.find("shop"), std::string::npos) << "reading still works";
        std::filesystem::remove_all(lock, ec);
    }
    // The file still opens with the original key, so no `rekey` attempt changed it.
    EXPECT_TRUE(open()) << "the key never changed";
}

// Taking the lock creates the missing folders, with owner-only permissions, and holds the lock. A
// `once` started next is refused with the message that another program has the folder open.
TEST_F(Cli, AFirstStartInAFolderNotMadeYetIsLocked) {
    const auto home = m_home.path() / "new" / "home";
    const store::HomeLock first(home);
    EXPECT_EQ(first.state(), store::HomeLock::State::Held) << first.error();
    EXPECT_EQ(std::filesystem::status(home).permissions(), std::filesystem::perms::owner_all);
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(cli::runCli({"--home", home.string(), "once"}, in, out, err), 1);
    EXPECT_NE(err.str().find("另一个 Vendrel 程序已打开此数据文件夹"), std::string::npos) << err.str();
}

TEST_F(Cli, NamesWhatTheSettingsFileHoldsThatTheProgramDoesNotKnow) {
    init();
    test::writeFile(m_home.path() / "vendrel_Config.ini", "[market]\nPACE_SCALE=0\n");
    const Result r = run({"account", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("vendrel-cli: vendrel_Config.ini 第 2 行：程序不认识节 [market] 中的键 PACE_SCALE"),
              std::string::npos)
        << r.err;
}

// At a terminal the password is typed twice without echo, as the key of `rekey`; a mismatch adds
// nothing. However the prompt is left (Ctrl-C, kill, the end of input), the terminal has its echo
// back: the shell after it would otherwise show nothing of what is typed.
TEST_F(Cli, AccountAddAtATerminalAsksTwiceWithoutEcho) {
    // Each case adds one account at a real terminal and checks the exit status or signal, that the
    // terminal's echo is back on, and that no typed password appeared in the output.
    init();
    struct Case {
        const char* name;
        std::string first;  // typed at the first prompt ("\x03" is Ctrl-C, "\x04" Ctrl-D)
        std::string second; // typed at the second prompt; empty: nothing
        int signal;         // sent at the second prompt (0: none)
        // -1 marks the cases in which a signal is expected to end the command, rather than an exit
        // status.
        int status;         // the exit status, or -1 when the signal ended the command
    } cases[] = {
        {"shop1", "Typed-pw-1\n", "Typed-pw-1\n", 0, 0},
        {"shop2", "Typed-pw-2\n", "Typed-pw-X\n", 0, 1},
        {"shop3", "\x03", "", 0, -1},
        {"shop4", "Typed-pw-4\n", "", SIGTERM, -1},
        {"shop5", "\x04", "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The terminal's first process stands for the shell: it starts the command in a process
        // group of its own in the foreground, reports the command's id and how it ended, and lives
        // on, as a shell does (a terminal whose first process ends is reset, echo and all).
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        int terminal = -1;
        // The child becomes the first process on a new pseudo-terminal, which is its controlling
        // terminal and its standard streams. `terminal` is the parent's side, used for typing and
        // reading.
        const pid_t shell = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE(shell, 0);
        if (shell == 0) {
            ::close(report[0]);
            // Both processes call setpgid, so the command is in its own group whichever of them
            // runs first.
            const pid_t command = ::fork();
            if (command == 0) {
                ::setpgid(0, 0);
                // The command waits until it is the terminal's foreground group. Its reads then do
                // not stop it, and Ctrl-C's SIGINT reaches it.
                while (::tcgetpgrp(STDIN_FILENO) != ::getpgrp())
                    ::usleep(1000);
                // The command's standard streams are the terminal's.
                std::_Exit(cli::runCli({"--home", m_home.path().string(), "account", "add", c.name}, std::cin,
                                       std::cout, std::cerr, m_clock));
            }
            ::setpgid(command, command);
            ::tcsetpgrp(STDIN_FILENO, command);
            // The raw wait status is sent on, so the parent can tell a normal exit from a death by
            // signal.
            int ended = 0;
            ::waitpid(command, &ended, 0);
            const int words[] = {command, ended};
            ssize_t ignored = ::write(report[1], words, sizeof words);
            (void)ignored;
            // This process stays alive until the parent kills it, so the terminal is not reset
            // before its settings are read.
            for (;;)
                ::pause();
        }
        ::close(report[1]);
        // The terminal's own side, whose settings are read when the command has ended.
        const int ownSide = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
        ASSERT_GE(ownSide, 0);
        std::string seen;
        // What the terminal shows, until part has been shown (or the command has ended).
        auto readUntil = [&](const std::string& part) {
            char buf[512];
            while (seen.find(part) == std::string::npos) {
                pollfd p{terminal, POLLIN, 0};
                if (::poll(&p, 1, 10000) <= 0)
                    return;
                const ssize_t n = ::read(terminal, buf, sizeof buf);
                if (n <= 0)
                    return;
                seen.append(buf, static_cast<std::size_t>(n));
            }
        };
        auto type = [&](const std::string& bytes) {
            ASSERT_EQ(::write(terminal, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        };
        readUntil("password of " + std::string(c.name) + ": ");
        type(c.first);
        // Only the Ctrl-C case ends at the first prompt. The other cases, Ctrl-D included, must
        // reach the second prompt, and the later check requires its text.
        if (c.status != -1 || c.signal != 0)
            readUntil("(again): ");
        if (!c.second.empty())
            type(c.second);
        // The negative id sends the signal to the whole foreground process group, the command's
        // group, as a terminal would.
        if (c.signal != 0)
            ::kill(-::tcgetpgrp(terminal), c.signal);
        // To the end of the output and of the command.
        int words[2] = {0, 0};
        // Keeps reading the terminal while waiting, so the command cannot block on a full terminal
        // buffer. The loop ends once the eight-byte report arrives, or after 10 s of silence.
        for (bool ended = false; !ended;) {
            pollfd p[2] = {{report[0], POLLIN, 0}, {terminal, POLLIN, 0}};
            if (::poll(p, 2, 10000) <= 0)
                break;
            char buf[512];
            if (p[1].revents & POLLIN) {
                const ssize_t n = ::read(terminal, buf, sizeof buf);
                if (n > 0)
                    seen.append(buf, static_cast<std::size_t>(n));
            }
            if (p[0].revents & (POLLIN | POLLHUP))
                ended = ::read(report[0], words, sizeof words) == static_cast<ssize_t>(sizeof words);
        }
        ::close(report[0]);
        // Still zero if no report came; the check on the command's id below catches that case.
        const int status = words[1];
        termios after{};
        // The settings are read before the shell is killed, since killing the terminal's first
        // process resets the terminal.
        ASSERT_EQ(::tcgetattr(ownSide, &after), 0);
        ::kill(shell, SIGKILL);
        ::waitpid(shell, nullptr, 0);
        ::close(ownSide);
        ::close(terminal);
        ASSERT_NE(words[0], 0) << "the command did not end: " << seen;
        // Echo must be back on after every way of ending: a match, a mismatch, Ctrl-C, SIGTERM or
        // Ctrl-D.
        EXPECT_NE(after.c_lflag & ECHO, 0u) << "the terminal was left without echo";
        if (c.status == -1) {
            ASSERT_TRUE(WIFSIGNALED(status)) << seen;
            // In the Ctrl-C case no signal was sent by the test; the terminal turns "\x03" into
            // SIGINT.
            EXPECT_EQ(WTERMSIG(status), c.signal != 0 ? c.signal : SIGINT) << "the signal still ends it";
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << seen;
            EXPECT_EQ(WEXITSTATUS(status), c.status) << seen;
            EXPECT_NE(seen.find("password of " + std::string(c.name) + " (again): "), std::string::npos)
                << seen;
        }
        // With echo off, no typed password text may appear anywhere in what the terminal showed.
        EXPECT_EQ(seen.find("Typed-pw"), std::string::npos) << "echoed: " << seen;
    }
    // Only the case whose two passwords matched added an account; a mismatch, Ctrl-C, SIGTERM and
    // Ctrl-D all added nothing.
    const Result list = run({"account", "list"});
    EXPECT_NE(list.out.find("shop1"), std::string::npos) << list.out;
    for (const char* refused : {"shop2", "shop3", "shop4", "shop5"})
        EXPECT_EQ(list.out.find(refused), std::string::npos) << list.out;
}

// `once` sorts the failed accounts as the exit status does: a failed sign-in on its own line, a
// chore that could not read a page or post a form (also beside work that was done) on another; an
// account that did its work or had none is not named.
TEST(FailureReport, SignInsAndChoresAreCountedApart) {
    using automation::AccountOutcome;
    using Result = AccountOutcome::Result;
    // Builds an outcome with a sign-in failure text or one chore failure as its result requires.
    // `rated` lets a failed account also show work that was done.
    const auto outcome = [](const char* name, Result result, int rated = 0) {
        AccountOutcome o;
        o.account = name;
        o.result = result;
        o.rated = rated;
        if (result == Result::LoginFailed)
            o.loginFailure = "登录失败！请检查您的用户名、密码或网络: HTTP/1.1 503";
        if (result == Result::Failed)
            o.failures.push_back({"评价", "评价页读取失败", "HTTP/1.1 502 Bad Gateway"});
        return o;
    };
    const AccountOutcome signIn = outcome("a", Result::LoginFailed);
    const AccountOutcome chore = outcome("b", Result::Failed);
    const AccountOutcome partly = outcome("c", Result::Failed, 2);
    const AccountOutcome done = outcome("d", Result::Done, 3);
    const AccountOutcome idle = outcome("e", Result::NothingToDo);
    // Expected lines are built from `failureDetails`, so the test fixes the layout "  name:
    // details" but not the wording of the details.
    const std::string lineA = "  a: " + signIn.failureDetails() + "\n";
    const std::string lineB = "  b: " + chore.failureDetails() + "\n";
    const std::string lineC = "  c: " + partly.failureDetails() + "\n";
    const struct {
        const char* what;
        std::vector<AccountOutcome> outcomes;
        std::string report;
    } cases[] = {
        {"nothing failed", {done, idle}, ""},
        {"a sign-in", {signIn, done}, "1 个账号登录失败\n" + lineA},
        {"a chore", {idle, chore}, "1 个账号的检查未能全部完成\n" + lineB},
        {"a chore beside work done", {partly}, "1 个账号的检查未能全部完成\n" + lineC},
        {"both",
         {chore, done, signIn, partly},
         "1 个账号登录失败\n2 个账号的检查未能全部完成\n" + lineB + lineA + lineC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cli::failureReport(c.outcomes), c.report);
    }
    // The details keep the server's HTTP status line from the failure.
    EXPECT_NE(lineA.find("HTTP/1.1 503"), std::string::npos);
    EXPECT_NE(lineB.find("HTTP/1.1 502 Bad Gateway"), std::string::npos);
}
