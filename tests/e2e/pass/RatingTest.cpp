/*
 * End-to-end tests of the automatic buyer-rating chore. Each test builds a simulated shop with
 * sold trades, adds one account with rating turned on, runs one forced pass, and then checks the
 * simulator's recorded state, the run log, the status lines and the execution-log row. RateRun
 * ties this together: its constructor builds the scenario and the account, run() executes the pass
 * under a fixed clock and snapshots the shop, and its helpers read results back. The cases cover
 * the view chosen by comment type, paging, GBK form encoding, refusals, failures, a stop request,
 * repeated sign-ins and a redirect loop.
 */
#include "PassFixture.h"
#include "RecordingServer.h"

#include "automation/AccountPass.h"
#include "market/Gbk.h"
#include "market/Text.h"
#include "store/Accounts.h"
#include "store/ActivityLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace vendrel;
using namespace vendrel::e2e;
using store::Value;

namespace {

// Every pass runs under a TestClock set to this moment, so results never depend on the wall clock.
store::DateTime passTime() {
    return store::makeDateTime(2024, 11, 15, 9, 30, 0);
}

// Price defaults to "10.00" when a test does not care about it.
nlohmann::json item(const std::string& id, const std::string& title, const std::string& price = "10.00") {
    return {{"id", id}, {"title", title}, {"price", price}};
}

// n single-item trades with trade ids prefix + 1 .. n.
nlohmann::json trades(const std::string& prefix, int n, bool buyerRated = false) {
    nlohmann::json out = nlohmann::json::array();
    // For example, trades("1", 3) gives trade ids "11", "12", "13" and item ids "391", "392",
    // "393". Item ids ignore the prefix, so two calls with different prefixes reuse the same item
    // ids.
    for (int i = 1; i <= n; ++i)
        out.push_back({{"tradeId", prefix + std::to_string(i)},
                       {"buyer", "买家" + std::to_string(i)},
                       {"buyerRated", buyerRated},
                       {"items", {item("39" + std::to_string(i), "宝贝 " + std::to_string(i))}}});
    return out;
}

// Flattens the arrays in argument order, so trades from earlier parts come first in the sold list.
nlohmann::json concat(std::initializer_list<nlohmann::json> parts) {
    nlohmann::json all = nlohmann::json::array();
    for (const auto& part : parts)
        for (const auto& entry : part)
            all.push_back(entry);
    return all;
}

// Adds the sold-trades list to the shop object that the simulator serves.
nlohmann::json ratingShop(const std::string& name, const std::string& password, const nlohmann::json& sold) {
    nlohmann::json s = shop(name, password);
    s["sold"] = sold;
    return s;
}

// refuseRatings makes the simulator accept posts but leave trades unrated; failRatings makes the
// rating posts fail.
nlohmann::json ratingScenario(const std::vector<nlohmann::json>& shops, bool refuse = false,
                              bool fail = false) {
    nlohmann::json s = scenario(shops);
    s["refuseRatings"] = refuse;
    s["failRatings"] = fail;
    return s;
}

// Rating on with the view and comment given, relisting off.
std::vector<std::pair<std::string, Value>> rating(long long commentType, const std::string& comment) {
    // relisting({}, 0) turns relisting off with no categories and a limit of 0, so every remark
    // starts "上架 0 件". The rating columns are appended after that.
    auto columns = relisting({}, 0);
    columns.emplace_back("AutoComment", Value(1LL));
    columns.emplace_back("CommentType", Value(commentType));
    columns.emplace_back("CommentText", Value(comment));
    return columns;
}

// Counts sold trades whose "rated" flag the simulator set. at() throws if the shop state has no
// "sold" array.
int ratedTrades(const nlohmann::json& account) {
    return static_cast<int>(std::count_if(account.at("sold").begin(), account.at("sold").end(),
                                          [](const nlohmann::json& t) { return t.at("rated").get<bool>(); }));
}

// Gives one outcome per rating post, in the order the posts arrived.
std::vector<std::string> outcomes(const nlohmann::json& account) {
    std::vector<std::string> out;
    for (const auto& post : account.at("ratingPosts"))
        out.push_back(post.at("outcome"));
    return out;
}

// One shop "s" with the sold trades, one account with rating on; one forced pass.
struct RateRun {
    // sim is declared before home, so it is built first, and home can take sim.port() in the
    // initializer list. Reordering the members would break this.
    explicit RateRun(const nlohmann::json& sold, long long commentType = 1,
                     const std::string& comment = "好买家，欢迎常来", bool refuse = false, bool fail = false)
        : sim(ratingScenario({ratingShop("s", "pw", sold)}, refuse, fail)), home(sim.port()) {
        home.addAccount("s", "pw", rating(commentType, comment));
    }
    // beforeStart receives the AccountPass before the pass starts. The stop test uses it to keep a
    // pointer to the worker.
    void run(const std::function<void(automation::AccountPass&)>& beforeStart = {}) {
        TestClock clock(passTime());
        // The third argument forces the pass to run whatever the schedule says. shopState is only
        // valid after run() returns.
        home.runPass(host, clock, true, beforeStart);
        shopState = sim.account("s");
    }
    std::string remark() {
        // Returns an empty string when no execution row was written, so comparisons fail cleanly
        // instead of throwing.
        const auto rows = home.execLog();
        return rows.empty() ? std::string() : rows.back().remark;
    }
    std::string link(const std::string& tradeId) const {
        // Builds the rating-page URL exactly as the run log prints it for a skipped or failed
        // link.
        return "http://" + sim.host() + "/remark_buyer.jhtml?tradeId=" + tradeId + "&isArchive=false";
    }
    int statusCount(const std::string& text) const {
        const auto statuses = host.statuses();
        // Status lines carry three spaces and the account name "s" before the text, so callers
        // pass only the text that follows.
        return static_cast<int>(std::count(statuses.begin(), statuses.end(), "   s" + text));
    }

