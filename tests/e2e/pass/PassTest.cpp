/*
 * End-to-end tests of the account pass: each test builds a simulated marketplace (SimProgram) from
 * a scenario of shops and a data file (PassHome) aimed at the simulator's port, adds accounts with
 * their settings columns, then runs a pass under a fixed TestClock with a RecordingHost that
 * captures run-log lines, status lines, tips, execution-log rows and pass-done counts. The
 * assertions compare what the host captured, the data file's execution log and LastExcute stamps,
 * and the simulator's per-account state such as logins, on-sale items and warehouse. Table-driven
 * tests rebuild or reset that state for each case under SCOPED_TRACE. The stop tests grab the
 * worker through the runPass callback and call requestStop from the host's onRunLog hook, so the
 * stop lands right after a chosen log line.
 */
#include "GatePacer.h"
#include "PassFixture.h"

#include "automation/AccountPass.h"
#include "automation/PassConfig.h"
#include "automation/Scheduler.h"
#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace vendrel;
using namespace vendrel::e2e;
using store::makeDateTime;
using store::toValue;
using store::Value;
using Columns = std::vector<std::pair<std::string, Value>>;

namespace {

// A function, not a constant: a namespace-scope value would be computed before the day-count
// conversion of the store is initialised.
store::DateTime passTime() {
    // Every test measures its times from this moment, 2024-11-15 09:30:00, and moves away from it
    // in kMinute steps.
    return makeDateTime(2024, 11, 15, 9, 30, 0);
}
// Added in multiples to shift clocks and stamps, e.g. passTime() + 2 * kMinute is 09:32:00.
constexpr std::chrono::minutes kMinute{1};

// Fixes the date at 1899-12-30 so that values built here differ only in their time of day; the
// window columns compare on that part alone.
Value timeOfDay(int h, int m) {
    return toValue(makeDateTime(1899, 12, 30, h, m));
}

// The three windows; a window not given stays null (00:00:00-00:00:00).
Columns windows(std::optional<std::pair<Value, Value>> first = {}) {
    // Only the first window can be set; the second and third are always null, so a case without an
    // argument has no window at all.
    return {{"starttime1", first ? first->first : Value()},
            {"Endtime1", first ? first->second : Value()},
            {"starttime2", Value()},
            {"Endtime2", Value()},
            {"starttime3", Value()},
            {"Endtime3", Value()}};
}

// Takes the first list by value and appends the second in order; a column named in both lists is
// not merged and appears twice.
Columns join(Columns a, const Columns& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lists the accounts that reached their completion line, in run-log order; an account that started
// but stopped early is not listed.
std::vector<std::string> workedAccounts(const RecordingHost& host) {
    std::vector<std::string> names;
    // A line counts only if the completion suffix ends it exactly; the name is the text before the
    // first space, so "alice 检查完毕.\r\n" gives "alice".
    for (const auto& line : host.runLog())
        if (line.size() > 8 &&
            line.rfind(" 检查完毕.\r\n") == line.size() - std::string(" 检查完毕.\r\n").size())
            names.push_back(line.substr(0, line.find(' ')));
    return names;
}

} // namespace

// Runs a scheduled pass in which no account is due, then a forced pass two minutes later, and
// checks that the forced pass works both accounts in order.
TEST(Pass, ForcedPassWorksEveryAccountAndReportsEachStep) {
    SimProgram sim(scenario({shop("alice", "pw-a"), shop("bob", "pw-b")}));
    PassHome home(sim.port());
    // Neither account is due on the schedule: no window, and a last execution in the future.
    home.addAccount("alice", "pw-a", join(windows(), relisting({}, 5)));
    home.addAccount("bob", "pw-b", join(windows({{timeOfDay(8, 0), timeOfDay(12, 0)}}), relisting({}, 5)));
    // Puts bob's LastExcute one minute ahead of the clock (09:31 against 09:30) and gives him a
    // 30-minute interval, so the scheduled pass leaves him alone even though 09:30 falls inside
    // his window.
    home.db().execute("UPDATE users SET LastExcute = ?, goods_up_timeout = 30 WHERE username = 'bob'",
                      {toValue(passTime() + kMinute)});
    TestClock clock(passTime());

    RecordingHost scheduled;
    // Passing false makes this a scheduled pass. It still ends exactly once and writes nothing to
    // the run log when no account is due.
    home.runPass(scheduled, clock, false);
    EXPECT_TRUE(scheduled.runLog().empty());
    EXPECT_EQ(scheduled.passDoneCount(), 1);
    // No login on the simulator shows that the scheduled pass never contacted the marketplace for
    // alice.
    EXPECT_EQ(sim.account("alice").at("logins"), 0);
    EXPECT_EQ(home.account("bob").date("LastExcute"), passTime()); // the future stamp corrected

    // Moving to 09:32 keeps the forced pass's stamps apart from the 09:30 correction made above.
    clock.set(passTime() + 2 * kMinute);
    RecordingHost forced;
    home.runPass(forced, clock, true);
    // The shops have no showcase slots.
    const std::vector<std::string> expectedLog = {
        "正在检查 alice 的设置.",
        "正在检查 alice 的上架设置.",
        "正在检查 alice 的推荐设置.",
        "alice 没有可推荐的宝贝或没有可用的推荐位.",
        "alice 检查完毕.\r\n",
        "正在检查 bob 的设置.",
        "正在检查 bob 的上架设置.",
        "正在检查 bob 的推荐设置.",
        "bob 没有可推荐的宝贝或没有可用的推荐位.",
        "bob 检查完毕.\r\n",
    };
    // Each account's lines are complete before the next account's begin, and only the completion
    // line ends in CRLF.
    EXPECT_EQ(forced.runLog(), expectedLog);
    const std::vector<std::string> expectedStatus = {
        "   alice 正在登录...", "   alice 正在检查需要上架的宝贝...", "   alice 正在检查需要推荐的宝贝...",
        "   bob 正在登录...",   "   bob 正在检查需要上架的宝贝...",   "   bob 正在检查需要推荐的宝贝...",
    };
    // Status lines carry three leading spaces and follow the same per-account order as the run
    // log.
    EXPECT_EQ(forced.statuses(), expectedStatus);
    EXPECT_EQ(forced.passDoneCount(), 1);
    // Names only: the password never leaves the worker.
    const std::vector<std::string> users = {"alice", "bob"};
    EXPECT_EQ(forced.currentUsers(), users);

    // One row per account, handed to the host as written.
    const auto rows = home.execLog();
    // ASSERT stops the test before the loop below indexes past the end of either log.
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(forced.execLog().size(), 2u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].username, users[i]);
        EXPECT_EQ(rows[i].remark, "上架 0 件,推荐 0 件,您没有使用自动评价功能");
        // With nothing relisted, the row stays unflagged.
        EXPECT_FALSE(rows[i].executed);
        EXPECT_EQ(rows[i].executedAt, passTime() + 2 * kMinute);
        // The host receives the same row ids that the data file holds, which ties each host entry
        // to its stored row.
        EXPECT_EQ(forced.execLog()[i].id, rows[i].id);
    }
    // Both accounts are stamped with the forced pass's time, bob's corrected stamp included.
    EXPECT_EQ(home.account("alice").date("LastExcute"), passTime() + 2 * kMinute);
    EXPECT_EQ(home.account("bob").date("LastExcute"), passTime() + 2 * kMinute);
    EXPECT_EQ(sim.account("alice").at("logins"), 1);
    EXPECT_EQ(sim.account("bob").at("logins"), 1);
}

