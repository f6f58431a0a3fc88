/*
 * Runs the command-line front end's activity, log and stats commands against a home built by
 * SetUp. That home holds an execution log of three passes: the oldest has only its remark, and the
 * two newer ones also have rows in the activity record. The tests check listing order and filters,
 * the day bounds of --until, CSV and workbook output, per-day statistics that fall back on
 * remarks, usage errors, failed output and ActivityKeepDays trimming. Every command gets --home
 * and the fixture's fixed clock, so times and the stats window are the same on each run.
 */
#include "TempDir.h"

#include "Cli.h"
#include "store/ActivityLog.h"
#include "store/Csv.h"
#include "store/DataFile.h"
#include "store/ExecLog.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vendrel;
using store::ActivityEntry;
using store::makeDateTime;
using test::TempDir;

namespace {

// The data file's key, handed to initDataFile and to every Database::open.
constexpr const char* kKey = "mirrowfenbak";

class FixedClock : public store::Clock {
public:
    // 2024-05-06 07:08:09: the default stats window, 2024-04-07 to 2024-05-06, ends on this day.
    store::DateTime now() const override { return makeDateTime(2024, 5, 6, 7, 8, 9); }
};

struct Result {
    int status;
    std::string out;
    std::string err;
};

} // namespace

// A home with three passes of two shops: one before the record existed (its remark only), two with
// their rows in the record.
class ActivityCommands : public testing::Test {
protected:
    // Ids follow from this order: the remark-only pass is log 1, shop's pass log 2, Shop's pass
    // log 3. Activity rows 1 to 3 belong to log 2, and rows 4 and 5 belong to log 3.
    void SetUp() override {
        ASSERT_TRUE(store::initDataFile(m_home.path(), kKey));
        auto db = store::Database::open(store::chooseDataFile(m_home.path()), kKey);
        store::ExecLog log(*db);
        // A log row with no activity rows, so stats must take this pass's counts from the remark
        // text.
        log.writeExecLog("shop", "上架 4 件,推荐 0 件,评价 1 件", true, makeDateTime(2024, 5, 1, 9));
        // The tab inside the second title must come out as a space in the listing, so that each
        // row's columns stay tab-separated.
        pass(*db, "shop", makeDateTime(2024, 5, 5, 9),
             {ActivityEntry::relisted(1, "1001", "羊毛大衣", "3", false),
              ActivityEntry::relisted(5, "1002", "纯棉\t衬衫", "999", true),
              ActivityEntry::rated("T1", "茶具", "谢谢,欢迎再来")},
             "上架 2 件,推荐 0 件,评价 1 件");
        // Shop differs from shop only in letter case; the filters must keep them apart.
        pass(*db, "Shop", makeDateTime(2024, 5, 6, 7),
             {ActivityEntry::recommended("2001", "保温杯", false), ActivityEntry::withdrawn("2002", "茶壶")},
             "上架 0 件,推荐 1 件,评价 0 件");
    }

    static void pass(store::Database& db, const std::string& account, store::DateTime at,
                     std::vector<ActivityEntry> done, const std::string& remark) {
        // The log row and its activity rows go in one transaction, and the rows carry the log
        // row's id, which the listing prints as its second column.
        db.transaction([&] {
            const long long id = store::ExecLog(db).writeExecLog(account, remark, true, at).id;
            // Account and time are stamped on each entry here, so the factory calls need not
            // repeat them.
            for (auto& e : done) {
                e.account = account;
                e.doneAt = at;
            }
            store::ActivityLog(db).append(id, done);
        });
    }

    Result run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", m_home.path().string()});
        std::istringstream in;
        std::ostringstream out, err;
        const int status = cli::runCli(args, in, out, err, m_clock);
        return {status, out.str(), err.str()};
    }

    // Splits on newlines; a final newline adds no empty element, so back() is the last printed
    // line.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

    TempDir m_home;
    FixedClock m_clock;
};