    SimProgram sim;
    PassHome home;
    RecordingHost host;
    nlohmann::json shopState;
};

} // namespace

// Comment type 0 reads the OTHER_HAS_COMMENT view, which holds only the 2 trades whose buyer
// already rated. Types 1 and 2 read I_HAS_NOT_COMMENT and rate all 5 trades.
TEST(Rating, WorksTheViewOfTheCommentType) {
    struct Case {
        long long commentType;
        const char* view;
        int rated;
    } cases[] = {{0, "OTHER_HAS_COMMENT", 2}, {1, "I_HAS_NOT_COMMENT", 5}, {2, "I_HAS_NOT_COMMENT", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commentType);
        RateRun r(concat({trades("1", 3), trades("2", 2, true)}), c.commentType, "谢谢惠顾");
        r.run();
        EXPECT_EQ(r.shopState.at("soldListReads"), nlohmann::json({{c.view, 1}}));
        EXPECT_EQ(ratedTrades(r.shopState), c.rated);
        for (const auto& trade : r.shopState.at("sold"))
            EXPECT_EQ(trade.at("items")[0].at("comment"), trade.at("rated").get<bool>() ? "谢谢惠顾" : "");
        // In the account's own capture folder.
        EXPECT_TRUE(std::filesystem::exists(r.home.dir() / "Log" / "s" /
                                            ("s_CommentItemList_" + std::to_string(c.commentType) + ".htm")));
        EXPECT_TRUE(std::filesystem::exists(r.home.dir() / "Log" / "s" / "s_Comment_Result.htm"));
        const std::string count = std::to_string(c.rated);
        EXPECT_EQ(r.remark(), "上架 0 件,推荐 0 件,评价 " + count + " 件");
        EXPECT_EQ(r.host.countRunLog("正在检查 s 的评价设置."), 1);
        EXPECT_EQ(r.host.countRunLog("s 本次上架 0 件,推荐 0 件,评价 " + count + " 件."), 1);
        EXPECT_EQ(r.statusCount(" 成功评价了 " + count + " 个交易"), 1);
        // Five trades fit on one page, so no page turn is announced.
        EXPECT_EQ(r.statusCount(" 自动评价，正在翻页..."), 0);
    }
}