// Table-driven: one account, carol, gets each case's windows, stamp, interval and forced flag, and
// the test checks whether she was worked and what LastExcute ends up as.
TEST(Pass, TimeWindowsAndIntervalDecideWhoIsWorked) {
    const store::DateTime day = makeDateTime(2024, 11, 15);
    // Combines the test day with a time of day, e.g. at(8, 0, 1) is 2024-11-15 08:00:01.
    auto at = [day](int h, int m, int s = 0, int ms = 0) {
        return day + makeDateTime(1899, 12, 30, h, m, s, ms).timeOfDay();
    };
    // These cases show that a window excludes both ends (08:00 and 12:00 are out, 08:00:01 is in)
    // and that a window whose start is later than its end wraps past midnight (22:00–02:00 covers
    // 23:00 and 01:00 but not 12:00).
    const auto morning = windows({{timeOfDay(8, 0), timeOfDay(12, 0)}});
    // Interval cases: a stamp at 08:30 with a 30-minute interval is due at exactly 09:00, while
    // 08:30:00.001 misses by 1 ms. A future stamp blocks a scheduled pass, and it is rewritten to
    // now only when now falls inside a window. A forced pass ignores windows and future stamps
    // alike.
    struct Case {
        const char* name;
        Columns windows;
        store::DateTime now;
        std::optional<store::DateTime> last; // null LastExcute when empty
        long long interval;
        bool forced;
        bool worked;
        std::optional<store::DateTime> lastAfter; // unchanged when empty
    } cases[] = {
        {"at the start of the window", morning, at(8, 0), std::nullopt, 0, false, false, std::nullopt},
        {"a second into the window", morning, at(8, 0, 1), std::nullopt, 0, false, true, at(8, 0, 1)},
        {"at the end of the window", morning, at(12, 0), std::nullopt, 0, false, false, std::nullopt},
        {"window across midnight, late", windows({{timeOfDay(22, 0), timeOfDay(2, 0)}}), at(23, 0),
         std::nullopt, 0, false, true, at(23, 0)},
        {"window across midnight, early", windows({{timeOfDay(22, 0), timeOfDay(2, 0)}}), at(1, 0),
         std::nullopt, 0, false, true, at(1, 0)},
        {"window across midnight, midday", windows({{timeOfDay(22, 0), timeOfDay(2, 0)}}), at(12, 0),
         std::nullopt, 0, false, false, std::nullopt},
        {"three empty windows", windows(), at(9, 0), std::nullopt, 0, false, false, std::nullopt},
        {"three empty windows, forced", windows(), at(9, 0), std::nullopt, 0, true, true, at(9, 0)},
        {"interval exactly elapsed", morning, at(9, 0), at(8, 30), 30, false, true, at(9, 0)},
        {"interval one ms short", morning, at(9, 0), at(8, 30, 0, 1), 30, false, false, std::nullopt},
        {"interval 0", morning, at(9, 0), at(9, 0), 0, false, true, at(9, 0)},
        {"last execution ahead", morning, at(9, 0), at(9, 1), 0, false, false, at(9, 0)},
        {"last execution ahead, forced", morning, at(9, 0), at(9, 1), 0, true, true, at(9, 0)},
        {"last execution ahead, outside the windows", morning, at(13, 0), at(13, 1), 0, false, false,
         std::nullopt},
    };

    // carol is added without window columns; each case writes them itself, so no case depends on
    // the one before it.
    SimProgram sim(scenario({shop("carol", "pw")}));
    PassHome home(sim.port());
    home.addAccount("carol", "pw", relisting({}, 5));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value last = c.last ? toValue(*c.last) : Value();
        // There is no WHERE clause because carol is the only row; each case resets the stamp and
        // interval it reads.
        home.db().execute("UPDATE users SET LastExcute = ?, goods_up_timeout = ?", {last, c.interval});
        // ASSERT because every later expectation would otherwise judge the previous case's
        // windows.
        ASSERT_TRUE(store::Accounts(home.db()).setColumns("carol", c.windows));
        TestClock clock(c.now);
        RecordingHost host;
        home.runPass(host, clock, c.forced);
        // The start line and the completion line are counted separately, so an account started but
        // not finished would show up as a mismatch.
        EXPECT_EQ(host.countRunLog("正在检查 carol 的设置."), c.worked ? 1 : 0);
        EXPECT_EQ(workedAccounts(host).size(), c.worked ? 1u : 0u);
        const store::Row row = home.account("carol");
        // The stamp must take the expected new value; failing that, it keeps the case's starting
        // stamp; failing that, it is still null.
        if (c.lastAfter)
            EXPECT_EQ(row.date("LastExcute"), *c.lastAfter);
        else if (c.last)
            EXPECT_EQ(row.date("LastExcute"), *c.last);
        else
            EXPECT_TRUE(row.isNull("LastExcute"));
        // Each pass ends exactly once, whether or not carol was worked.
        EXPECT_EQ(host.passDoneCount(), 1);
    }
}

