/*
 * End-to-end tests of the showcase chore of an account pass, run against a simulated marketplace
 * that records every showcase request it receives. ShowcaseRun sets up a sim with one shop "s" and
 * a home holding one account with the showcase columns. It runs one forced pass at a fixed clock,
 * then keeps a snapshot of the sim's account state that its accessors filter by request kind. Most
 * tests are case tables that compare the item pages asked for, the ids withdrawn and recommended,
 * the showcase afterwards, the chore's run-log lines and the exec-log remark. Others check headers
 * and tokens, page budgets and bounds, keyword decoding, pauses, stops, captures and lost or
 * redirected answers.
 */
#include "FaultyServer.h"
#include "PassFixture.h"

#include "automation/AccountPass.h"
#include "automation/BrowserProfile.h"
#include "automation/ListingTime.h"
#include "automation/PassConfig.h"
#include "market/Gbk.h"
#include "store/ActivityLog.h"
#include "store/RecommendItems.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

using namespace vendrel;
using namespace vendrel::e2e;
using store::Value;
using Columns = std::vector<std::pair<std::string, Value>>;
using nlohmann::json;

namespace {

// The pass clock for every run and for the expected ages below; every listedAt time falls before
// it, so each item has a positive listing age.
store::DateTime passTime() {
    return store::makeDateTime(2024, 11, 15, 9, 30, 0);
}

// Item i was listed i hours after 2024-10-01 00:00: item 1 is the oldest.
std::string listedAt(int i) {
    // 32 bytes hold the 19-character text and its NUL; the day stays inside October for i below
    // 744, and the largest i used here (170) gives day 8.
    char text[32];
    // Worked example: i = 1 gives "2024-10-01 01:00:00"; i = 30 gives day 1 + 30 / 24 = 2 and hour
    // 30 % 24 = 6, so "2024-10-02 06:00:00".
    std::snprintf(text, sizeof text, "2024-10-%02d %02d:00:00", 1 + i / 24, i % 24);
    return text;
}

// Each item has quantity 5; timeCell picks how the sim lays out the listing time on the page, and
// listed may be any text, including text that is not a time.
json saleItem(const std::string& id, const std::string& title, const std::string& listed,
              const char* timeCell = "marked") {
    return {{"id", id}, {"title", title}, {"quantity", 5}, {"listed", listed}, {"timeCell", timeCell}};
}

// Items "1".."n", titled "宝贝 i"; every third shows its time in the plain layout.
json saleItems(int n) {
    // Ages fall as ids rise, so item 1 is always the oldest and the first candidate.
    json items = json::array();
    // Items 3, 6, 9 and so on use the plain cell, so every table mixes both time layouts.
    for (int i = 1; i <= n; ++i)
        items.push_back(saleItem(std::to_string(i), "宝贝 " + std::to_string(i), listedAt(i),
                                 i % 3 == 0 ? "plain" : "marked"));
    return items;
}

// Always shop "s" with password "pw", matching the account ShowcaseRun adds; slots is the number
// of showcase places and inShowcase lists the ids already shown.
json showcaseShop(const json& onSale, long long slots, const std::vector<std::string>& inShowcase,
                  const json& extra = json::object()) {
    json s = shop("s", "pw");
    s["onSale"] = onSale;
    s["showcase"] = {{"slots", slots}, {"items", inShowcase}};
    // Extra keys such as failCountPage or failPagesOnce go into the showcase object; a key named
    // slots or items would replace the values set above.
    for (const auto& [key, value] : extra.items())
        s["showcase"][key] = value;
    return s;
}

// The showcase columns of an account, relisting off.
Columns showcase(bool fillAll, long long count, bool checkMode = false, long long pageBudget = 0,
                 const std::string& keyword = "") {
    // The columns start from relisting({}, 0), so only the showcase chore acts. From the tables:
    // count 0 with fillAll off sends no request, fillAll fills every free slot, and a page budget
    // of 0 reads every page up to the bound of 500.
    Columns columns = relisting({}, 0);
    columns.emplace_back("Recommend_num_existing", Value(fillAll ? 1LL : 0LL));
    columns.emplace_back("Recommend_num", Value(count));
    columns.emplace_back("Recommend_Option", Value(checkMode ? 1LL : 0LL));
    columns.emplace_back("Recommend_CheckPageCount", Value(pageBudget));
    columns.emplace_back("RecommendTitle", Value(keyword));
    return columns;
}

// Both ends are included, as decimal strings: range(1, 3) is {"1", "2", "3"}; from greater than to
// gives an empty list.
std::vector<std::string> range(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i)
        out.push_back(std::to_string(i));
    return out;
}

// One shop "s" with its on-sale items and showcase, one account; one forced pass.
struct ShowcaseRun {
    // home is built from sim.port(), which works because members start in declaration order, with
    // sim declared before home; reordering the fields would hand home an unbuilt sim.
    ShowcaseRun(const json& shopJson, const Columns& columns) : sim(scenario({shopJson})), home(sim.port()) {
        home.addAccount("s", "pw", columns);
    }
    // Every run gets a fresh clock at passTime, and the pass is forced, so the account's schedule
    // plays no part.
    void run() {
        TestClock clock(passTime());
        home.runPass(host, clock, true);
        // The accessors below read only this snapshot, so they see nothing until run() (or a
        // direct assignment to state) has happened.
        state = sim.account("s");
    }
    // Keeps the sim's order of the requests, so tests can compare sequences.
    json requests(const std::string& kind) const {
        json out = json::array();
        for (const auto& r : state.at("showcase").at("requests"))
            if (r.at("kind") == kind)
                out.push_back(r);
        return out;
    }
    // The on-sale pages asked for, in order, by post or GET.
    std::vector<long long> pages() const {
        // In every table the first entry is 0, the listing request that opens the chore; the item
        // pages follow in the order asked for, highest page number first, since that page holds
        // the oldest items.
        std::vector<long long> out;
        for (const auto& r : state.at("showcase").at("requests"))
            if (r.at("kind") == "onSalePost" || r.at("kind") == "onSaleGet")
                out.push_back(r.at("page"));
        return out;
    }
    std::vector<std::vector<std::string>> posted(const std::string& kind) const {
        // One id list per post of the kind, in order, so a post sent twice shows up twice.
        std::vector<std::vector<std::string>> out;
        for (const auto& r : requests(kind))
            out.push_back(r.at("ids").get<std::vector<std::string>>());
        return out;
    }
    std::vector<std::string> showcaseItems() const {
        // The ids in the order the sim keeps them after the pass.
        return state.at("showcase").at("items").get<std::vector<std::string>>();
    }
    // The run-log lines the showcase chore wrote: after the pass's "的推荐设置." line, up to the
    // summary or the last line.
    std::vector<std::string> choreLog() const {
        // The run log is shared by the whole pass; the chore's part is cut out between its opening
        // line and its closing line.
        const auto log = host.runLog();
        // Matched exactly, with no line break, unlike the closing line below.
        auto first = std::find(log.begin(), log.end(), "正在检查 s 的推荐设置.");
        // The end is the first line, after the opening one, that begins with the summary prefix or
        // equals the closing line with CRLF. When there is neither, the slice runs to the end of
        // the log.
        auto last = std::find_if(first, log.end(), [](const std::string& line) {
            return line.rfind("s 本次", 0) == 0 || line == "s 检查完毕.\r\n";
        });
        // Neither the opening line nor the closing line is returned; a log without the opening
        // line gives an empty list.
        return first == log.end() ? std::vector<std::string>() : std::vector<std::string>(first + 1, last);
    }
    std::string remark() {
        // The last exec-log row is the one this pass wrote; no rows gives an empty remark, which
        // matches no expected remark.
        const auto rows = home.execLog();
        return rows.empty() ? std::string() : rows.back().remark;
    }