// The cases show a full page holds 40 trades: 39 need one read, while 40 or 41 need a second read.
// 80 trades fill two pages, and a third read finds the view empty. Each read after the first shows
// one paging status.
TEST(Rating, ReadsTheViewAgainAfterAFullPage) {
    struct Case {
        int trades;
        int reads;
    } cases[] = {{39, 1}, {40, 2}, {41, 2}, {80, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trades);
        RateRun r(trades("1", c.trades));
        r.run();
        EXPECT_EQ(r.shopState.at("soldListReads").at("I_HAS_NOT_COMMENT"), c.reads);
        EXPECT_EQ(ratedTrades(r.shopState), c.trades);
        EXPECT_EQ(r.remark(), "上架 0 件,推荐 0 件,评价 " + std::to_string(c.trades) + " 件");
        EXPECT_EQ(r.statusCount(" 自动评价，正在翻页..."), c.reads - 1);
        EXPECT_TRUE(r.home.execLog().back().executed);
    }
}

// Covers a trade with three items, one with the "allGood" layout, and one whose link appears on
// every item row.
TEST(Rating, TradeShapes) {
    nlohmann::json sold = nlohmann::json::array();
    sold.push_back({{"tradeId", "81"},
                    {"buyer", "买家甲"},
                    {"items", {item("1", "羊毛围巾"), item("2", "手套", "5.00"), item("3", "帽子")}}});
    sold.push_back(
        {{"tradeId", "82"}, {"buyer", "买家乙"}, {"layout", "allGood"}, {"items", {item("4", "茶具")}}});
    // The list shows this trade's link on both item rows: the second time its page says it is rated
    // already and holds no form. That is no rating page: nothing is posted or counted for it, and
    // the row names the page that could not be read.
    sold.push_back({{"tradeId", "83"},
                    {"buyer", "买家丙"},
                    {"linkPerItem", true},
                    {"items", {item("5", "花瓶"), item("6", "台灯")}}});
    RateRun r(sold, 1, "好评");
    r.run();
    EXPECT_EQ(ratedTrades(r.shopState), 3);
    for (const auto& trade : r.shopState.at("sold"))
        for (const auto& rated : trade.at("items")) {
            EXPECT_EQ(rated.at("rating"), "1");
            EXPECT_EQ(rated.at("comment"), "好评");
        }
    // Three posts, one per trade. The repeated link of trade 83 adds no post.
    EXPECT_EQ(outcomes(r.shopState), (std::vector<std::string>{"rated", "rated", "rated"}));
    // The first post carries one rate per item of trade 81: 3.
    EXPECT_EQ(r.shopState.at("ratingPosts")[0].at("rates").size(), 3u);
    EXPECT_EQ(r.remark(), "上架 0 件,推荐 0 件,评价 3 件；失败：评价页面读取失败");
}