// Two rows whose names are blank or whitespace-only sit between alice and bob. The pass deletes
// them, and bob, the row after them, is still worked.
TEST(Pass, BlankNamesAreDeletedAndTheNextRowIsWorked) {
    SimProgram sim(scenario({shop("alice", "pw-a"), shop("bob", "pw-b")}));
    PassHome home(sim.port());
    home.addAccount("alice", "pw-a", relisting({}, 5));
    home.insertRawAccount("  \t", "x");
    home.insertRawAccount("", "y");
    home.addAccount("bob", "pw-b", relisting({}, 5));
    TestClock clock(passTime());
    RecordingHost host;
    home.runPass(host, clock, true);
    EXPECT_EQ(home.accountNames(), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(workedAccounts(host), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(home.execLog().size(), 2u);
}

TEST(Pass, FailedLoginIsRecordedAndTheNextAccountLogsInOnTheSameSession) {
    SimProgram sim(scenario({shop("alice", "right"), shop("bob", "pw-b", stockItems("b", 1, 1))}));
    PassHome home(sim.port());
    // alice's stored password is wrong, so her login fails. bob has one stock item in category 1
    // for the next login to relist.
    home.addAccount("alice", "wrong", relisting({1}, 5));
    home.addAccount("bob", "pw-b", relisting({1}, 5));
    // Kept so the test can show that a failed login leaves the stamp untouched.
    const store::DateTime aliceLast = home.account("alice").date("LastExcute");
    TestClock clock(passTime());
    RecordingHost host;
    home.runPass(host, clock, true);

    // The marketplace answered the post with its login page and its own words: the reason shows
    // them, the next step, and where the answer is kept.
    const std::string failure =
        "登录失败！请检查您的用户名、密码或网络: 淘宝的回答：“您输入的密码和账户名不匹配，请重新输入。” "
        "请核对这个账号的旺旺名和密码（密码可用“修改密码”改正），然后再试。（应答已保存在 "
        "Log/alice/Login.htm）";
    const auto rows = home.execLog();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].username, "alice");
    // The remark quotes the marketplace's own answer and names the file where the response page
    // was saved.
    EXPECT_EQ(rows[0].remark, failure);
    // Unlike the zero-item rows of a worked account, a failed-login row is flagged.
    EXPECT_TRUE(rows[0].executed);
    // The run-log line is the account name, a space and the remark.
    EXPECT_EQ(host.countRunLog("alice " + rows[0].remark), 1); // every failed login is in the run log
    EXPECT_EQ(rows[1].username, "bob");
    EXPECT_EQ(rows[1].remark, "上架 1 件,推荐 0 件,您没有使用自动评价功能");
    EXPECT_TRUE(rows[1].executed);
    const auto statuses = host.statuses();
    // The status line is three spaces and the name followed directly by the remark, with no space
    // between them.
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "   alice" + rows[0].remark), statuses.end());

    // Because the stamp is unchanged, the next scheduled pass finds alice due again.
    EXPECT_EQ(home.account("alice").date("LastExcute"), aliceLast); // tried again next pass
    EXPECT_EQ(home.account("bob").date("LastExcute"), passTime());
    EXPECT_EQ(workedAccounts(host), std::vector<std::string>{"bob"});
    // The simulator counts no login for the rejected password.
    EXPECT_EQ(sim.account("alice").at("logins"), 0);
    EXPECT_EQ(sim.account("bob").at("logins"), 1);
    // bob's one item goes on sale after alice's failure, which shows that his login held on the
    // shared session.
    EXPECT_EQ(sim.account("bob").at("onSale").size(), 1u); // the second login holds
}