    // Declaration order is load-bearing: home needs sim during construction.
    SimProgram sim;
    PassHome home;
    RecordingHost host;
    json state;
};

// Numbering restarts at 1 whatever the ids are. For example, shown({1, 3}) is "1: 宝贝 1, 发布时间:
// 2024-10-01 01:00:00" CRLF "2: 宝贝 3, 发布时间: 2024-10-01 03:00:00", with no CRLF after the last
// line.
std::string shown(std::initializer_list<int> ids) {
    std::string out;
    int k = 0;
    for (int id : ids) {
        if (k > 0)
            out += "\r\n";
        out += std::to_string(++k) + ": 宝贝 " + std::to_string(id) + ", 发布时间: " + listedAt(id);
    }
    return out;
}

// Same layout as shown for the consecutive ids from..to, numbered id - from + 1; shownRange(1, 15)
// equals shown over 1 to 15.
std::string shownRange(int from, int to) {
    std::string out;
    for (int id = from; id <= to; ++id)
        out += (id == from ? "" : "\r\n") + std::to_string(id - from + 1) + ": 宝贝 " + std::to_string(id) +
               ", 发布时间: " + listedAt(id);
    return out;
}

// Withdrawals go out in the reverse of the showcase's order ({"7","8","9","30"} is withdrawn as
// {"30","9","8","7"}), so expected withdrawals are built with this.
std::vector<std::string> reversed(std::vector<std::string> ids) {
    return {ids.rbegin(), ids.rend()};
}

} // namespace

// Fill mode only adds to the showcase. From these cases, pages hold 20 items with the newest on
// page 1: 30 items make two pages and 70 make four. The first case has 5 slots with item 2 shown
// and a count of 2, so it skips 2 and takes the oldest two left, 1 and 3. With fillAll set, the 4
// free slots take 1, 3, 4 and 5. A budget of 2 on 70 items reads pages 4 and 3 only.
TEST(Showcase, FillModeTable) {
    struct Case {
        const char* name;
        json shop;
        Columns columns;
        std::vector<long long> pages;
        std::vector<std::vector<std::string>> recommended;
        std::vector<std::string> showcaseAfter;
        std::vector<std::string> log;
        const char* remark;
    } cases[] = {
        {"free slots and a count limit: the two oldest outside the showcase",
         showcaseShop(saleItems(30), 5, {"2"}),
         showcase(false, 2),
         {0, 2, 1},
         {{"1", "3"}},
         {"2", "1", "3"},
         {"正在检查宝贝列表: 2 ...", "正在检查宝贝列表: 1 ...",
          "s 正在准备推荐以下 2 个宝贝:\r\n" + shown({1, 3}), "s 成功推荐 2 个宝贝."},
         "上架 0 件,推荐 2 件,您没有使用自动评价功能"},
        {"every free slot",
         showcaseShop(saleItems(30), 5, {"2"}),
         showcase(true, 2),
         {0, 2, 1},
         {{"1", "3", "4", "5"}},
         {"2", "1", "3", "4", "5"},
         {"正在检查宝贝列表: 2 ...", "正在检查宝贝列表: 1 ...",
          "s 正在准备推荐以下 4 个宝贝:\r\n" + shown({1, 3, 4, 5}), "s 成功推荐 4 个宝贝."},
         "上架 0 件,推荐 4 件,您没有使用自动评价功能"},
        {"fewer candidates than free slots",
         showcaseShop(saleItems(2), 3, {}),
         showcase(true, 0),
         {0, 1},
         {{"1", "2"}},
         {"1", "2"},
         {"正在检查宝贝列表: 1 ...", "s 正在准备推荐以下 2 个宝贝:\r\n" + shown({1, 2}),
          "s 成功推荐 2 个宝贝."},
         "上架 0 件,推荐 2 件,您没有使用自动评价功能"},
        {"a page budget reads the last pages only",
         showcaseShop(saleItems(70), 2, {}),
         showcase(true, 0, false, 2),
         {0, 4, 3},
         {{"1", "2"}},
         {"1", "2"},
         {"正在检查宝贝列表: 4 ...", "正在检查宝贝列表: 3 ...",
          "s 正在准备推荐以下 2 个宝贝:\r\n" + shown({1, 2}), "s 成功推荐 2 个宝贝."},
         "上架 0 件,推荐 2 件,您没有使用自动评价功能"},
        {"every slot in use: no item page",
         showcaseShop(saleItems(30), 2, {"1", "2"}),
         showcase(true, 0),
         {0},
         {},
         {"1", "2"},
         {"s 没有可推荐的宝贝或没有可用的推荐位."},
         "上架 0 件,推荐 0 件,您没有使用自动评价功能"},
        {"more slots in use than allowed",
         showcaseShop(saleItems(30), 2, {"1", "2", "3"}),
         showcase(true, 0),
         {0},
         {},
         {"1", "2", "3"},
         {"s 没有可推荐的宝贝或没有可用的推荐位."},
         "上架 0 件,推荐 0 件,您没有使用自动评价功能"},
        {"unreadable count page",
         showcaseShop(saleItems(30), 5, {}, {{"failCountPage", true}}),
         showcase(true, 0),
         {0},
         {},
         {},
         // After a failed read only the failure is said, and the row names it.
         {"s 读取橱窗推荐位失败：HTTP/1.1 500 Internal Server Error"},
         "上架 0 件,推荐 0 件,您没有使用自动评价功能；失败：橱窗推荐位读取失败"},
        {"count setting 0: no request at all",
         showcaseShop(saleItems(30), 5, {}),
         showcase(false, 0),
         {},
         {},
         {},
         {},
         "上架 0 件,推荐 0 件,您没有使用自动评价功能"},
    };
    // Every case builds its own sim and home, so no state passes from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowcaseRun r(c.shop, c.columns);
        r.run();
        EXPECT_EQ(r.pages(), c.pages);
        EXPECT_EQ(r.posted("recommend"), c.recommended);
        // Fill mode never withdraws, in any case.
        EXPECT_TRUE(r.requests("withdraw").empty());
        EXPECT_EQ(r.showcaseItems(), c.showcaseAfter);
        EXPECT_EQ(r.choreLog(), c.log);
        EXPECT_EQ(r.remark(), c.remark);
        // A run that reads no item page, as with count 0, must have left no showcase request of
        // any kind, not even the count read.
        if (c.pages.empty()) {
            EXPECT_TRUE(r.state.at("showcase").at("requests").empty());
        }
        // Every listing post in fill mode is recorded by the sim with notPromoted set.
        for (const auto& request : r.requests("onSalePost"))
            EXPECT_EQ(request.at("notPromoted"), true);
    }
}