// The comment is stored as UTF-8 and posted as GBK. The stored text is checked as it arrives at
// the simulator.
TEST(Rating, CommentGoesOutInGbk) {
    struct Case {
        const char* label;
        std::string stored;
        std::string received;
    } cases[] = {
        {"empty", "", ""},
        {"a character GBK lacks becomes ? and the rest stays", "好评😀谢谢，欢迎再来", "好评?谢谢，欢迎再来"},
        {"marks that split form fields and a line break", "第一行\r\n a&b=c+d%", "第一行\r\n a&b=c+d%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RateRun r(trades("1", 2), 1, c.stored);
        r.run();
        ASSERT_EQ(ratedTrades(r.shopState), 2);
        for (const auto& trade : r.shopState.at("sold"))
            EXPECT_EQ(trade.at("items")[0].at("comment"), c.received);
    }
}

// After the first success status, the test changes CommentText in the store. The second and third
// links then post "second", which shows the column is read again for each link, not once per pass.
TEST(Rating, CommentIsReadAfreshForEveryLink) {
    RateRun r(trades("1", 3), 1, "first");
    // The hook fires on every status line; only this exact text triggers the change.
    r.host.onStatus = [&r](const std::string& text) {
        if (text == "   s 成功评价了 1 个交易")
            store::Accounts(r.home.db()).setColumns("s", {{"CommentText", Value(std::string("second"))}});
    };
    r.run();
    const auto& sold = r.shopState.at("sold");
    EXPECT_EQ(sold[0].at("items")[0].at("comment"), "first");
    EXPECT_EQ(sold[1].at("items")[0].at("comment"), "second");
    EXPECT_EQ(sold[2].at("items")[0].at("comment"), "second");
}

TEST(Rating, ExactBodyOfOneRating) {
    nlohmann::json sold = nlohmann::json::array();
    sold.push_back({{"tradeId", "81"},
                    {"buyer", "买家甲"},
                    {"finished", "2010-11-20 14:30:00"},
                    {"items",
                     {{{"id", "3901"},
                       {"title", "羊毛围巾"},
                       {"price", "12.50"},
                       {"sku", "颜色:红"},
                       {"rateId", "8101"}}}}});
    RateRun r(sold, 1, "好买家 谢谢");
    r.run();
    ASSERT_EQ(r.shopState.at("ratingPosts").size(), 1u);
    const auto& post = r.shopState.at("ratingPosts")[0];
    EXPECT_EQ(post.at("target"), "/remarkBuyer.jhtml?");
    const std::string body = post.at("body");
    // The form token is the session's, a fresh one each time; the rest is fixed by the page.
    const std::string token = body.substr(11, body.find('&') - 11);
    EXPECT_EQ(token.size(), 12u);
    const std::string host = r.sim.host();
    // The simulator's address, with '.' and ':' percent-encoded as the form encoder does.
    const std::string hostEncoded = "127%2E0%2E0%2E1%3A" + std::to_string(r.sim.port());
    // The per-item fields are keyed by the item's rateId, here 8101. The title, SKU and comment
    // appear as percent-encoded GBK bytes, and spaces become '+'.
    const std::string expected =
        "_tb_token_=" + token +
        "&buyer_or_seller=seller&sellerId=2010000001&sellerNick=s&tradeId=81&event_submit_do_create_good_bad="
        "1"
        "&action=rate%2FRemarkBuyerAction&rates8101=1&hiddRateIds=8101&auctionPictUrl8101=http%3A%2F%2F" +
        hostEncoded +
        "%2Fbao%2Fuploaded%2F3901%5Fsum%2Ejpg&auctionTitle8101=%D1%F2%C3%AB%CE%A7%BD%ED&auctionId8101=3901"
        "&auctionSkuId8101=%D1%D5%C9%AB%3A%BA%EC&auctionPrice8101=12%2E50"
        "&smallEndTime8101=2010%2D11%2D20+14%3A30%3A00&rateContents8101=%BA%C3%C2%F2%BC%D2+%D0%BB%D0%BB";
    EXPECT_EQ(body, expected);
    EXPECT_EQ(post.at("outcome"), "rated");
}

// The post must carry the title bytes as served, while the activity record stores the title
// decoded once.
TEST(Rating, TitlesAreRecordedDecodedAndPostedAsThePageGaveThem) {
    // The marketplace writes its titles into the page as HTML: "&" as "&amp;" and so on.
    const std::string title = "H&M风格 T恤 <新款> \"爆款\" it's";
    const std::string asServed = "H&amp;M风格 T恤 &lt;新款&gt; &quot;爆款&quot; it&#39;s";
    nlohmann::json sold = nlohmann::json::array();
    sold.push_back(
        {{"tradeId", "82"},
         {"buyer", "买家乙"},
         {"items", {{{"id", "3902"}, {"title", title}, {"rateId", "8201"}}, item("3903", "围巾 &amp; 帽")}}});
    RateRun r(sold);
    r.run();
    ASSERT_EQ(r.shopState.at("ratingPosts").size(), 1u);
    const std::string body = r.shopState.at("ratingPosts")[0].at("body");
    EXPECT_NE(body.find("&auctionTitle8201=" + market::formEncode(market::utf8ToGbk(asServed)) + "&"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find(market::formEncode(market::utf8ToGbk("围巾 &amp;amp; 帽"))), std::string::npos)
        << body;
    EXPECT_EQ(r.shopState.at("ratingPosts")[0].at("outcome"), "rated");

    // Only one rating activity row is expected for the trade. Its title joins the item titles with
    // "、".
    store::ActivityFilter ratings;
    ratings.kind = store::ActivityKind::Rate;
    const auto rows = store::ActivityLog(r.home.db()).list(ratings);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].tradeId, "82");
    // One pass of decoding: a title that holds "&amp;" itself keeps it.
    EXPECT_EQ(rows[0].title, title + "、围巾 &amp; 帽");
}