// An execution-log row the data file refuses costs the row, not the pass: the reason reaches the
// run log and the account is still stamped and finished; a log without the flag column keeps the
// row unflagged and says why.
TEST(Pass, ExecutionLogFailuresReachTheRunLogAndThePassGoesOn) {
    // Each case drops the fixture's ExcLog table. With a null execLogTable no table replaces it
    // and the insert fails; otherwise the table is recreated without isExec, so the row is written
    // but its flag is not.
    struct Case {
        const char* name;
        const char* execLogTable; // null: no ExcLog at all
        const char* runLogLine;
        std::size_t rows;
    } cases[] = {
        {"no log table", nullptr, "alice 执行记录未能写入：no such table: ExcLog", 0},
        {"log without the flag",
         "CREATE TABLE ExcLog (ID INTEGER PRIMARY KEY AUTOINCREMENT, ExceuteDateTime REAL, username TEXT, "
         "Remark TEXT)",
         "alice 执行记录的标记未能写入：no such column: isExec", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimProgram sim(scenario({shop("alice", "pw-a", stockItems("a", 1, 1))}));
        PassHome home(sim.port());
        home.addAccount("alice", "pw-a", relisting({1}, 5));
        // Dropping first means both cases start from the same missing table.
        home.db().exec("DROP TABLE ExcLog");
        if (c.execLogTable)
            home.db().exec(c.execLogTable);
        TestClock clock(passTime());
        RecordingHost host;
        home.runPass(host, clock, true);

        // The failure text reaches the run log once, and the host gets only the rows that were
        // actually written: 0 or 1.
        EXPECT_EQ(host.countRunLog(c.runLogLine), 1);
        EXPECT_EQ(host.execLog().size(), c.rows);
        // The account is still finished, stamped and has its item relisted despite the log
        // failure.
        EXPECT_EQ(workedAccounts(host), std::vector<std::string>{"alice"});
        EXPECT_EQ(home.account("alice").date("LastExcute"), passTime());
        EXPECT_EQ(sim.account("alice").at("onSale").size(), 1u);
    }
}

// Checks, for each combination of rating on or off, tip on or off and items relisted, the remark
// wording, the row flag, and whether a balloon tip is shown.
TEST(Pass, RemarksFlagsAndBalloons) {
    struct Case {
        const char* name;
        bool rating;
        bool tip;
        int items; // relisted
        const char* remark;
        bool flag;
        bool balloon;
    } cases[] = {
        {"c1", false, true, 0, "上架 0 件,推荐 0 件,您没有使用自动评价功能", false, false},
        {"c2", true, true, 2, "上架 2 件,推荐 0 件,评价 0 件", true, true},
        {"c3", true, false, 2, "上架 2 件,推荐 0 件,评价 0 件", true, false},
        {"c4", true, true, 0, "上架 0 件,推荐 0 件,评价 0 件", false, false},
        {"c5", false, true, 3, "上架 3 件,推荐 0 件,您没有使用自动评价功能", true, true},
    };
    // One shop per case, named after the case and stocked with that case's item count in category
    // 1. The relisting limit of 10 lets every item go.
    std::vector<nlohmann::json> shops;
    for (const auto& c : cases)
        shops.push_back(shop(c.name, "pw", stockItems(c.name, c.items, 1)));
    SimProgram sim(scenario(shops));
    PassHome home(sim.port());
    for (const auto& c : cases)
        home.addAccount(c.name, "pw",
                        join(relisting({1}, 10), {{"AutoComment", Value(c.rating ? 1LL : 0LL)},
                                                  {"ShowInfoTip", Value(c.tip ? 1LL : 0LL)}}));
    TestClock clock(passTime());
    RecordingHost host;
    home.runPass(host, clock, true);

    const auto rows = home.execLog();
    // Rows come out in account order, which is the order of the cases.
    ASSERT_EQ(rows.size(), std::size(cases));
    const auto tips = host.tips();
    // Advances only for balloon cases, so the tips must arrive in case order; the final check
    // proves no extra tips were shown.
    std::size_t tip = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        EXPECT_EQ(rows[i].username, name);
        EXPECT_EQ(rows[i].remark, c.remark);
        EXPECT_EQ(rows[i].executed, c.flag);
        EXPECT_EQ(host.countRunLog("正在检查 " + name + " 的评价设置."), c.rating ? 1 : 0);
        const std::string tipLine =
            name + " 本次上架 " + std::to_string(c.items) + " 件,推荐 0 件,评价 0 件.";
        EXPECT_EQ(host.countRunLog(tipLine), c.balloon ? 1 : 0);
        if (c.balloon) {
            ASSERT_LT(tip, tips.size());
            EXPECT_EQ(tips[tip].title, "亲爱的 " + name);
            // The tip text uses CRLF between its three lines, and the last line follows the rating
            // setting. Each tip hides after 4000 ms.
            EXPECT_EQ(tips[tip].text, "上架 " + std::to_string(c.items) + " 件\r\n推荐 0 件\r\n" +
                                          (c.rating ? "评价 0 件" : "您没有使用自动评价功能"));
            EXPECT_EQ(tips[tip].hideMs, 4000);
            ++tip;
        }
    }
    EXPECT_EQ(tip, tips.size());
}