// Same setup as the first fill-mode case; this test checks the status lines, the summary line and
// the candidate table that the scan writes.
TEST(Showcase, FillModeStatusAndCandidateTable) {
    ShowcaseRun r(showcaseShop(saleItems(30), 5, {"2"}), showcase(false, 2));
    r.run();
    const auto statuses = r.host.statuses();
    // The status text keeps its exact spacing: three leading blanks, and no blank between the shop
    // name and the listing status.
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "   s正在检查宝贝列表: 2 ..."), statuses.end());
    EXPECT_EQ(statuses.back(), "   s 成功推荐 2 件宝贝.");
    // The summary line counts the 2 recommendations and appears exactly once in the run log.
    EXPECT_EQ(r.host.countRunLog("s 本次上架 0 件,推荐 2 件,评价 0 件."), 1);

    // Every item read (the showcase's item 2 is not listed in fill mode) with its age in 64 bits.
    const auto rows = r.home.db().query(
        "SELECT ItemID, ItemName, RemainTimeStr, RemainTime, AddTime FROM RecommendItems WHERE UserName = ?",
        {std::string("s")});
    // 29 rows: all 30 items read, minus item 2, which is already in the showcase.
    ASSERT_EQ(rows.size(), 29u);
    EXPECT_EQ(rows[0].text("ItemID"), "1");
    EXPECT_EQ(rows[0].text("ItemName"), "宝贝 1");
    EXPECT_EQ(rows[0].text("RemainTimeStr"), listedAt(1));
    // The stored age equals listingAgeMs for the listed text at pass time.
    EXPECT_EQ(rows[0].integer("RemainTime"), automation::listingAgeMs(listedAt(1), passTime()));
    // The span from 2024-10-01 01:00 to 2024-11-15 09:30 is 45 days and 8.5 hours, or
    // 3,918,600,000 ms, which is more than 2^31 = 2,147,483,648; a 32-bit column would overflow.
    EXPECT_GT(rows[0].integer("RemainTime"), 1LL << 31);
    // AddTime holds the pass time, not the listing time.
    EXPECT_EQ(rows[0].date("AddTime"), passTime());
}