TEST_F(ActivityCommands, ListsTheRecordNewestFirstWithItsFilters) {
    // Newest first by id; the bool given to relisted prints as 是 or 否, and a final line gives the
    // count.
    const Result all = run({"activity"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(lines(all.out), (std::vector<std::string>{
                                  "5\t3\t2024-05-06 07:00:00\tShop\t取消推荐\t\t2002\t茶壶\t\t\t\t",
                                  "4\t3\t2024-05-06 07:00:00\tShop\t推荐\t\t2001\t保温杯\t\t\t\t",
                                  "3\t2\t2024-05-05 09:00:00\tshop\t评价\t\t\t茶具\t\t\tT1\t谢谢,欢迎再来",
                                  "2\t2\t2024-05-05 09:00:00\tshop\t上架\t5\t1002\t纯棉 衬衫\t999\t是\t\t",
                                  "1\t2\t2024-05-05 09:00:00\tshop\t上架\t1\t1001\t羊毛大衣\t3\t否\t\t",
                                  "当前共列出 5 条记录",
                              }));

    // Gathers the first column, the record id, of every line that has a tab; the count line has
    // none and is skipped.
    const auto ids = [this](std::vector<std::string> args) {
        args.insert(args.begin(), "activity");
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string listed;
        for (const std::string& line : lines(r.out))
            if (line.find('\t') != std::string::npos)
                listed += line.substr(0, line.find('\t')) + " ";
        return listed;
    };
    // --account matches letter case exactly: shop and Shop get separate sets.
    EXPECT_EQ(ids({"--account", "shop"}), "3 2 1 ");
    EXPECT_EQ(ids({"--account", "Shop"}), "5 4 ");
    EXPECT_EQ(ids({"--kind", "relist"}), "2 1 ");
    EXPECT_EQ(ids({"--kind", "withdraw", "--account", "Shop"}), "5 ");
    // --since takes its whole day from midnight, so the 07:00 pass of 2024-05-06 is in.
    EXPECT_EQ(ids({"--since", "2024-05-06"}), "5 4 ");
    // --until 2024-05-05 keeps the 09:00 rows of that day and drops the 05-06 ones.
    EXPECT_EQ(ids({"--until", "2024-05-05"}), "3 2 1 "); // the whole day
    EXPECT_EQ(ids({"--since", "2024-05-05", "--until", "2024-05-05", "--kind", "rate"}), "3 ");
    // The remark-only pass of 2024-05-01 has no record rows, so a bound before 05-05 lists
    // nothing.
    EXPECT_EQ(ids({"--until", "2024-05-04"}), "");
}

// --until takes the whole of its day and nothing of the next: the last millisecond before
// midnight is in, midnight itself is not.
TEST_F(ActivityCommands, UntilEndsAtTheMidnightAfterItsDay) {
    {
        auto db = store::Database::open(store::chooseDataFile(m_home.path()), kKey);
        // 23:59:59.999 is as close to midnight as a millisecond allows, so it tests the very edge
        // of the day.
        pass(*db, "edge", makeDateTime(2024, 5, 6, 23, 59, 59, 999),
             {ActivityEntry::withdrawn("3001", "last of the day")}, "上架 0 件,推荐 0 件,评价 0 件");
        pass(*db, "edge", makeDateTime(2024, 5, 7, 0, 0, 0), {ActivityEntry::withdrawn("3002", "midnight")},
             "上架 0 件,推荐 0 件,评价 0 件");
    }
    // Takes the four characters after the first tab followed by 300, that is the item id, to show
    // which item came through.
    const auto items = [this](const std::vector<std::string>& days) {
        std::vector<std::string> args = {"activity", "--account", "edge"};
        args.insert(args.end(), days.begin(), days.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string listed;
        for (const std::string& line : lines(r.out))
            if (line.find('\t') != std::string::npos)
                listed += line.substr(line.find("\t300") + 1, 4) + " ";
        return listed;
    };
    EXPECT_EQ(items({"--until", "2024-05-06"}), "3001 ");
    EXPECT_EQ(items({"--since", "2024-05-07"}), "3002 ");
    // With both days given, both items appear, newest first.
    EXPECT_EQ(items({"--since", "2024-05-06", "--until", "2024-05-07"}), "3002 3001 ");
}

// Output that does not reach its file is no success: a full disk ends the command with 1 and a
// message, not 0 and a file cut short.
TEST_F(ActivityCommands, OutputThatCannotBeWrittenIsAFailure) {
    // /dev/full opens normally but fails every write for lack of space, which is the case these
    // commands must report.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"activity", "--csv"},
                                               {"activity"},
                                               {"log", "--all", "--csv"},
                                               {"stats"},
                                               {"account", "list"}}) {
        SCOPED_TRACE(command.front());
        std::vector<std::string> args = {"--home", m_home.path().string()};
        args.insert(args.end(), command.begin(), command.end());
        std::istringstream in;
        // A fresh stream for each command, so one command's failed stream state does not carry
        // over to the next.
        std::ofstream full("/dev/full");
        ASSERT_TRUE(full.is_open());
        std::ostringstream err;
        // Output goes straight into the full device; the exit status must be 1, not 0.
        EXPECT_EQ(cli::runCli(args, in, full, err, m_clock), 1);
        EXPECT_NE(err.str().find("the output could not be written"), std::string::npos) << err.str();
    }
}

TEST_F(ActivityCommands, CsvHasTheMarkTheHeaderAndTheFilter) {
    const Result r = run({"activity", "--csv", "--kind", "rate"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The CSV starts with the byte order mark, ends lines with CRLF and quotes any field holding a
    // comma, such as the remark text.
    EXPECT_EQ(r.out,
              std::string(store::kCsvByteOrderMark) +
                  "编号,执行记录编号,时间,用户名,操作,仓库,宝贝编号,宝贝标题,件数,件数为999,交易编号,评语\r\n"
                  "3,2,2024-05-05 09:00:00,shop,评价,,,茶具,,,T1,\"谢谢,欢迎再来\"\r\n");

    const Result log = run({"log", "--all", "--csv"});
    ASSERT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(log.out, std::string(store::kCsvByteOrderMark) +
                           "编号,时间,用户名,事件\r\n"
                           "3,2024-05-06 07:00:00,Shop,\"上架 0 件,推荐 1 件,评价 0 件\"\r\n"
                           "2,2024-05-05 09:00:00,shop,\"上架 2 件,推荐 0 件,评价 1 件\"\r\n"
                           "1,2024-05-01 09:00:00,shop,\"上架 4 件,推荐 0 件,评价 1 件\"\r\n");
    // Option order does not change the output.
    EXPECT_EQ(run({"log", "--csv", "--all"}).out, log.out);
    EXPECT_EQ(lines(run({"log"}).out).back(), "当前共列出 3 条记录");
}

// What another program reads from the workbook: openpyxl, through tests/cli/ReadXlsx.py.
std::vector<std::string> readXlsx(const std::filesystem::path& file) {
    // The path is single-quoted for the shell, and stderr joins the pipe, so any reader error
    // shows up among the compared lines.
    const std::string command =
        std::string(VENDREL_PYTHON) + " " + VENDREL_READ_XLSX + " '" + file.string() + "' 2>&1";
    std::vector<std::string> out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // A single explanatory line makes the comparison fail with a readable reason.
    if (!pipe)
        return {"popen failed"};
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    // pclose returns the wait status; anything but 0 is appended as a last line so the comparison
    // fails.
    const int status = ::pclose(pipe);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    if (status != 0)
        out.push_back("reader exit status " + std::to_string(status));
    return out;
}

TEST_F(ActivityCommands, WorkbookKeepsLongIdsAsTextAndTypesTheOtherCells) {
    {
        auto db = store::Database::open(store::chooseDataFile(m_home.path()), kKey);
        // Two 16-digit item ids a spreadsheet's double would make equal, and a 19-digit trade id.
        pass(*db, "店铺", makeDateTime(2024, 5, 7, 8, 30, 15),
             {ActivityEntry::relisted(2, "1234567890123456", "H&M风格 T恤", "12", false),
              ActivityEntry::relisted(2, "1234567890123457", "=1+1", "无", true),
              ActivityEntry::rated("2345678901234567890", "茶具", "好评,谢谢")},
             "上架 2 件,推荐 0 件,评价 1 件");
    }
    const std::filesystem::path file = m_home.path() / "活动.xlsx";
    const Result r = run({"activity", "--account", "店铺", "--xlsx", file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // With --xlsx the rows go to the workbook, so standard output stays empty.
    EXPECT_EQ(r.out, "");
    // One line of the reader's: the cells joined by tabs.
    const auto row = [](std::initializer_list<std::string> cells) {
        std::string line;
        for (const std::string& cell : cells)
            line += (line.empty() ? "" : "\t") + cell;
        return line;
    };
    // Sheet name, frozen pane, a filter over the header and three rows (A1:L4 for 12 columns), a
    // bold header, then each row as type:value. Empty cells read as none, the piece count 12 as a
    // number, 无 as text, and =1+1 as text rather than a formula.
    const std::vector<std::string> expected = {
        "sheet 操作明细",
        "freeze A2",
        "filter A1:L4",
        "bold True",
        row({"str:编号", "str:执行记录编号", "str:时间", "str:用户名", "str:操作", "str:仓库", "str:宝贝编号",
             "str:宝贝标题", "str:件数", "str:件数为999", "str:交易编号", "str:评语"}),
        row({"int:8", "int:4", "datetime:2024-05-07 08:30:15", "str:店铺", "str:评价",
             "none:", "none:", "str:茶具", "none:", "none:", "str:2345678901234567890", "str:好评,谢谢"}),
        row({"int:7", "int:4", "datetime:2024-05-07 08:30:15", "str:店铺", "str:上架", "int:2",
             "str:1234567890123457", "str:=1+1", "str:无", "str:是", "none:", "none:"}),
        row({"int:6", "int:4", "datetime:2024-05-07 08:30:15", "str:店铺", "str:上架", "int:2",
             "str:1234567890123456", "str:H&M风格 T恤", "int:12", "str:否", "none:", "none:"}),
    };
    EXPECT_EQ(readXlsx(file), expected);

    // The execution log the same way; a file that cannot be written is refused and leaves nothing.
    const std::filesystem::path logFile = m_home.path() / "log.xlsx";
    ASSERT_EQ(run({"log", "--all", "--xlsx", logFile.string()}).status, 0);
    const std::vector<std::string> log = readXlsx(logFile);
    // Nine lines: four sheet lines, the header and four log rows, which is also why the filter
    // spans A1:D5.
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(log[2], "filter A1:D5");
    EXPECT_EQ(log[4], row({"str:编号", "str:时间", "str:用户名", "str:事件"}));
    EXPECT_EQ(log[5], row({"int:4", "datetime:2024-05-07 08:30:15", "str:店铺",
                           "str:上架 2 件,推荐 0 件,评价 1 件"}));

    // A path inside a folder that does not exist is refused, and the command creates no folder for
    // it.
    const std::filesystem::path nowhere = m_home.path() / "no-such-folder" / "x.xlsx";
    const Result refused = run({"activity", "--xlsx", nowhere.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot write " + nowhere.string()), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(nowhere.parent_path()));
    // --csv with --xlsx, --xlsx without a file and --xlsx given twice are usage errors, exit 2.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"activity", "--csv", "--xlsx", "a.xlsx"},
                                               {"activity", "--xlsx"},
                                               {"log", "--xlsx"},
                                               {"log", "--csv", "--xlsx", "a.xlsx"},
                                               {"log", "--xlsx", "a.xlsx", "--xlsx", "b.xlsx"}})
        EXPECT_EQ(run(args).status, 2) << args.back();
}

TEST_F(ActivityCommands, StatsPerDayAndAccountFromTheRecordAndOlderRemarks) {
    // Per day and account, from the record where it has rows and from the remark otherwise:
    // 2024-05-01 counts 4, 0, 1 from its text. Per-account totals follow with Shop before shop,
    // then 全部 adds up all of them: 4+2 relisted, 1 recommended, 1+1 rated.
    const Result r = run({"stats"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                                "日期\t用户名\t上架\t推荐\t评价",
                                "2024-05-01\tshop\t4\t0\t1",
                                "2024-05-05\tshop\t2\t0\t1",
                                "2024-05-06\tShop\t0\t1\t0",
                                "合计\tShop\t0\t1\t0",
                                "合计\tshop\t6\t0\t2",
                                "合计\t全部\t6\t1\t2",
                                "(2024-04-07 至 2024-05-06)",
                            }));

    // --days 2 narrows the window to 05-05 and 05-06; the 05-06 pass is Shop's, so only 05-05 is
    // left for shop.
    const Result one = run({"stats", "--account", "shop", "--days", "2"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(lines(one.out),
              (std::vector<std::string>{"日期\t用户名\t上架\t推荐\t评价", "2024-05-05\tshop\t2\t0\t1",
                                        "合计\tshop\t2\t0\t1", "(2024-05-05 至 2024-05-06)"}));
    const Result nobody = run({"stats", "--account", "nobody"});
    // An unknown account gets no day rows, only a totals line of zeros, which is why index 1 is
    // the totals.
    EXPECT_EQ(lines(nobody.out)[1], "合计\tnobody\t0\t0\t0");
}

TEST_F(ActivityCommands, WrongArgumentsAreUsageErrors) {
    // Unknown kind, impossible or foreign date, missing value, repeated option, stray word, zero
    // or non-numeric days, an option the command does not take, and --all with --brief.
    const std::vector<std::vector<std::string>> wrong = {
        {"activity", "--kind", "sell"},
        {"activity", "--since", "2024-02-30"},
        {"activity", "--until", "5/6/2024"},
        {"activity", "--since"},
        {"activity", "--csv", "--csv"},
        {"activity", "--account", "a", "--account", "b"},
        {"activity", "extra"},
        {"stats", "--days", "0"},
        {"stats", "--days", "3x"},
        {"stats", "--csv"},
        {"log", "--csv", "--csv"},
        {"log", "--all", "--brief"},
    };
    for (const auto& args : wrong) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args[1] << " " << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        // Every usage error starts with the program's name and leaves standard output empty.
        EXPECT_NE(r.err.find("vendrel-cli: "), std::string::npos) << r.err;
    }
}

// At a command's start the record keeps the days the setting names; the execution log keeps all.
TEST_F(ActivityCommands, TheRecordKeepsTheDaysOfItsSetting) {
    // Counted from 2024-05-06, one day keeps only Shop's two rows; the execution log keeps its
    // three.
    test::writeFile(m_home.path() / store::Settings::FileName, "[Config]\nActivityKeepDays=1\n");
    const Result r = run({"activity"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).back(), "当前共列出 2 条记录");
    EXPECT_EQ(lines(run({"log", "--all"}).out).back(), "当前共列出 3 条记录");

    // 0 keeps everything from here on, but the rows already dropped do not come back: still 2.
    test::writeFile(m_home.path() / store::Settings::FileName, "[Config]\nActivityKeepDays=0\n");
    EXPECT_EQ(lines(run({"activity"}).out).back(), "当前共列出 2 条记录");
}