// alice has three stock items and rating turned on. A stop requested as her relisting check begins
// must end the pass with no row, no stamp, no later chore and nothing for bob.
TEST(Pass, StopDuringAChoreLeavesNoRowNoStampAndStillEnds) {
    SimProgram sim(scenario({shop("alice", "pw-a", stockItems("a", 3, 1)), shop("bob", "pw-b")}));
    PassHome home(sim.port());
    home.addAccount("alice", "pw-a", join(relisting({1, 2}, 5), {{"AutoComment", Value(1LL)}}));
    home.addAccount("bob", "pw-b", relisting({}, 5));
    const store::DateTime aliceLast = home.account("alice").date("LastExcute");
    TestClock clock(passTime());
    RecordingHost host;
    automation::AccountPass* running = nullptr;
    // Uses the worker pointer that the runPass callback stored, so that callback has to run before
    // this run-log line is produced.
    host.onRunLog = [&running](const std::string& line) {
        if (line == "正在检查 alice 的上架设置.")
            running->requestStop();
    };
    home.runPass(host, clock, true, [&running](automation::AccountPass& worker) { running = &worker; });

    // The pass still reports its end once, even though it was stopped.
    EXPECT_EQ(host.passDoneCount(), 1);
    EXPECT_TRUE(home.execLog().empty());
    EXPECT_TRUE(host.execLog().empty());
    EXPECT_EQ(home.account("alice").date("LastExcute"), aliceLast);
    EXPECT_EQ(host.countRunLog("的评价设置."), 0);
    EXPECT_EQ(host.countRunLog("的推荐设置."), 0);
    EXPECT_EQ(host.countRunLog("成功上架"), 0);
    EXPECT_EQ(host.countRunLog("bob"), 0);
    // The warehouse request was cancelled before it left.
    const auto alice = sim.account("alice");
    // All three items are still in the warehouse, and the simulator counted no warehouse read.
    EXPECT_EQ(alice.at("warehouse").size(), 3u);
    EXPECT_EQ(alice.at("stockGets")[1], 0);
}

