/*
 * Checks how ExecStats tallies the three counts written at the start of each ExecLog remark
 * (relisted, recommended, rated, as ChoreCounts orders them) over a run of days ending on a given
 * day. Rows are written to the fixture's database through ExecLog, and then ExecStats::read builds
 * the tally for m_today. The tests cover the window's edges, sums per account and for all
 * accounts, remarks without counts or with failures after them, and add(). They also check that
 * add() gives the same result as a fresh read and moves the window on when a row falls on a later
 * day.
 */
#include "StoreFixture.h"

#include "store/ExecStats.h"

#include <ostream>
#include <string>
#include <vector>

namespace vendrel::store {
// GoogleTest finds this overload in ChoreCounts' namespace and uses it to print the three counts
// when an EXPECT_EQ fails.
void PrintTo(const ChoreCounts& c, std::ostream* out) {
    *out << "{relisted " << c.relisted << ", recommended " << c.recommended << ", rated " << c.rated << "}";
}
} // namespace vendrel::store

using namespace vendrel::store;
using vendrel::test::StoreFixture;

namespace {

// A remark with no counts at all, used to check that such a row adds nothing but still registers
// its account.
const std::string kLoginFailed = "登录失败！请检查您的用户名、密码或网络: 连接超时";

// Turns a day number from perDay, firstDay or lastDay into "YYYY-MM-DD" by keeping only the date
// part of formatDateTime's text.
std::string date(long long day) {
    return formatDateTime(DateTime::fromDayNumber(day)).substr(0, 10);
}

// Keeps only the relisted count of each day, in window order, so that a whole window can be
// compared with one vector.
std::vector<long long> relistedPerDay(const std::vector<DayCounts>& days) {
    std::vector<long long> result;
    result.reserve(days.size());
    for (const auto& d : days)
        result.push_back(d.counts.relisted);
    return result;
}

class ExecStatsTest : public StoreFixture {
protected:
    void write(const std::string& name, const std::string& remark, DateTime at) {
        ExecLog(*m_db).writeExecLog(name, remark, true, at);
    }
    // 2024-03-31 15:00: the thirty days run from 2024-03-02 to 2024-03-31.
    const DateTime m_today = makeDateTime(2024, 3, 31, 15, 0);
};

// The window is 2024-03-02 through 2024-03-31: 23:59:59 on the day before and midnight of the day
// after fall outside. A row later today than m_today's 15:00 still counts, so expected[0] is 2 and
// expected[29] is 4.
TEST_F(ExecStatsTest, ThirtyDaysEndingTodayWithTheirEdgesIncluded) {
    write("shop", "上架 1 件,推荐 0 件,评价 0 件", makeDateTime(2024, 3, 1, 23, 59, 59));  // the day before
    write("shop", "上架 2 件,推荐 0 件,评价 0 件", makeDateTime(2024, 3, 2, 0, 0, 0));     // first day
    write("shop", "上架 4 件,推荐 0 件,评价 0 件", makeDateTime(2024, 3, 31, 23, 59, 59)); // later today
    write("shop", "上架 8 件,推荐 0 件,评价 0 件", makeDateTime(2024, 4, 1, 0, 0, 0));     // tomorrow

    const ExecStats stats = ExecStats::read(ExecLog(*m_db), m_today);
    const auto days = stats.perDay();
    ASSERT_EQ(days.size(), 30u);
    EXPECT_EQ(date(days.front().day), "2024-03-02");
    EXPECT_EQ(date(days.back().day), "2024-03-31");
    // Day numbers must run without gaps, one per entry.
    for (std::size_t i = 1; i < days.size(); ++i)
        EXPECT_EQ(days[i].day, days[i - 1].day + 1);
    std::vector<long long> expected(30, 0);
    expected.front() = 2;
    expected.back() = 4;
    EXPECT_EQ(relistedPerDay(days), expected);
}

// Index 28 is 2024-03-30 and index 29 is 2024-03-31. On day 28 relisted is 3+1+5=9, recommended is
// 2+0+1=3 and rated is 1+0+4=5, because the second row's third part carries no count and adds
// zero.
TEST_F(ExecStatsTest, SumsEachDayPerAccountAndForAll) {
    write("shop", "上架 3 件,推荐 2 件,评价 1 件", makeDateTime(2024, 3, 30, 9, 0));
    write("shop", "上架 1 件,推荐 0 件,您没有使用自动评价功能", makeDateTime(2024, 3, 30, 18, 0));
    write("Shop", "上架 5 件,推荐 1 件,评价 4 件", makeDateTime(2024, 3, 30, 10, 0));
    write("shop", "上架 0 件,推荐 6 件,评价 0 件", makeDateTime(2024, 3, 31, 8, 0));
    // A failed login counts nothing; its account is still one the user can choose.
    write("idle", kLoginFailed, makeDateTime(2024, 3, 31, 8, 5));

    const ExecStats stats = ExecStats::read(ExecLog(*m_db), m_today);
    // Accounts come back in byte order ("Shop" sorts before lowercase names), not in write order,
    // and "idle" is listed although it counted nothing.
    EXPECT_EQ(stats.accounts(), (std::vector<std::string>{"Shop", "idle", "shop"}));

    const auto all = stats.perDay();
    EXPECT_EQ(all[28].counts, (ChoreCounts{9, 3, 5}));
    EXPECT_EQ(all[29].counts, (ChoreCounts{0, 6, 0}));
    EXPECT_EQ(stats.total(), (ChoreCounts{9, 9, 5}));

    // Names are matched whole and with letter case respected.
    const auto shop = stats.perDay(std::string("shop"));
    // Only the two "shop" rows of day 28: 3+1 relisted, 2+0 recommended, 1+0 rated.
    EXPECT_EQ(shop[28].counts, (ChoreCounts{4, 2, 1}));
    EXPECT_EQ(shop[29].counts, (ChoreCounts{0, 6, 0}));
    EXPECT_EQ(stats.total(std::string("Shop")), (ChoreCounts{5, 1, 4}));
    EXPECT_EQ(stats.total(std::string("idle")), ChoreCounts{});
    // An unknown name, even a prefix of a real one, still yields a full window of zero days.
    const auto unknown = stats.perDay(std::string("sho"));
    ASSERT_EQ(unknown.size(), 30u);
    EXPECT_EQ(stats.total(std::string("sho")), ChoreCounts{});
}

// A pass whose chores failed names the failures after its counts: the statistics still count
// what was done.
TEST_F(ExecStatsTest, RowsNamingFailuresStillCount) {
    // The text after each remark's counts does not stop them being read: day 29 sums to relisted
    // 0+2, recommended 6+0, rated 4+0.
    write("shop", "上架 0 件,推荐 6 件,评价 4 件；失败：仓库(1)读取失败", makeDateTime(2024, 3, 31, 8, 0));
    write("shop", "上架 2 件,推荐 0 件,您没有使用自动评价功能；失败：推荐提交失败，交易列表读取失败",
          makeDateTime(2024, 3, 31, 9, 0));
    const ExecStats stats = ExecStats::read(ExecLog(*m_db), m_today);
    EXPECT_EQ(stats.perDay()[29].counts, (ChoreCounts{2, 6, 4}));
}

// The window adds the rows a pass writes one by one; the tally must equal a fresh read.
TEST_F(ExecStatsTest, RowsAddedLaterTallyAsARead) {
    write("shop", "上架 3 件,推荐 2 件,评价 1 件", makeDateTime(2024, 3, 20, 9, 0));
    ExecStats shown = ExecStats::read(ExecLog(*m_db), m_today);

    ExecLog log(*m_db);
    for (const auto& [remark, at] : std::vector<std::pair<std::string, DateTime>>{
             {"上架 2 件,推荐 0 件,评价 0 件", makeDateTime(2024, 3, 31, 15, 1)},
             {kLoginFailed, makeDateTime(2024, 3, 31, 15, 2)},
             {"上架 1 件,推荐 1 件,评价 1 件", makeDateTime(2024, 2, 1, 0, 0)}}) {
        // Each row writeExecLog returns is added to the tally built before it. These are the 15:01
        // row, a login failure, and a row dated 2024-02-01 that lies outside the window, so only
        // the first adds counts.
        shown.add(log.writeExecLog("late", remark, true, at));
    }

    const ExecStats fresh = ExecStats::read(log, m_today);
    EXPECT_EQ(shown.accounts(), fresh.accounts());
    for (const auto& name : fresh.accounts()) {
        const auto a = shown.perDay(name), b = fresh.perDay(name);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_EQ(a[i].counts, b[i].counts) << name << " " << date(a[i].day);
    }
    EXPECT_EQ(fresh.total(std::string("late")), (ChoreCounts{2, 0, 0}));
}

// A pass that runs past midnight writes a row of tomorrow into a tally made today.
TEST_F(ExecStatsTest, ARowOfALaterDayMovesTheRangeOn) {
    write("shop", "上架 1 件,推荐 0 件,评价 0 件", makeDateTime(2024, 3, 2, 9, 0));  // first day
    write("shop", "上架 2 件,推荐 0 件,评价 0 件", makeDateTime(2024, 3, 3, 9, 0));  // second day
    write("shop", "上架 4 件,推荐 0 件,评价 0 件", makeDateTime(2024, 3, 31, 9, 0)); // today
    ExecStats stats = ExecStats::read(ExecLog(*m_db), m_today);

    // This row is built in place and never written to the database. Its day, 2024-04-01, moves the
    // window one day on: 03-02's 1 drops out, so index 0 becomes 03-03 with 2, index 28 is 03-31
    // with 4, and index 29 is 04-01 with 8.
    stats.add({0, makeDateTime(2024, 4, 1, 0, 0, 5), "shop", "上架 8 件,推荐 0 件,评价 0 件", true});
    EXPECT_EQ(date(stats.firstDay()), "2024-03-03");
    EXPECT_EQ(date(stats.lastDay()), "2024-04-01");
    std::vector<long long> expected(30, 0);
    expected[0] = 2;
    expected[28] = 4;
    expected[29] = 8;
    EXPECT_EQ(relistedPerDay(stats.perDay()), expected);

    // Far later: every earlier day has left the range; a new account joins with the same length.
    stats.add({0, makeDateTime(2024, 6, 1, 8, 0), "new", "上架 16 件,推荐 0 件,评价 0 件", true});
    // 2024-06-01 minus 29 days is 2024-05-03. Every "shop" row is now older than that, so its
    // total falls to zero.
    EXPECT_EQ(date(stats.firstDay()), "2024-05-03");
    EXPECT_EQ(stats.total(std::string("shop")), ChoreCounts{});
    expected.assign(30, 0);
    expected[29] = 16;
    EXPECT_EQ(relistedPerDay(stats.perDay()), expected);
    EXPECT_EQ(relistedPerDay(stats.perDay(std::string("new"))), expected);
}

// Only the date of "today" counts, not its time. 2024-03-01 minus 29 days crosses the 29-day
// February to reach 02-01. In 2023 the 28-day February reaches 01-31. With a length of 1, the
// window is today alone.
TEST_F(ExecStatsTest, RangeCrossesMonthAndLeapDay) {
    const ExecStats leap(makeDateTime(2024, 3, 1, 0, 0, 1));
    EXPECT_EQ(date(leap.firstDay()), "2024-02-01");
    EXPECT_EQ(date(leap.lastDay()), "2024-03-01");
    const ExecStats common(makeDateTime(2023, 3, 1, 23, 59, 59));
    EXPECT_EQ(date(common.firstDay()), "2023-01-31");
    const ExecStats oneDay(makeDateTime(2024, 1, 1, 12, 0), 1);
    EXPECT_EQ(oneDay.perDay().size(), 1u);
    EXPECT_EQ(date(oneDay.firstDay()), "2024-01-01");
}

} // namespace