// The stop is requested once the second success is announced, on a page of 40 trades.
TEST(Rating, StopDuringTheFirstPassEndsTheChore) {
    RateRun r(trades("1", 40));
    automation::AccountPass* running = nullptr;
    r.host.onStatus = [&running](const std::string& text) {
        if (text == "   s 成功评价了 2 个交易")
            running->requestStop();
    };
    r.run([&running](automation::AccountPass& worker) { running = &worker; });
    EXPECT_EQ(ratedTrades(r.shopState), 2);
    EXPECT_EQ(r.shopState.at("ratingPosts").size(), 2u);
    // The list is read once, so no page turn followed the stop.
    EXPECT_EQ(r.shopState.at("soldListReads").at("I_HAS_NOT_COMMENT"), 1);
    // The two trades rated before the stop are kept: the row, marked as cut short, and their rows
    // in the activity record.
    const std::vector<store::ExecLogEntry> rows = r.home.execLog();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].remark, "上架 0 件,推荐 0 件,评价 2 件；中途停止");
    EXPECT_TRUE(rows[0].executed);
    store::ActivityFilter ratings;
    ratings.execLogId = rows[0].id;
    ratings.kind = store::ActivityKind::Rate;
    EXPECT_EQ(store::ActivityLog(r.home.db()).count(ratings), 2);
    // The host hears about the end of the pass exactly once, even though the pass was stopped.
    EXPECT_EQ(r.host.passDoneCount(), 1);
}

TEST(Rating, RefusingMarketplaceEndsByItself) {
    // 45 trades: 40 on the first page and 5 beyond it.
    RateRun r(trades("1", 45), 1, "好评", /*refuse=*/true);
    r.run();
    // The first page is posted once; each refusal is settled by reading the list again, which
    // still holds its link, and the page's re-read shows the same links, so paging ends there.
    EXPECT_EQ(r.shopState.at("soldListReads").at("I_HAS_NOT_COMMENT"), 1 + 40 + 1);
    // Only the first page is ever posted: 40 refusals. The 5 trades beyond the page are never
    // reached.
    EXPECT_EQ(outcomes(r.shopState), std::vector<std::string>(40, "refused"));
    EXPECT_EQ(ratedTrades(r.shopState), 0);
    EXPECT_EQ(r.host.countRunLog("s 自动评价未生效：重新读取的 40 个交易仍待评价，停止翻页。"), 1);
    EXPECT_EQ(r.statusCount(" 自动评价，正在翻页..."), 0);
    // A refusal is no rating: none counts, and each is a failure.
    EXPECT_EQ(r.remark(), "上架 0 件,推荐 0 件,评价 0 件；失败：评价提交失败（40 次），评价未生效");
}