// A wrong key keeps the data file closed. Port 0 is enough because no marketplace is contacted,
// and the worker is driven directly with start and join.
TEST(Pass, DataFileThatCannotBeOpenedIsReportedToTheHost) {
    PassHome home(0);
    const store::Settings settings(home.dir() / store::Settings::FileName);
    automation::PassConfig config = automation::passConfigFor(home.dir(), settings);
    config.key = "not the key";
    RecordingHost host;
    automation::AccountPass worker(config, host);
    worker.start();
    worker.join();

    // The text the window shows when it cannot open the file at start-up.
    const std::string message = store::openDataFile(home.dir(), config.key).error;
    // Guards against both sides being empty and so matching trivially.
    ASSERT_NE(message, "");
    EXPECT_EQ(host.runLog(), std::vector<std::string>{message});
    EXPECT_EQ(host.statuses(), std::vector<std::string>{"   " + message});
    EXPECT_EQ(host.passDoneCount(), 1);
    EXPECT_TRUE(host.execLog().empty());
}

// Swaps in a GatePacer through makePacer so the worker blocks at its first pause, letting the test
// inspect it mid-pass.
TEST(Pass, ATestPacerHoldsTheWorkerAtAPause) {
    PassHome home(0);
    home.addAccount("alice", "pw-a", relisting({}, 5));
    const store::Settings settings(home.dir() / store::Settings::FileName);
    automation::PassConfig config = automation::passConfigFor(home.dir(), settings);
    test::GatePacer* gate = nullptr;
    // gate is filled in when the worker builds its pacer; the test reads it only after start.
    config.makePacer = [&gate](market::StopSignal&) {
        auto pacer = std::make_unique<test::GatePacer>();
        gate = pacer.get();
        return pacer;
    };
    RecordingHost host;
    automation::AccountPass worker(config, host);
    // Run once so that join returns after a single pass.
    worker.setRunOnce(true);
    worker.start();
    gate->waitUntilHeld();

    EXPECT_TRUE(worker.running());
    EXPECT_EQ(host.runLog(), std::vector<std::string>{"正在检查 alice 的设置."});
    EXPECT_EQ(worker.pauseCount(), 1);
    // The first pause comes right after the settings line and asks for 800 ms.
    EXPECT_EQ(worker.pausedMsRequested(), 800);

    // Releasing the gate lets the pass go on to a login that fails against the closed port.
    gate->open();
    worker.join();
    EXPECT_EQ(host.passDoneCount(), 1);
    // No marketplace answers on the closed port: the login fails and is recorded.
    ASSERT_EQ(host.execLog().size(), 1u);
    EXPECT_EQ(host.execLog().front().username, "alice");
}