// Check mode withdraws the whole showcase, recommends the oldest items up to the slot count (10
// here, though the count column says 3), and then verifies by reading the counts again. If slots
// are still free, it posts the same ids one more time. remark and pageBudget default in Case, so
// most rows leave them out.
TEST(Showcase, CheckModeTable) {
    struct Case {
        const char* name;
        json shop;
        std::vector<long long> pages;
        std::vector<std::vector<std::string>> withdrawn;
        std::vector<std::vector<std::string>> recommended;
        std::vector<std::string> showcaseAfter;
        std::vector<std::string> log;
        std::string remark = "上架 0 件,推荐 0 件,您没有使用自动评价功能";
        long long pageBudget = 0;
    } cases[] = {
        {"10 slots, 4 in use: withdraw, refill, verify",
         showcaseShop(saleItems(30), 10, {"7", "8", "9", "30"}),
         {0, 2, 1, 0},
         {{"30", "9", "8", "7"}},
         {range(1, 10)},
         range(1, 10),
         {"正在检查宝贝列表: 2 ...", "正在检查宝贝列表: 1 ...", "s 正在核对推荐...", "s 已确定推荐位(10)...",
          "s 应该推荐的应为以下 10 个宝贝:\r\n" + shown({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
          "s 检查是否推荐完成。空位：0  总数：10", "s 核对推荐完毕."}},
        {"slots still free after the post: a second post, once",
         showcaseShop(saleItems(3), 10, {"2"}),
         {0, 1, 0, 1},
         {{"2"}},
         {{"1", "2", "3"}, {"1", "2", "3"}},
         {"1", "2", "3"},
         {"正在检查宝贝列表: 1 ...", "s 正在核对推荐...", "s 已确定推荐位(10)...",
          "s 应该推荐的应为以下 3 个宝贝:\r\n" + shown({1, 2, 3}), "正在检查宝贝列表: 1 ...",
          "s 检查是否推荐完成。空位：7  总数：10", "s 再次确认推荐...", "s 核对推荐完毕."}},
        {"more slots in use than allowed",
         showcaseShop(saleItems(10), 2, {"5", "6", "7"}),
         {0, 1, 0},
         {{"7", "6", "5"}},
         {{"1", "2"}},
         {"1", "2"},
         {"正在检查宝贝列表: 1 ...", "s 正在核对推荐...", "s 已确定推荐位(2)...",
          "s 应该推荐的应为以下 2 个宝贝:\r\n" + shown({1, 2}), "s 检查是否推荐完成。空位：0  总数：2",
          "s 核对推荐完毕."}},
        {"unreadable count page: nothing withdrawn, only the failure said",
         showcaseShop(saleItems(30), 10, {"7"}, {{"failCountPage", true}}),
         {0},
         {},
         {},
         {"7"},
         {"s 读取橱窗推荐位失败：HTTP/1.1 500 Internal Server Error"},
         "上架 0 件,推荐 0 件,您没有使用自动评价功能；失败：橱窗推荐位读取失败"},
        {"verification cannot read the counts: the recommendation goes out a second time",
         showcaseShop(saleItems(3), 10, {"2"}, {{"failCountPageAfterRecommend", true}}),
         {0, 1, 0},
         {{"2"}},
         {{"1", "2", "3"}, {"1", "2", "3"}},
         {"1", "2", "3"},
         {"正在检查宝贝列表: 1 ...", "s 正在核对推荐...", "s 已确定推荐位(10)...",
          "s 应该推荐的应为以下 3 个宝贝:\r\n" + shown({1, 2, 3}),
          "s 读取橱窗推荐位失败：HTTP/1.1 500 Internal Server Error", "s 检查是否推荐完成。空位：0  总数：0",
          "s 再次确认推荐...", "s 核对推荐完毕."},
         "上架 0 件,推荐 0 件,您没有使用自动评价功能；失败：推荐核对读取失败"},
        // The oldest 10 items are on page 2, the next 5 on page 1: a retry of page 2 must not cost
        // the read of page 1.
        {"an on-sale page failing once is asked for again, and every page is read",
         showcaseShop(saleItems(30), 15, range(16, 30), {{"failPagesOnce", {2}}}),
         {0, 2, 2, 1, 0},
         {reversed(range(16, 30))},
         {range(1, 15)},
         range(1, 15),
         {"正在检查宝贝列表: 2 ...", "s 读取出售中的宝贝第 2 页失败：HTTP/1.1 500 Internal Server Error",
          "正在检查宝贝列表: 2 ...", "正在检查宝贝列表: 1 ...", "s 正在核对推荐...", "s 已确定推荐位(15)...",
          "s 应该推荐的应为以下 15 个宝贝:\r\n" + shownRange(1, 15), "s 检查是否推荐完成。空位：0  总数：15",
          "s 核对推荐完毕."}},
        {"an on-sale page that stays unreadable: nothing withdrawn, the page named",
         showcaseShop(saleItems(30), 15, range(16, 30), {{"failPages", {2}}}),
         {0, 2, 2, 1},
         {},
         {},
         range(16, 30),
         {"正在检查宝贝列表: 2 ...", "s 读取出售中的宝贝第 2 页失败：HTTP/1.1 500 Internal Server Error",
          "正在检查宝贝列表: 2 ...", "s 读取出售中的宝贝第 2 页失败：HTTP/1.1 500 Internal Server Error",
          "正在检查宝贝列表: 1 ..."},
         "上架 0 件,推荐 0 件,您没有使用自动评价功能；失败：出售中的宝贝第 2 页读取失败"},
        {"a page budget short of the slots: the showcase stays as it is",
         showcaseShop(saleItems(50), 25, range(26, 50)),
         {0, 3},
         {},
         {},
         range(26, 50),
         {"正在检查宝贝列表: 3 ...",
          "s 只检查了出售中的宝贝 10 件，不足以核对 25 个推荐位，本次不核对推荐。"},
         "上架 0 件,推荐 0 件,您没有使用自动评价功能",
         1},
    };
    // Every case runs with count 3 and check mode on; only the page budget varies.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 3 passed as the count never limits check mode: the first case recommends 10.
        ShowcaseRun r(c.shop, showcase(false, 3, true, c.pageBudget));
        r.run();
        EXPECT_EQ(r.pages(), c.pages);
        EXPECT_EQ(r.posted("withdraw"), c.withdrawn);
        EXPECT_EQ(r.posted("recommend"), c.recommended);
        EXPECT_EQ(r.showcaseItems(), c.showcaseAfter);
        EXPECT_EQ(r.choreLog(), c.log);
        // A check-mode run counts nothing.
        EXPECT_EQ(r.remark(), c.remark);
        // The item pages are read by GET with every item; the verification posts in fill mode.
        const json gets = r.requests("onSaleGet");
        for (const auto& get : gets)
            EXPECT_FALSE(get.at("notPromoted").get<bool>());
        const json posts = r.requests("onSalePost");
        // The opening post is not filtered; when something was recommended, the last post is the
        // verification, filtered like fill mode.
        ASSERT_FALSE(posts.empty());
        EXPECT_FALSE(posts[0].at("notPromoted").get<bool>());
        if (!c.recommended.empty()) {
            EXPECT_TRUE(posts.back().at("notPromoted").get<bool>());
        }
        // The activity record holds each item once, however often check mode posted it.
        std::vector<std::string> recommended, withdrawn;
        for (const auto& done : store::ActivityLog(r.home.db()).list({})) {
            if (done.kind == store::ActivityKind::Recommend) {
                EXPECT_TRUE(done.inCheck) << done.itemId;
                recommended.push_back(done.itemId);
            }
            if (done.kind == store::ActivityKind::Withdraw)
                withdrawn.push_back(done.itemId);
        }
        // Only the first post is compared, because any later post in these cases repeats the same
        // ids.
        const auto sorted = [](const std::vector<std::vector<std::string>>& sent) {
            std::vector<std::string> ids = sent.empty() ? std::vector<std::string>() : sent.front();
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        std::sort(recommended.begin(), recommended.end());
        std::sort(withdrawn.begin(), withdrawn.end());
        EXPECT_EQ(recommended, sorted(c.recommended));
        EXPECT_EQ(withdrawn, sorted(c.withdrawn));
    }
}

// Check mode on 30 items with 10 slots and item 7 shown walks the whole request sequence once, so
// every kind of request is checked here.
TEST(Showcase, HeaderStatesAndTokensOfEveryRequest) {
    ShowcaseRun r(showcaseShop(saleItems(30), 10, {"7"}), showcase(false, 3, true));
    r.run();
    const std::string stockReferer =
        "http://" + r.sim.host() + "/auction/goods/goods_in_stock.htm?banner=0&page=1";
    // The header set every listing, count and withdrawal request must carry, exactly, with nothing
    // added.
    const json listing = {{"User-Agent", automation::kBrowserUserAgent},
                          {"Accept", automation::kBrowserAccept},
                          {"Accept-Language", "zh-cn"},
                          {"Referer", stockReferer},
                          {"Connection", "Keep-Alive"},
                          {"Expect", "100-continue"}};
    // The recommendation differs in only two places: it asks for gzip or deflate and names the
    // recommendation page as its Referer.
    json recommend = listing;
    recommend["Accept-Encoding"] = "gzip, deflate";
    recommend["Referer"] =
        "http://" + r.sim.host() + "/mytaobao/recommend/search_recommend_item.jhtml?page=1";

    std::vector<std::string> kinds;
    for (const auto& request : r.state.at("showcase").at("requests")) {
        const std::string kind = request.at("kind");
        kinds.push_back(kind);
        SCOPED_TRACE(kind + " " + std::to_string(request.at("page").get<long long>()));
        EXPECT_EQ(request.at("headers"), kind == "recommend" ? recommend : listing);
        // No request of the run may be refused by the sim.
        EXPECT_NE(request.at("outcome"), "refused");
    }
    // Opening post, count read, both item pages by GET, showcase list, withdrawal, recommendation,
    // then the verification post and count read.
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"onSalePost", "counts", "onSaleGet", "onSaleGet", "showcaseList",
                                        "withdraw", "recommend", "onSalePost", "counts"}));
    const json posts = r.requests("onSalePost");
    // The opening post has no token yet; the count read uses the default value of the
    // RecommendToken setting.
    EXPECT_EQ(posts[0].at("token"), "");
    EXPECT_EQ(r.requests("counts")[0].at("token"),
              store::Settings::info(store::Setting::RecommendToken).defaultValue);
}