// Each block builds its own RateRun, so the two runs share no simulator or store.
TEST(Rating, LinksThatCouldNotBeRatedAreNamedAndNotCounted) {
    {
        SCOPED_TRACE("unreadable rating page");
        nlohmann::json sold = trades("1", 3);
        // Marks the second trade, "12", so its rating page answers with HTTP 500.
        sold[1]["pageError"] = true;
        RateRun r(sold);
        r.run();
        EXPECT_EQ(r.host.countRunLog("s 未评价 " + r.link("12") +
                                     " : 评价页面读取失败 HTTP/1.1 500 Internal Server Error"),
                  1);
        EXPECT_EQ(r.shopState.at("ratingPosts").size(), 2u);
        EXPECT_EQ(ratedTrades(r.shopState), 2);
        // The skipped second link shows the count unchanged.
        EXPECT_EQ(r.statusCount(" 成功评价了 1 个交易"), 2);
        EXPECT_EQ(r.statusCount(" 成功评价了 2 个交易"), 1);
        EXPECT_EQ(r.remark(), "上架 0 件,推荐 0 件,评价 2 件；失败：评价页面读取失败");
    }
    {
        SCOPED_TRACE("failing rating posts");
        // fail=true makes every rating post return HTTP 500, while the rating pages themselves
        // still load.
        RateRun r(trades("1", 3), 1, "好评", false, /*fail=*/true);
        r.run();
        for (const char* id : {"11", "12", "13"})
            EXPECT_EQ(r.host.countRunLog("s 未评价 " + r.link(id) +
                                         " : 评价提交失败 HTTP/1.1 500 Internal Server Error"),
                      1);
        EXPECT_EQ(outcomes(r.shopState), std::vector<std::string>(3, "failed"));
        EXPECT_EQ(r.statusCount(" 成功评价了 0 个交易"), 3);
        EXPECT_EQ(r.remark(), "上架 0 件,推荐 0 件,评价 0 件；失败：评价提交失败（3 次）");
        // With no rating taking effect, the row is not marked executed.
        EXPECT_FALSE(r.home.execLog().back().executed);
    }
}

// Two accounts with different passwords on one simulator. Each is checked separately.
TEST(Rating, EachAccountSignsInAgainWithItsOwnPassword) {
    SimProgram sim(ratingScenario(
        {ratingShop("a", "pass-a", trades("1", 2)), ratingShop("b", "pass-b", trades("2", 3))}));
    PassHome home(sim.port());
    home.addAccount("a", "pass-a", rating(1, "好评"));
    home.addAccount("b", "pass-b", rating(1, "好评"));
    RecordingHost host;
    TestClock clock(passTime());
    home.runPass(host, clock, true);
    const struct {
        const char* name;
        int trades;
    } accounts[] = {{"a", 2}, {"b", 3}};
    for (const auto& account : accounts) {
        SCOPED_TRACE(account.name);
        const nlohmann::json state = sim.account(account.name);
        EXPECT_EQ(ratedTrades(state), account.trades);
        // For example, account b with 3 trades signs in 4 times: once for the pass and once per
        // rating link.
        EXPECT_EQ(state.at("logins"), 1 + account.trades); // the pass's sign-in and one per link
    }
}

TEST(Rating, PagingEndsAfterItsBound) {
    // Every rating takes, and the view keeps showing 40 new trades: 50 re-reads, then the rest waits.
    RateRun r(trades("1", 41 * 50 + 10));
    r.run();
    EXPECT_EQ(r.shopState.at("soldListReads").at("I_HAS_NOT_COMMENT"), 51);
    EXPECT_EQ(ratedTrades(r.shopState), 51 * 40);
    EXPECT_EQ(r.host.countRunLog("s 自动评价已翻页 50 次，其余交易下次再评。"), 1);
    EXPECT_EQ(r.remark(), "上架 0 件,推荐 0 件,评价 2040 件");
}

TEST(Rating, ARedirectLoopOnTheTradesListIsNamed) {
    RateRun r(trades("t", 2));
    // The sold-trades list sends the browser round in a circle.
    market::test::RecordingServer loop;
    // Queues 40 identical redirects to /loop. That is enough replies for the client to give up,
    // and the run log reports more than 14 jumps.
    for (int i = 0; i < 40; ++i)
        loop.reply("HTTP/1.1 302 Moved Temporarily\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n");
    // Points only the trade-list host at the looping server. The shop itself stays on the
    // simulator, so no trade can be rated.
    r.home.setHost("TRADE_HOST", loop.host());
    r.run();
    EXPECT_EQ(
        r.host.countRunLog("s 读取交易列表失败：没有得到页面（跳转超过 14 次，或应答为空），本次不评价。"),
        1);
    EXPECT_EQ(ratedTrades(r.shopState), 0);
    // Only the rating count is checked, because the rest of the remark depends on how the failure
    // is worded.
    EXPECT_NE(r.remark().find("评价 0 件"), std::string::npos) << r.remark();
}