// A stop during any chore cancels the request in flight; the chore then ends without saying
// anything of the shop (no "读取宝贝列表失败(n):request stopped", no "没有可上架的宝贝" for warehouses
// that still hold items), and the pass ends as a stopped pass: the account's row keeps what was done
// before the stop, marked "；中途停止", and one line says so; no stamp, no next account.
TEST(Pass, StopInAnyChoreEndsItWithoutFurtherMessages) {
    // Stops alice's pass at a chosen point in relisting, rating or the showcase check. After the
    // stop line exactly one summary line may follow, the row must hold what was done before the
    // stop, and bob must never be worked.
    struct Case {
        const char* chore;
        std::string stopAt;                     // the run-log line after which the stop comes
        std::vector<std::string> statusesAfter; // what the step that made that line still shows
        std::string remark;                     // of the account's row: what was done before
    } cases[] = {
        {"relisting, between two categories",
         "alice 仓库(1)成功上架",
         {"   alice 仓库(1)成功上架 1 件."},
         "上架 1 件,推荐 0 件,评价 0 件；中途停止"},
        {"rating, reading the sold trades",
         "正在检查 alice 的评价设置.",
         {},
         "上架 2 件,推荐 0 件,评价 0 件；中途停止"},
        {"showcase, reading what is in it",
         "alice 正在核对推荐...",
         {},
         "上架 2 件,推荐 0 件,评价 1 件；中途停止"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chore);
        // alice holds one stock item in each of categories 1 and 2, one item on sale, a showcase
        // with two empty slots, and one sold trade to rate, so every chore has work to do.
        nlohmann::json alice =
            shop("alice", "pw-a",
                 nlohmann::json::array({stockItem("11", "一号", 3, 1), stockItem("21", "二号", 3, 2)}));
        alice["onSale"] = nlohmann::json::array(
            {{{"id", "31"}, {"title", "在售"}, {"quantity", 1}, {"listed", "2024-10-01 08:00:00"}}});
        alice["showcase"] = {{"slots", 2}, {"items", nlohmann::json::array()}};
        alice["sold"] = nlohmann::json::array(
            {{{"tradeId", "81"}, {"buyer", "买家"}, {"items", {{{"id", "41"}, {"title", "已售"}}}}}});
        SimProgram sim(scenario({alice, shop("bob", "pw-b", stockItems("b", 1, 1))}));
        PassHome home(sim.port());
        home.addAccount("alice", "pw-a",
                        join(relisting({1, 2}, 5), {{"AutoComment", Value(1LL)},
                                                    {"CommentType", Value(1LL)},
                                                    {"Recommend_Option", Value(1LL)}}));
        home.addAccount("bob", "pw-b", relisting({1}, 5));
        const store::DateTime aliceLast = home.account("alice").date("LastExcute");
        TestClock clock(passTime());
        RecordingHost host;
        automation::AccountPass* running = nullptr;
        std::size_t statusesAtStop = 0;
        host.onRunLog = [&](const std::string& line) {
            // Matches the stop line as a prefix and only once; the stopRequested check keeps later
            // lines with the same prefix from stopping again and overwriting statusesAtStop.
            if (line.find(c.stopAt) == 0 && !running->stopRequested()) {
                running->requestStop();
                // Records how many statuses were seen at the stop, so only the ones shown after it
                // are compared below.
                statusesAtStop = host.statuses().size();
            }
        };
        home.runPass(host, clock, true, [&running](automation::AccountPass& worker) { running = &worker; });

        const std::vector<std::string> log = host.runLog();
        const auto stop = std::find_if(log.begin(), log.end(),
                                       [&](const std::string& line) { return line.find(c.stopAt) == 0; });
        ASSERT_NE(stop, log.end()) << "the chore never came to its stop point";
        // The summary line adds "；中途停止" to the remark; e.g. a stop between the two categories
        // gives 上架 1 件.
        EXPECT_EQ(std::vector<std::string>(stop + 1, log.end()),
                  std::vector<std::string>{"alice 的检查中途停止，已做的记入执行记录：" + c.remark + "\r\n"});
        const std::vector<std::string> statuses = host.statuses();
        // Only the relisting case expects a status after the stop: the step that logged the line
        // still reports its count.
        EXPECT_EQ(
            std::vector<std::string>(statuses.begin() + static_cast<long>(statusesAtStop), statuses.end()),
            c.statusesAfter);
        EXPECT_EQ(host.passDoneCount(), 1);
        const std::vector<store::ExecLogEntry> rows = home.execLog();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].username, "alice");
        EXPECT_EQ(rows[0].remark, c.remark);
        EXPECT_TRUE(rows[0].executed);
        // The stopped pass leaves no stamp and never logs in bob.
        EXPECT_EQ(home.account("alice").date("LastExcute"), aliceLast);
        EXPECT_EQ(sim.account("bob").at("logins"), 0);
    }
}