// 30 items make the posts for pages 0, 2 and 1. The first post has an empty token, the next has a
// non-empty one, and the third repeats it.
TEST(Showcase, FillModeItemPagesRepeatTheFirstPagesToken) {
    ShowcaseRun r(showcaseShop(saleItems(30), 5, {}), showcase(true, 0));
    r.run();
    const json posts = r.requests("onSalePost");
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].at("token"), "");
    EXPECT_NE(posts[1].at("token"), "");
    EXPECT_EQ(posts[2].at("token"), posts[1].at("token"));
    for (const auto& post : posts)
        EXPECT_EQ(post.at("outcome"), "listed");
}

// The page budget counts pages: a page asked for again does not take another page's place.
TEST(Showcase, PageFailingOnceIsAskedForAgainWithinItsOwnBudget) {
    ShowcaseRun r(showcaseShop(saleItems(170), 5, {}, {{"failPagesOnce", {9}}}), showcase(true, 0, false, 5));
    r.run();
    EXPECT_EQ(r.pages(), (std::vector<long long>{0, 9, 9, 8, 7, 6, 5}));
    EXPECT_EQ(r.host.countRunLog("s 读取出售中的宝贝第 9 页失败：HTTP/1.1 500 Internal Server Error"), 1);
    // Page 9's status appears twice, once for the failed read and once for the retry, while its
    // failure line appears once.
    EXPECT_EQ(r.host.countRunLog("正在检查宝贝列表: 9 ..."), 2);
    EXPECT_EQ(r.host.countRunLog("正在检查宝贝列表: 5 ..."), 1);
    // 5 free slots take the oldest five, items 1 to 5, all on page 9.
    EXPECT_EQ(r.posted("recommend"), (std::vector<std::vector<std::string>>{range(1, 5)}));
}

// The page lists items newest first, and the chore reads them in reverse, so rows are stored as c,
// f, e, d, a, b.
TEST(Showcase, TimeCellsUnparsableTimesAndTies) {
    // Newest first on the page: "soon" (not a time), a, then the tied d, e, f, then c; the chore
    // reads them the other way round.
    const json items = json::array({saleItem("a", "A plain cell", "2024-11-01 10:00:00", "plain"),
                                    saleItem("b", "B no time", "即将下架"),
                                    saleItem("c", "C oldest time", "2024-10-01 10:00:00", "plain"),
                                    saleItem("d", "D tied", "2024-10-15 08:00:00"),
                                    saleItem("e", "E tied", "2024-10-15 08:00:00", "plain"),
                                    saleItem("f", "F tied", "2024-10-15 08:00:00")});
    struct Case {
        long long slots;
        std::vector<std::string> recommended;
    } cases[] = {
        // A text that is not a time counts from day zero: the longest listed of all.
        {6, {"b", "c", "f", "e", "d", "a"}},
        // Ties with the last slot go in the order read; the run takes no more than the slots.
        {4, {"b", "c", "f", "e"}},
    };
    // 6 slots take every item, the non-time b first. With 4 slots, the ties f, e and d compete for
    // the last slots, and the order read decides which go in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slots);
        ShowcaseRun r(showcaseShop(items, c.slots, {}), showcase(true, 0));
        r.run();
        EXPECT_EQ(r.posted("recommend"), (std::vector<std::vector<std::string>>{c.recommended}));
        const auto rows = r.home.db().query(
            "SELECT ItemID, RemainTimeStr, RemainTime FROM RecommendItems WHERE UserName = ? ORDER BY rowid",
            {std::string("s")});
        // Every case stores all 6 items, however many slots there are.
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[0].text("ItemID"), "c");
        EXPECT_EQ(rows[0].text("RemainTimeStr"), "2024-10-01 10:00:00");
        EXPECT_EQ(rows[4].text("ItemID"), "a");
        EXPECT_EQ(rows[4].text("RemainTimeStr"), "2024-11-01 10:00:00");
        EXPECT_EQ(rows[5].text("ItemID"), "b");
        // The stored text for b is its cell text with " :00" added; its age is what listingAgeMs
        // gives for an empty text at pass time.
        EXPECT_EQ(rows[5].text("RemainTimeStr"), "即将下架 :00");
        EXPECT_EQ(rows[5].integer("RemainTime"), automation::listingAgeMs("", passTime()));
    }
}