// A failed login is not tried again at every tick: a scheduled pass leaves the account alone for 5
// minutes, then 10, ... at most its interval; a forced pass tries it anyway, and LastExcute stays.
TEST(Pass, FailedLoginWaitsBeforeTheNextScheduledTry) {
    // A single Scheduler shared by every runPass call keeps the login-retry wait between passes.
    // Interval 60 lets waits of 5, 10 and 20 minutes stand uncapped.
    SimProgram sim(scenario({shop("alice", "right")}));
    PassHome home(sim.port());
    home.addAccount("alice", "wrong", join(relisting({1}, 5), {{"goods_up_timeout", Value(60LL)}}),
                    passTime() - std::chrono::hours(24));
    const store::DateTime last = home.account("alice").date("LastExcute");
    automation::Scheduler scheduler;
    RecordingHost host;
    struct Step {
        int minutes; // after the first pass
        bool forced;
        bool tried;
    } steps[] = {
        {0, false, true},   // fails: waits 5 minutes
        {4, false, false},  //
        {5, false, true},   // fails again: waits 10 minutes from here
        {14, false, false}, //
        {14, true, true},   // a forced pass ignores the wait; the third failure waits 20 minutes
        {33, false, false}, //
        {34, false, true},  //
    };
    // A cumulative count, because the same host collects the run log across all the steps.
    int tries = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("minute " + std::to_string(step.minutes) + (step.forced ? ", forced" : ""));
        TestClock clock(passTime() + step.minutes * kMinute);
        // No worker callback is passed; the shared scheduler is what links the steps.
        home.runPass(host, clock, step.forced, {}, &scheduler);
        tries += step.tried ? 1 : 0;
        EXPECT_EQ(host.countRunLog("正在检查 alice 的设置."), tries);
        EXPECT_EQ(home.execLog().size(), static_cast<std::size_t>(tries));
    }
    // Even after four tries, the failed logins never stamp the account.
    EXPECT_EQ(home.account("alice").date("LastExcute"), last);
    // Each failed login's run-log line says when the next scheduled try may come.
    EXPECT_EQ(host.countRunLog("下次自动登录不早于 " + store::formatDateTime(passTime() + 5 * kMinute)), 1);
}