// The candidate table is filled before the run with s's items 2 and 1 (ages 9000 and 8000) and
// another account's item 3. The keyword then matches nothing on sale, so the scan finds nothing.
TEST(Showcase, EmptyListingKeepsTheCandidateTable) {
    struct Case {
        const char* name;
        bool checkMode;
        std::vector<std::vector<std::string>> recommended;
    } cases[] = {
        {"fill mode ends before the table", false, {}},
        // Check mode goes on and draws on the earlier scan's candidates; three slots stay free, so it
        // posts them twice.
        {"check mode recommends the earlier candidates", true, {{"2", "1"}, {"2", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing on sale carries the keyword.
        ShowcaseRun r(showcaseShop(saleItems(5), 5, {}),
                      showcase(true, 0, c.checkMode, 0, "nothing like it"));
        // The table holds rows for two users, so the test can show that the run touches neither.
        store::RecommendItems table(r.home.db());
        table.refresh("s", {{"2", "宝贝 2", listedAt(2), 9000}, {"1", "宝贝 1", listedAt(1), 8000}},
                      store::DateTime::fromDays(45000));
        table.refresh("other", {{"3", "宝贝 3", listedAt(3), 9000}}, store::DateTime::fromDays(45000));
        // In check mode, 5 slots against 2 candidates leave 3 free after the post, so the same
        // pair goes out a second time.
        r.run();
        EXPECT_EQ(r.posted("recommend"), c.recommended);
        for (const auto& request : r.requests("onSalePost"))
            EXPECT_EQ(request.at("keyword"), "nothing like it");
        // All three rows survive: an empty scan neither clears s's earlier rows nor touches the
        // other account's.
        EXPECT_EQ(
            r.home.db().query("SELECT ItemID, RemainTime, AddTime FROM RecommendItems ORDER BY rowid").size(),
            3u);
        // best returns the oldest first: 9000 comes before 8000.
        const auto kept = table.best("s", 5);
        ASSERT_EQ(kept.size(), 2u);
        EXPECT_EQ(kept[0].ageMs, 9000);
    }
}

// Each keyword must reach the marketplace decoded once: blanks at the ends are trimmed, %XX
// escapes give GBK bytes, and "+" becomes a blank. With 2 slots, the titles holding "宝贝 1" (1, 10,
// 11 and 12) give the oldest two, 1 and 10. Only item 2's title holds "宝贝 2".
TEST(Showcase, KeywordIsDecodedOnce) {
    struct Case {
        const char* keyword;
        bool checkMode;
        const char* sent; // as the marketplace decodes it
        std::vector<std::vector<std::string>> recommended;
    } cases[] = {
        {" 宝贝 1 ", false, "宝贝 1", {{"1", "10"}}},
        {"%B1%A6%B1%B4+2", false, "宝贝 2", {{"2"}}}, // GBK bytes of 宝贝, a blank for "+"
        {"宝贝 1", true, "宝贝 1", {{"1", "10"}}},    // the GET's query carries it form-encoded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        ShowcaseRun r(showcaseShop(saleItems(12), 2, {}), showcase(true, 0, c.checkMode, 0, c.keyword));
        r.run();
        // The check holds for both the POST bodies of fill mode and the GET queries of check mode.
        for (const auto& kind : {"onSalePost", "onSaleGet"})
            for (const auto& request : r.requests(kind))
                EXPECT_EQ(request.at("keyword"), c.sent);
        EXPECT_EQ(r.posted("recommend"), c.recommended);
    }
}

// "%G1" is not a valid escape, so in either mode the chore stops before it sends anything, even
// the opening listing post.
TEST(Showcase, MalformedKeywordEndsTheListingBeforeAnyRequest) {
    for (const bool checkMode : {false, true}) {
        SCOPED_TRACE(checkMode);
        ShowcaseRun r(showcaseShop(saleItems(5), 5, {}), showcase(true, 0, checkMode, 0, "wool%G1"));
        r.run();
        EXPECT_TRUE(r.state.at("showcase").at("requests").empty());
        // The keyword is the failure: nothing else is said of a shop that was not read.
        EXPECT_EQ(r.choreLog(), (std::vector<std::string>{
                                    "s 推荐关键字中的 % 后应为两位十六进制数字，未读取出售中的宝贝。"}));
        // The remark names only the keyword failure.
        EXPECT_EQ(r.remark(), "上架 0 件,推荐 0 件,您没有使用自动评价功能；失败：推荐关键字无效");
    }
}

// The recommendation post is answered with a server error: the ids went out, but the showcase
// stays empty.
TEST(Showcase, FailedRecommendationPostIsNotCounted) {
    ShowcaseRun r(showcaseShop(saleItems(5), 3, {}, {{"failRecommend", true}}), showcase(true, 0));
    r.run();
    EXPECT_EQ(r.posted("recommend"), (std::vector<std::vector<std::string>>{{"1", "2", "3"}}));
    EXPECT_TRUE(r.showcaseItems().empty());
    EXPECT_EQ(r.choreLog(),
              (std::vector<std::string>{"正在检查宝贝列表: 1 ...",
                                        "s 正在准备推荐以下 3 个宝贝:\r\n" + shown({1, 2, 3}),
                                        "s 推荐失败，未计入：HTTP/1.1 500 Internal Server Error"}));
    // The status line names the error but leaves out the "not counted" part that the run-log line
    // has.
    EXPECT_EQ(r.host.statuses().back(), "   s 推荐失败：HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(r.remark(), "上架 0 件,推荐 0 件,您没有使用自动评价功能；失败：推荐提交失败");
    // A pass whose only action failed leaves a row marked as not executed.
    EXPECT_FALSE(r.home.execLog().back().executed);
}

// 25 items make two pages (20 and 5), with items 1 to 5 on page 2, which is read first, so page 1
// is the last page captured.
TEST(Showcase, CapturesThePagesAndTheItemLines) {
    ShowcaseRun r(showcaseShop(saleItems(25), 5, {}), showcase(true, 0));
    r.run();
    const auto read = [&](const std::string& name) {
        std::ifstream in(r.home.dir() / "Log" / "s" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The count capture is the raw page, with its page count of 2.
    EXPECT_NE(read("RecommCount_0.htm").find("var max_page     = 2;"), std::string::npos);
    // The last page read was page 1, with the newest items.
    EXPECT_NE(read("s_RecommendItemList.htm").find("recommend:25\""), std::string::npos);
    const std::string lines = read("s_RecommendItemList_Result.htm");
    // The result file starts with item 1's line: GBK title, listing time and CRLF. rfind(..., 0)
    // == 0 tests for a prefix.
    EXPECT_EQ(lines.rfind("<ItemID>1</ItemID><ItemName>" + market::utf8ToGbk("宝贝 1") +
                              "</ItemName><RemainTime>" + listedAt(1) + "</RemainTime>\r\n",
                          0),
              0u);
    // One line per item read: 25 newlines for 25 items.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 25);
}

TEST(Showcase, EveryPauseOfTheChore) {
    struct Case {
        const char* name;
        json shop;
        Columns columns;
        long long choreMs; // besides the pass's own 800, the login's 300, then 500 + 800 + 2500
    } cases[] = {
        {"fill mode, two item pages", showcaseShop(saleItems(30), 5, {}), showcase(true, 0), 2 * 1500 + 1000},
        {"check mode, full after the post", showcaseShop(saleItems(30), 10, {"7"}), showcase(true, 0, true),
         2 * 1500 + 800 + 1000 + 600},
        {"check mode with a second post", showcaseShop(saleItems(3), 10, {}), showcase(true, 0, true),
         1500 + 800 + 1000 + 600 + 1500 + 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowcaseRun r(c.shop, c.columns);
        TestClock clock(passTime());
        const store::Settings settings(r.home.dir() / store::Settings::FileName);
        // The worker is built directly, not through runPass, so that pausedMsRequested can be read
        // after join.
        automation::AccountPass worker(automation::passConfigFor(r.home.dir(), settings, clock), r.host);
        worker.setRunOnce(true);
        worker.start();
        worker.join();
        // The pass itself adds 800, the login 300, then 500, 800 and 2500. In fill mode each item
        // page adds 1500 and the post 1000. Check mode adds 800 and 600 around its post, plus 1500
        // and 600 for a second post.
        EXPECT_EQ(worker.pausedMsRequested(), 800 + 300 + 500 + 800 + 2500 + c.choreMs);
    }
}

// A first page claiming a billion pages: the scan stops after its bound and says so; an account
// that asks for fewer pages reads those.
TEST(Showcase, AClaimedBillionPagesEndsAtTheBound) {
    struct Case {
        long long pageBudget;
        std::size_t pagesRead;
        int boundLines;
    } cases[] = {{0, 500, 1}, {7, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageBudget);
        ShowcaseRun r(showcaseShop(saleItems(30), 5, {}), showcase(true, 0, false, c.pageBudget));
        // The faulty server stands in front of the sim and claims a huge page count; pointing
        // SELL_HOST at it sends the chore's requests through it.
        FaultyServer claims(Fault::HugeMaxPage, r.sim.host());
        r.home.setHost("SELL_HOST", claims.host());
        r.run();
        const auto pages = r.pages();
        ASSERT_EQ(pages.size(), 1 + c.pagesRead);
        // Reading starts from the claimed last page, 1000000000.
        EXPECT_EQ(pages[1], 1000000000);
        EXPECT_EQ(r.host.countRunLog("s 出售中的宝贝共 1000000000 页，每次最多检查 500 页，其余不检查。"),
                  c.boundLines);
    }
}

// Check mode empties the showcase before it refills it: a stop before the withdrawal leaves the
// showcase as it was; once the withdrawal has gone out, the recommendation still goes out (a stop
// does not leave the shop with an empty showcase), and then the chore ends. The pass ends as a
// stopped pass either way; once the showcase was touched, the account's row, marked as cut short,
// and the activity record keep the withdrawals and the recommendations.
TEST(Showcase, StopAtEachStepOfCheckModeNeverLeavesTheShowcaseEmpty) {
    const std::vector<std::string> before = {"7", "8", "9", "30"};
    struct Case {
        const char* name;
        std::string stopAt; // the run-log line at which the stop comes
        std::vector<std::vector<std::string>> withdrawn;
        std::vector<std::vector<std::string>> recommended;
        std::vector<std::string> showcaseAfter;
    } cases[] = {
        {"reading the item pages", "正在检查宝贝列表: 1 ...", {}, {}, before},
        {"before reading the showcase list", "s 正在核对推荐...", {}, {}, before},
        {"right after the withdrawal",
         "s 已确定推荐位(10)...",
         {{"30", "9", "8", "7"}},
         {range(1, 10)},
         range(1, 10)},
        {"before the pause ahead of the recommendation",
         "s 应该推荐的应为以下 10 个宝贝:",
         {{"30", "9", "8", "7"}},
         {range(1, 10)},
         range(1, 10)},
        {"after the verification read",
         "s 检查是否推荐完成。",
         {{"30", "9", "8", "7"}},
         {range(1, 10)},
         range(1, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowcaseRun r(showcaseShop(saleItems(30), 10, before), showcase(true, 0, true));
        // The callback that runPass gives the worker to sets this; onRunLog dereferences it, so
        // that callback must come before any line that matches.
        automation::AccountPass* running = nullptr;
        r.host.onRunLog = [&](const std::string& line) {
            // A prefix match, since lines such as the list of items to recommend go on past
            // stopAt.
            if (line.rfind(c.stopAt, 0) == 0)
                running->requestStop();
        };
        TestClock clock(passTime());
        r.home.runPass(r.host, clock, true,
                       [&running](automation::AccountPass& worker) { running = &worker; });
        // runPass is called directly here, so state must be taken by hand before the accessors are
        // used.
        r.state = r.sim.account("s");
        EXPECT_EQ(r.posted("withdraw"), c.withdrawn);
        EXPECT_EQ(r.posted("recommend"), c.recommended);
        EXPECT_EQ(r.showcaseItems(), c.showcaseAfter);
        // After the recommendation the chore ends: no verification, no second post; at most the
        // list of what goes out follows the stop.
        const auto log = r.host.runLog();
        const auto stop = std::find_if(log.begin(), log.end(),
                                       [&](const std::string& line) { return line.rfind(c.stopAt, 0) == 0; });
        ASSERT_NE(stop, log.end());
        // The showcase counts as touched once a withdrawal went out; in these cases that happens
        // exactly when stopAt is the withdrawal line or a later one.
        const bool touched = !c.withdrawn.empty();
        const std::string remark = "上架 0 件,推荐 0 件,您没有使用自动评价功能；中途停止";
        // Only the list of what goes out, and, once touched, the line that reports the stop with
        // its remark, may follow the stop line.
        for (auto line = stop + 1; line != log.end(); ++line)
            if (!touched || *line != "s 的检查中途停止，已做的记入执行记录：" + remark + "\r\n") {
                EXPECT_EQ(line->rfind("s 应该推荐的应为以下 ", 0), 0u) << *line;
            }
        const std::vector<store::ExecLogEntry> rows = r.home.execLog();
        // An untouched stop leaves no row; a touched one leaves a single row marked executed, with
        // 4 withdrawals and 10 recommendations tied to its id.
        ASSERT_EQ(rows.size(), touched ? 1u : 0u);
        if (touched) {
            EXPECT_EQ(rows[0].remark, remark);
            EXPECT_TRUE(rows[0].executed);
            store::ActivityFilter kept;
            kept.execLogId = rows[0].id;
            kept.kind = store::ActivityKind::Withdraw;
            EXPECT_EQ(store::ActivityLog(r.home.db()).count(kept), 4);
            kept.kind = store::ActivityKind::Recommend;
            EXPECT_EQ(store::ActivityLog(r.home.db()).count(kept), 10);
        }
    }
}

// Redirects are not followed: a recommendation post answered with a redirect was taken by the
// marketplace and counts.
TEST(Showcase, RecommendationAnsweredWithARedirectCounts) {
    // The sim answers the recommendation post with a redirect.
    ShowcaseRun r(showcaseShop(saleItems(5), 3, {}, {{"redirectRecommend", true}}), showcase(true, 0));
    r.run();
    EXPECT_EQ(r.showcaseItems(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(r.host.countRunLog("推荐失败"), 0);
    EXPECT_EQ(r.host.countRunLog("s 成功推荐 3 个宝贝."), 1);
    EXPECT_EQ(r.remark(), "上架 0 件,推荐 3 件,您没有使用自动评价功能");
}

// Each account's captures are kept apart: the page a message names is still there after the next
// account has signed in.
TEST(Showcase, EachAccountKeepsItsOwnCaptures) {
    // b is a copy of a with another name and password; account s is added with a wrong password,
    // so only t signs in.
    json a = showcaseShop(saleItems(3), 2, {});
    json b = a;
    b["name"] = "t";
    b["password"] = "pw-t";
    SimProgram sim(scenario({a, b}));
    PassHome home(sim.port());
    home.addAccount("s", "wrong", showcase(true, 0));
    home.addAccount("t", "pw-t", showcase(true, 0));
    RecordingHost host;
    TestClock clock(passTime());
    home.runPass(host, clock, true);
    const auto read = [&](const std::filesystem::path& file) {
        std::ifstream in(home.dir() / "Log" / file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const auto rows = home.execLog();
    ASSERT_EQ(rows.size(), 2u);
    // The failed login's remark names s's own capture path.
    EXPECT_NE(rows[0].remark.find("应答已保存在 Log/s/Login.htm"), std::string::npos) << rows[0].remark;
    // The failed login's answer, not replaced by t's successful one.
    EXPECT_NE(read("s/Login.htm").find(market::utf8ToGbk("您输入的密码和账户名不匹配")), std::string::npos);
    EXPECT_NE(read("t/Login.htm").find("/my_taobao.htm"), std::string::npos); // the redirect's header lines
    // No login capture sits at the top level of Log, and s never reached the showcase, so it has
    // no count capture.
    EXPECT_FALSE(std::filesystem::exists(home.dir() / "Log" / "Login.htm"));
    EXPECT_FALSE(read("t/t_RecommendItemList_Result.htm").empty());
    EXPECT_FALSE(read("t/RecommCount_0.htm").empty());
    EXPECT_FALSE(std::filesystem::exists(home.dir() / "Log" / "s" / "RecommCount_0.htm"));
}

// A showcase post whose answer is lost after the marketplace carried it out: the showcase list
// read again settles it, and the row, the activity record and the showcase agree.
TEST(Showcase, CheckModePostsWhoseAnswerIsLostCountWhatTheShowcaseShows) {
    // Each case loses the answer to one post, the withdrawal or the recommendation, found by the
    // form's path and a fragment of its body.
    const std::string form = "POST /mytaobao/recommend/search_recommend_item.jhtml";
    struct Case {
        const char* name;
        FaultPlace place;
    } cases[] = {
        {"the withdrawal", {form, "event_submit_do_unrecommend=anything"}},
        {"the recommendation", {form, "event_submit_do_recommend=anything"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowcaseRun r(showcaseShop(saleItems(30), 10, {"7", "8", "9", "30"}), showcase(false, 3, true));
        FaultyServer lost(Fault::LostAfterPost, r.sim.host(), 0, c.place);
        r.home.setHost("SELL_HOST", lost.host());
        r.run();
        // The fault struck exactly once.
        EXPECT_EQ(lost.requests(), 1);
        EXPECT_EQ(r.showcaseItems(), range(1, 10));
        // The check-mode remark counts nothing, but the activity record still holds all 10
        // recommendations and the 4 withdrawals.
        EXPECT_EQ(r.remark(), "上架 0 件,推荐 0 件,您没有使用自动评价功能");
        std::vector<std::string> recommended, withdrawn;
        for (const auto& done : store::ActivityLog(r.home.db()).list({})) {
            if (done.kind == store::ActivityKind::Recommend)
                recommended.push_back(done.itemId);
            if (done.kind == store::ActivityKind::Withdraw)
                withdrawn.push_back(done.itemId);
        }
        std::sort(recommended.begin(), recommended.end());
        std::sort(withdrawn.begin(), withdrawn.end());
        std::vector<std::string> all = range(1, 10);
        std::sort(all.begin(), all.end());
        EXPECT_EQ(recommended, all);
        EXPECT_EQ(withdrawn, (std::vector<std::string>{"30", "7", "8", "9"}));
    }
}

// A showcase of more than one list page (80 items): a check-mode withdrawal takes every page's
// items, and a post settled by reading the list again finds the items it added behind the first
// page.
TEST(Showcase, ShowcaseLongerThanOneListPageIsReadWhole) {
    const std::string form = "POST /mytaobao/recommend/search_recommend_item.jhtml";
    // 85 items (36 to 120) start in the showcase, more than one list page.
    const std::vector<std::string> before = range(36, 120);
    const auto sortedIds = [](std::vector<std::string> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    struct Case {
        const char* name;
        bool checkMode;
        long long slots;
        std::optional<FaultPlace> lost; // the post whose answer is lost after the marketplace acted
        std::vector<std::string> showcase, recommended, withdrawn;
    } cases[] = {
        {"fill mode, the recommendation's answer lost",
         false,
         100,
         FaultPlace{form, "event_submit_do_recommend=anything"},
         range(1, 15),
         range(1, 15),
         {}},
        {"check mode", true, 90, std::nullopt, range(1, 90), range(1, 90), before},
        {"check mode, the withdrawal's answer lost", true, 90,
         FaultPlace{form, "event_submit_do_unrecommend=anything"}, range(1, 90), range(1, 90), before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fill mode with 100 slots finds 15 free and recommends items 1 to 15, keeping the 85.
        // Check mode with 90 slots withdraws all 85 and recommends items 1 to 90.
        ShowcaseRun r(showcaseShop(saleItems(120), c.slots, before), showcase(true, 0, c.checkMode));
        std::optional<FaultyServer> lost;
        if (c.lost) {
            lost.emplace(Fault::LostAfterPost, r.sim.host(), 0, *c.lost);
            r.home.setHost("SELL_HOST", lost->host());
        }
        r.run();
        if (lost) {
            EXPECT_EQ(lost->requests(), 1);
        }
        std::vector<std::string> expectedShowcase = c.showcase;
        // Fill mode keeps the items already shown, so they are added to the expected showcase.
        if (!c.checkMode)
            expectedShowcase.insert(expectedShowcase.end(), before.begin(), before.end());
        EXPECT_EQ(sortedIds(r.showcaseItems()), sortedIds(expectedShowcase));
        // Only fill mode counts its recommendations in the remark: 15 here, and 0 in check mode.
        EXPECT_EQ(r.remark(), "上架 0 件,推荐 " + std::to_string(c.checkMode ? 0 : c.recommended.size()) +
                                  " 件,您没有使用自动评价功能");
        std::vector<std::string> recommended, withdrawn;
        for (const auto& done : store::ActivityLog(r.home.db()).list({})) {
            if (done.kind == store::ActivityKind::Recommend)
                recommended.push_back(done.itemId);
            if (done.kind == store::ActivityKind::Withdraw)
                withdrawn.push_back(done.itemId);
        }
        EXPECT_EQ(sortedIds(recommended), sortedIds(c.recommended));
        EXPECT_EQ(sortedIds(withdrawn), sortedIds(c.withdrawn));
    }
}
